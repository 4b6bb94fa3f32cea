// "--draw" run as a person runs it: the application's own process drawing the sign-in view or
// the found-by list into a PNG file.
#include "diagnostics/AppRun.h"
#include "support/Grabs.h"

#include <QColor>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Gives each test a folder of its own to draw into, and helpers that run the mode and judge the
// picture by its size and mean lightness.
class DrawDelegateTest : public ::testing::Test
{
protected:
    // Without a valid folder the output paths would mean nothing, so the test stops here.
    void SetUp() override { ASSERT_TRUE(m_work.isValid()); }

    [[nodiscard]] QString out(const QString &name) const { return m_work.filePath(name); }

    // Runs the mode; it prints nothing when it drew.
    static QImage drawn(const QStringList &arguments, const QString &file)
    {
        // The caller must name the same file in the arguments and in `file`: the first says where
        // the application draws, the second what is loaded afterwards.
        const test::AppRun run = test::runApp(QStringList{QStringLiteral("--draw")} + arguments);
        EXPECT_TRUE(run.finished);
        EXPECT_EQ(run.code, 0) << run.err.toStdString();
        EXPECT_EQ(run.out, QString());
        // A file that is missing or unreadable loads as a null picture, so callers check isNull
        // before they compare sizes.
        return QImage(file);
    }

    // The picture's mean lightness, 0 to 255.
    static int lightness(const QImage &picture)
    {
        qint64 sum = 0;
        qint64 count = 0;
        // Every fourth pixel of every fourth row is enough for a mean, and costs a sixteenth of
        // the full reading.
        for (int y = 0; y < picture.height(); y += 4) {
            for (int x = 0; x < picture.width(); x += 4) {
                sum += QColor(picture.pixel(x, y)).lightness();
                ++count;
            }
        }
        // A null picture has no samples; -1 keeps it apart from a black one, which gives 0.
        return count ? int(sum / count) : -1;
    }

    // Removed with everything drawn into it when the test ends.
    QTemporaryDir m_work;
};

TEST_F(DrawDelegateTest, fewer_than_two_arguments_print_the_usage_line_and_end_with_two)
{
    // No argument at all, and a view without a file: both fall short of the two required.
    for (const QStringList &arguments : {QStringList{}, QStringList{QStringLiteral("signin")}}) {
        SCOPED_TRACE(arguments.join(u' ').toStdString());
        const test::AppRun run = test::runApp(QStringList{QStringLiteral("--draw")} + arguments);
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.code, 2);
        EXPECT_EQ(run.lines(), QStringList{QStringLiteral("usage: --draw foundby|signin out.png [light|dark]")});
    }
}

TEST_F(DrawDelegateTest, the_sign_in_view_is_drawn_at_its_square_size_light_or_dark)
{
    const QImage light = drawn({QStringLiteral("signin"), out(QStringLiteral("light.png"))}, out(QStringLiteral("light.png")));
    const QImage dark = drawn({QStringLiteral("signin"), out(QStringLiteral("dark.png")), QStringLiteral("dark")},
                              out(QStringLiteral("dark.png")));
    // Only the exact word "dark" darkens it.
    const QImage capital = drawn({QStringLiteral("signin"), out(QStringLiteral("capital.png")), QStringLiteral("Dark")},
                                 out(QStringLiteral("capital.png")));
    ASSERT_FALSE(light.isNull());
    ASSERT_FALSE(dark.isNull());
    ASSERT_FALSE(capital.isNull());
    // Dividing by the pixel ratio gives the size in the view's own units.
    EXPECT_EQ(light.size() / light.devicePixelRatio(), QSize(560, 560));
    EXPECT_EQ(dark.size(), light.size());
    // The dark picture must be darker by more than 60 of 255 steps, so a small difference in
    // drawing cannot pass for a dark look.
    EXPECT_LT(lightness(dark) + 60, lightness(light)) << lightness(dark) << " against " << lightness(light);
    EXPECT_EQ(capital.size(), light.size());
    // The capitalised word has to give the light look again; a difference below or at 3 is
    // allowed.
    EXPECT_NEAR(lightness(capital), lightness(light), 3);
    EXPECT_TRUE(test::saveGrab(light, QStringLiteral("draw-signin-light.png")));
    EXPECT_TRUE(test::saveGrab(dark, QStringLiteral("draw-signin-dark.png")));
}

TEST_F(DrawDelegateTest, any_other_first_word_draws_the_found_by_list_at_its_own_size)
{
    const QImage list = drawn({QStringLiteral("foundby"), out(QStringLiteral("list.png"))}, out(QStringLiteral("list.png")));
    // The misspelling is deliberate: it must give the same list, in size and lightness, as the
    // right word does.
    const QImage misspelt = drawn({QStringLiteral("fondby"), out(QStringLiteral("misspelt.png")), QStringLiteral("light")},
                                  out(QStringLiteral("misspelt.png")));
    const QImage dark = drawn({QStringLiteral("foundby"), out(QStringLiteral("list-dark.png")), QStringLiteral("dark")},
                              out(QStringLiteral("list-dark.png")));
    ASSERT_FALSE(list.isNull());
    EXPECT_NE(list.size() / list.devicePixelRatio(), QSize(560, 560)) << "not the sign-in square";
    EXPECT_NE(list.size() / list.devicePixelRatio(), QSize(560, 600)) << "the list's own size, not the window's";
    EXPECT_EQ(misspelt.size(), list.size());
    EXPECT_NEAR(lightness(misspelt), lightness(list), 3);
    EXPECT_EQ(dark.size(), list.size());
    // The same margin as for the sign-in view: the list too must change its look as a whole.
    EXPECT_LT(lightness(dark) + 60, lightness(list));
    EXPECT_TRUE(test::saveGrab(list, QStringLiteral("draw-foundby-light.png")));
    EXPECT_TRUE(test::saveGrab(dark, QStringLiteral("draw-foundby-dark.png")));
}

TEST_F(DrawDelegateTest, a_file_in_a_missing_folder_is_not_written_and_not_reported)
{
    const QString file = out(QStringLiteral("no/such/folder/signin.png"));
    // Run directly and not through drawn(), as there is no picture to load. Exit code 0 and empty
    // output look just like success, so only the missing file tells the difference.
    const test::AppRun run = test::runApp({QStringLiteral("--draw"), QStringLiteral("signin"), file});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.out, QString());
    EXPECT_FALSE(QFile::exists(file));
}

} // namespace
