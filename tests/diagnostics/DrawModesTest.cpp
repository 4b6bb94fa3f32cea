/*
 * Checks the modes "--draw-engines" and "--draw-home", which draw the photo engine's view and the
 * main window into PNG files. The first tests call EngineTestDelegate directly, to pin down how
 * words on the command line become a state, a width and a colour scheme. The others start the
 * application, read the size from its "drew" line and then load the picture to compare its size,
 * colours and brightness. Each run writes into the fixture's temporary folder.
 */
#include "clip/EngineText.h"
#include "clip/PhotoEngine.h"
#include "diagnostics/AppRun.h"
#include "diagnostics/EngineTestDelegate.h"
#include "support/Grabs.h"
#include "views/look/Brand.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using Phase = EnginePhase;

// Holds the folder the pictures go to and reads the application's report of what it drew.
class DrawModesTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_work.isValid()); }

    QString out(const QString &name) const { return m_work.filePath(name); }

    // The "drew" line's size, checked against the file's path.
    static QSize drewSize(const test::AppRun &run, const QString &file)
    {
        // The path is escaped, so its dots and slashes stand for themselves, and the whole line
        // must match. A line ending in "a.png 560x420" gives QSize(560, 420).
        const QRegularExpressionMatch match = QRegularExpression(
            QRegularExpression::anchoredPattern(QRegularExpression::escape(QStringLiteral("drew ") + file) + QStringLiteral(" (\\d+)x(\\d+)")))
                                                  .match(run.lineStarting(QStringLiteral("drew ")));
        // Without a matching line the size is invalid, -1 by -1, and so fails any comparison with
        // a real size.
        return match.hasMatch() ? QSize(match.captured(1).toInt(), match.captured(2).toInt()) : QSize();
    }

    // Deleted after each test, so a picture found in it comes from that test's own runs.
    QTemporaryDir m_work;
};

// The mean luminance of a picture's pixels, 0 (black) to 255 (white).
double meanLuminance(const QImage &picture)
{
    // Format_RGB32 stores each pixel as one QRgb, which is what allows the rows to be read through
    // that pointer type below.
    const QImage pixels = picture.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int y = 0; y < pixels.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(pixels.constScanLine(y));
        for (int x = 0; x < pixels.width(); ++x)
            sum += 0.2126 * qRed(line[x]) + 0.7152 * qGreen(line[x]) + 0.0722 * qBlue(line[x]);
    }
    // The weights add up to 1, so a white picture gives 255. A null picture gives 0 instead of a
    // division by zero; that would pass as very dark, so callers rule out null pictures first.
    return pixels.isNull() ? 0 : sum / (double(pixels.width()) * pixels.height());
}

// Compares every field of the drawn state, not only the phase, because several words share a
// phase: "failed" and "space" differ in the problem and the bytes, and "ready", "preparing" and
// "cantstart" differ in the rest.
TEST(DrawModeParts, state_words_give_the_table_s_states)
{
    using D = EngineTestDelegate;
    // The byte counts in the table depend on this total. "downloading" stands at 38 percent: 0.38
    // of 185'626'482 is 70'538'063.16, with the fraction dropped. "retrying" is at 52, "paused" at
    // 61 and "failed" at 20 percent, so changing the total means working these out again.
    constexpr qint64 total = 185'626'482;
    // One row for each word, with the values expected in the state it gives. The last three rows
    // are words without a state, in one case only because of its capital; they must give the
    // absent engine with nothing set.
    const struct {
        const char *word;
        Phase phase;
        qint64 have;
        double speed;
        int retryIn;
        std::optional<EngineProblem> problem;
        bool justReady;
        int passDone;
        int passTotal;
    } cases[] = {
        {"downloading", Phase::downloading, 70'538'063, 6'400'000, 0, std::nullopt, false, 0, 0},
        {"retrying", Phase::retrying, 96'525'770, 0, 8, std::nullopt, false, 0, 0},
        {"checking", Phase::checking, total, 0, 0, std::nullopt, false, 0, 0},
        {"paused", Phase::paused, 113'232'154, 0, 0, std::nullopt, false, 0, 0},
        {"failed", Phase::failed, 37'125'296, 0, 0, EngineProblem::network(), false, 0, 0},
        {"space", Phase::failed, 0, 0, 0, EngineProblem::space(204'189'130, 96'000'000), false, 0, 0},
        {"ready", Phase::ready, total, 0, 0, std::nullopt, true, 0, 0},
        {"preparing", Phase::ready, total, 0, 0, std::nullopt, true, 120, 3400},
        {"cantstart", Phase::ready, total, 0, 0, EngineProblem::cantStart(), false, 0, 0},
        {"Ready", Phase::absent, 0, 0, 0, std::nullopt, false, 0, 0},
        {"", Phase::absent, 0, 0, 0, std::nullopt, false, 0, 0},
        {"removing", Phase::absent, 0, 0, 0, std::nullopt, false, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.word);
        // The word and the total are all that goes in; the speed, the wait and the progress counts
        // come from the word alone.
        const PhotoEngine::Shown shown = D::drawnState(QString::fromLatin1(c.word), total);
        EXPECT_EQ(shown.phase, c.phase);
        EXPECT_EQ(shown.have, c.have);
        EXPECT_EQ(shown.speed, c.speed);
        EXPECT_EQ(shown.retryIn, c.retryIn);
        EXPECT_EQ(shown.problem, c.problem);
        EXPECT_EQ(shown.justReady, c.justReady);
        EXPECT_EQ(shown.passDone, c.passDone);
        EXPECT_EQ(shown.passTotal, c.passTotal);
    }
}

// There are three outcomes. Text that is a number as a whole gives that width, text that is not
// gives 1240, and a number that cannot serve as a width gives no value, which is an error and not
// the default.
TEST(DrawModeParts, the_home_width_is_a_whole_number_text_or_the_default)
{
    using D = EngineTestDelegate;
    // "900px" and " 900" are not numbers as a whole and fall back to 1240. "inf" does count as a
    // number and is refused, like zero, a negative width and the far too large 1e9.
    const struct {
        const char *text;
        std::optional<double> width;
    } cases[] = {
        {"900", 900.0},      {"1e3", 1000.0},  {"640.5", 640.5},   {"light", 1240.0}, {"900px", 1240.0},
        {" 900", 1240.0},    {"", 1240.0},     {"-5", std::nullopt}, {"0", std::nullopt}, {"inf", std::nullopt},
        {"1e9", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(D::homeWidth(QString::fromLatin1(c.text)), c.width) << c.text;
}

// The arguments here are those after the mode. For "--draw-engines" the word counts only in third
// place, because the second is the state. For "--draw-home" it counts after the width, after
// "hint" or in the width's place. The two other modes tested get the dark scheme whatever their
// words say.
TEST(DrawModeParts, the_look_is_light_only_where_the_mode_asks_for_it)
{
    using Scheme = Brand::Scheme;
    const struct {
        const char *mode;
        QStringList args;
        Scheme scheme;
    } cases[] = {
        {"--draw-engines", {"a.png", "paused", "light"}, Scheme::light},
        {"--draw-engines", {"a.png", "paused"}, Scheme::dark},
        {"--draw-engines", {"a.png", "paused", "dark", "light"}, Scheme::dark}, // third, not anywhere
        {"--draw-engines", {"a.png", "light"}, Scheme::dark},                   // the state word
        {"--draw-engines", {"a.png", "paused", "Light"}, Scheme::dark},
        {"--draw-home", {"a.png", "900", "hint", "light"}, Scheme::light},
        {"--draw-home", {"a.png", "light"}, Scheme::light},
        {"--draw-home", {"a.png", "900", "hint"}, Scheme::dark},
        {"--draw", {"signin", "a.png", "light"}, Scheme::dark},
        {"--ui", {"out", "dupes", "light"}, Scheme::dark},
    };
    // The comparison is with the exact word, so "Light" stays dark.
    for (const auto &c : cases)
        EXPECT_EQ(EngineTestDelegate::scheme(QString::fromLatin1(c.mode), c.args), c.scheme)
            << c.mode << " " << c.args.join(u' ').toStdString();
}

TEST_F(DrawModesTest, draw_engines_needs_a_file_and_a_state)
{
    // A file without a state: the mode must answer with its usage line and code 2 rather than draw
    // some default state.
    const test::AppRun run = test::runApp({QStringLiteral("--draw-engines"), out(QStringLiteral("a.png"))});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.code, 2);
    EXPECT_EQ(run.lines(), QStringList{QStringLiteral("usage: --draw-engines out.png <state> [light|dark]")});
}

TEST_F(DrawModesTest, draw_engines_draws_each_state_at_the_view_s_own_size)
{
    // Each state is recognised by a colour it must show and one it must not, which tells it from
    // the others without comparing whole pictures.
    const struct {
        const char *word;
        QStringList more;
        QColor mustShow;
        QColor mustNotShow;
    } cases[] = {
        {"paused", {}, EngineLook::button(), EngineLook::ok()},
        {"ready", {}, EngineLook::ok(), EngineLook::button()},
        {"Ready", {}, EngineLook::button(), EngineLook::ok()}, // no such word: the absent engine
        {"space", {}, EngineLook::problem(), EngineLook::ok()},
        {"retrying", {QStringLiteral("light")}, EngineLook::news(), EngineLook::ok()},
        {"cantstart", {QStringLiteral("dark"), QStringLiteral("light")}, EngineLook::problem(), EngineLook::button()},
    };
    // Every case is a process of its own, so no state can carry over from the case before.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.word);
        const QString file = out(QStringLiteral("engines-%1.png").arg(QString::fromLatin1(c.word)));
        // The "cantstart" row passes "dark" and then "light": only the first of them is in the
        // place that sets the look.
        const test::AppRun run =
            test::runApp(QStringList{QStringLiteral("--draw-engines"), file, QString::fromLatin1(c.word)} + c.more);
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.code, 0) << run.out.toStdString() << run.err.toStdString();
        const QSize size = drewSize(run, file);
        // The width is fixed, while the height follows from what the state has to show, so it is
        // only bounded.
        EXPECT_EQ(size.width(), 560);
        EXPECT_GT(size.height(), 200);
        EXPECT_NE(size.height(), 400) << "the view's fitting size, not the window it was made in";
        const QImage picture(file);
        ASSERT_FALSE(picture.isNull());
        // The "drew" line gives the size in the view's units, so the file's pixels are divided by
        // their ratio before the two are compared.
        EXPECT_EQ(picture.size() / picture.devicePixelRatio(), size);
        // A state told by a line of text shows in few pixels of its exact colour: the brand's
        // face has thin strokes, which blend with the ground. Shades near it count; the state
        // colours lie further apart than that.
        EXPECT_GT(test::pixelsOf(picture, c.mustShow, {}, 24), 20);
        // The unwanted colour is looked for with a narrower tolerance, 8 instead of 24, so that
        // blended edges of other colours are not taken for it.
        EXPECT_EQ(test::pixelsOf(picture, c.mustNotShow, {}, 8), 0);
        EXPECT_TRUE(test::saveGrab(picture, QStringLiteral("draw-engines-%1.png").arg(QString::fromLatin1(c.word))));
    }
}

TEST_F(DrawModesTest, a_picture_that_cannot_be_written_is_still_reported)
{
    // None of these folders exist, and the mode is expected not to make them.
    const QString file = out(QStringLiteral("no/such/folder/x.png"));
    const test::AppRun run = test::runApp({QStringLiteral("--draw-engines"), file, QStringLiteral("absent")});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.code, 0);
    // The line is printed with its usual size although no file was written. It reports the drawing
    // and not the saving, which is why the other tests load the file as well.
    EXPECT_EQ(drewSize(run, file).width(), 560);
    EXPECT_FALSE(QFile::exists(file));
}

TEST_F(DrawModesTest, draw_home_draws_the_main_window_at_the_width_asked)
{
    // Only a file is given; the width is needed too, as the usage line says.
    const test::AppRun usage = test::runApp({QStringLiteral("--draw-home"), out(QStringLiteral("u.png"))});
    ASSERT_TRUE(usage.finished);
    EXPECT_EQ(usage.code, 2);
    EXPECT_EQ(usage.lines(), QStringList{QStringLiteral("usage: --draw-home out.png <width> [hint] [light|dark]")});

    // "-5" is a number, so it does not fall back to the default width: the run ends with code 2
    // and leaves no file.
    const test::AppRun refused = test::runApp({QStringLiteral("--draw-home"), out(QStringLiteral("n.png")), QStringLiteral("-5")});
    ASSERT_TRUE(refused.finished);
    EXPECT_EQ(refused.code, 2);
    EXPECT_FALSE(QFile::exists(out(QStringLiteral("n.png"))));

    const QString hint = out(QStringLiteral("home-hint.png"));
    const test::AppRun local = test::runApp({QStringLiteral("--draw-home"), hint, QStringLiteral("1000"), QStringLiteral("hint")});
    ASSERT_TRUE(local.finished);
    EXPECT_EQ(local.code, 0) << local.out.toStdString() << local.err.toStdString();
    // The width is the one asked for; the height is 760 in every picture of the main window here.
    EXPECT_EQ(drewSize(local, hint), QSize(1000, 760));
    const QImage picture(hint);
    ASSERT_FALSE(picture.isNull());
    EXPECT_TRUE(test::saveGrab(picture, QStringLiteral("draw-home-hint.png")));

    const QString home = out(QStringLiteral("home.png"));
    // "light" stands where the width belongs. It is no number, so the window gets the default
    // width of 1240, and the same word also picks the look.
    const test::AppRun feed = test::runApp({QStringLiteral("--draw-home"), home, QStringLiteral("light")});
    ASSERT_TRUE(feed.finished);
    EXPECT_EQ(feed.code, 0);
    // The default width with the usual height shows that the word was not refused as "-5" was.
    EXPECT_EQ(drewSize(feed, home), QSize(1240, 760));
    EXPECT_TRUE(QFile::exists(home));
}

// "light" draws the light look: the same view, on light grounds with dark text, so the
// picture as a whole is far lighter than the dark one of the same state, and of its own size.
TEST_F(DrawModesTest, light_draws_the_light_look)
{
    // The two runs differ only in the last word, so any difference between the pictures comes from
    // the look.
    const QString dark = out(QStringLiteral("engines-dark.png"));
    const QString light = out(QStringLiteral("engines-light.png"));
    const test::AppRun darkRun = test::runApp({QStringLiteral("--draw-engines"), dark, QStringLiteral("paused")});
    const test::AppRun lightRun =
        test::runApp({QStringLiteral("--draw-engines"), light, QStringLiteral("paused"), QStringLiteral("light")});
    // Both runs must have ended before their files are read, as a killed run may have left none or
    // half of one.
    ASSERT_TRUE(darkRun.finished && lightRun.finished);
    ASSERT_EQ(darkRun.code, 0) << darkRun.err.toStdString();
    ASSERT_EQ(lightRun.code, 0) << lightRun.err.toStdString();
    const QImage darkPicture(dark);
    const QImage lightPicture(light);
    // This has to come before the brightness checks, since a null picture has a mean of 0 and
    // would pass as dark.
    ASSERT_FALSE(darkPicture.isNull() || lightPicture.isNull());
    EXPECT_EQ(lightPicture.size(), darkPicture.size());
    // The limits of 60 and 180 lie far apart, so the ground has to change and not just the text or
    // a few controls.
    EXPECT_LT(meanLuminance(darkPicture), 60);
    EXPECT_GT(meanLuminance(lightPicture), 180);
    // The paused state's bar and buttons show in both.
    EXPECT_GT(test::pixelsOf(lightPicture, EngineLook::button(), {}, 8), 20);
    EXPECT_TRUE(test::saveGrab(lightPicture, QStringLiteral("draw-engines-paused-light.png")));

    // The same comparison for the main window, with "hint" in both runs so that both show the same
    // content. Here "light" comes after the hint, as the fourth argument.
    const QString homeDark = out(QStringLiteral("home-dark.png"));
    const QString homeLight = out(QStringLiteral("home-light.png"));
    const test::AppRun homeDarkRun =
        test::runApp({QStringLiteral("--draw-home"), homeDark, QStringLiteral("900"), QStringLiteral("hint")});
    const test::AppRun homeLightRun = test::runApp(
        {QStringLiteral("--draw-home"), homeLight, QStringLiteral("900"), QStringLiteral("hint"), QStringLiteral("light")});
    ASSERT_TRUE(homeDarkRun.finished && homeLightRun.finished);
    ASSERT_EQ(homeDarkRun.code, 0) << homeDarkRun.err.toStdString();
    ASSERT_EQ(homeLightRun.code, 0) << homeLightRun.err.toStdString();
    // Narrower than a user's window may be, and drawn as wide as asked.
    EXPECT_EQ(drewSize(homeDarkRun, homeDark), QSize(900, 760));
    // The look must not change the size of the window.
    EXPECT_EQ(drewSize(homeLightRun, homeLight), QSize(900, 760));
    const QImage homeDarkPicture(homeDark);
    const QImage homeLightPicture(homeLight);
    ASSERT_FALSE(homeDarkPicture.isNull() || homeLightPicture.isNull());
    // The reported size is checked against the file itself, because the "drew" line alone does not
    // prove what was saved.
    EXPECT_EQ(homeDarkPicture.size() / homeDarkPicture.devicePixelRatio(), QSize(900, 760));
    EXPECT_EQ(homeLightPicture.size(), homeDarkPicture.size());
    EXPECT_LT(meanLuminance(homeDarkPicture), 60);
    EXPECT_GT(meanLuminance(homeLightPicture), 180);
    EXPECT_TRUE(test::saveGrab(homeLightPicture, QStringLiteral("draw-home-hint-light.png")));
}

} // namespace
