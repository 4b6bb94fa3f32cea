#include "views/engines/EngineStatus.h"
#include "views/engines/TabularLabel.h"

#include "clip/EngineText.h"
#include "clip/PhotoEngine.h"
#include "runtime/Settings.h"
#include "support/Grabs.h"
#include "support/ServedEngine.h"
#include "views/engines/EnginesWindow.h"
#include "views/look/Brand.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

using Phase = EnginePhase;
using Shown = PhotoEngine::Shown;

// In decimal megabytes this is 185.6, so it reads as "186 MB" in the expected texts.
constexpr qint64 kTotal = 185'626'482;

// Wraps a size in direction isolates, so that its number and unit keep their order inside
// right-to-left text. The expected strings must contain these invisible characters to match.
QString iso(const QString &text)
{
    return QChar(EngineText::kIsolate) + text + QChar(EngineText::kPopIsolate);
}

// An engine whose one piece has the size of the whole real engine; its state is set directly.
class EngineStatusTest : public ::testing::Test
{
protected:
    // Runs after a failed assertion too, so a test that switched to Arabic can't change the texts
    // the next one expects.
    void TearDown() override { Settings::remove(QStringLiteral("appLanguage")); }

    // Must stay above m_engine, which is initialised with a pointer into it.
    test::ShownEngine engine{{kTotal}};
    PhotoEngine *const m_engine = &engine.engine();
};

TEST_F(EngineStatusTest, the_progress_line_in_each_download_state)
{
    const QString sizes = iso(QStringLiteral("50 MB")) + QStringLiteral(" of ") + iso(QStringLiteral("186 MB"));
    // The numbers after the phase are the bytes done, the bytes per second and the seconds until
    // the next try. With 50,000,000 done at 2,500,000 a second, 135,626,482 bytes remain, about 54
    // seconds, hence "about 1 minute". From zero at 1,000,000 a second it takes about 186 seconds,
    // hence "about 3 minutes". When the download is complete, the speed and time are dropped even
    // though a speed is given.
    const struct {
        const char *what;
        Shown shown;
        QString line;
    } cases[] = {
        {"nothing yet", {Phase::downloading, 0, 0}, QStringLiteral("Starting the download")},
        {"with a speed", {Phase::downloading, 50'000'000, 2'500'000},
         EngineText::keepTogether(sizes + QStringLiteral(" · ") + iso(QStringLiteral("2.5 MB")) + QStringLiteral("/s · about 1 minute left"))},
        {"no speed yet", {Phase::downloading, 50'000'000, 0}, sizes},
        {"all there", {Phase::downloading, kTotal, 2'500'000},
         iso(QStringLiteral("186 MB")) + QStringLiteral(" of ") + iso(QStringLiteral("186 MB"))},
        {"nothing but a speed", {Phase::downloading, 0, 1'000'000},
         EngineText::keepTogether(iso(QStringLiteral("0 MB")) + QStringLiteral(" of ") + iso(QStringLiteral("186 MB")) + QStringLiteral(" · ")
                                  + iso(QStringLiteral("1.0 MB")) + QStringLiteral("/s · about 3 minutes left"))},
        {"waiting to retry", {Phase::retrying, 50'000'000, 0, 15}, QStringLiteral("The connection dropped. Trying again in 15 s.")},
        {"checking the whole", {Phase::checking, kTotal}, QStringLiteral("Checking the download")},
        {"checking part-way", {Phase::checking, 50'000'000}, sizes},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(EngineStatus::progressLine(engine(c.shown), kTotal), c.line);
    }
    // The no-break spaces sit inside each piece, never around the separators.
    const QString line = EngineStatus::progressLine(engine({Phase::downloading, 50'000'000, 2'500'000}), kTotal);
    // keepTogether joins the words of a piece with no-break spaces, so "about 1 minute left" can't
    // be split over two lines.
    EXPECT_TRUE(line.contains(QStringLiteral("about\u00A01\u00A0minute\u00A0left")));
    // The separators still have ordinary spaces, which leaves them as the places where the line
    // may wrap.
    EXPECT_EQ(line.count(QStringLiteral(" · ")), 2);
}

TEST_F(EngineStatusTest, the_progress_line_in_arabic)
{
    // Set before the calls below, because the line takes the language in force when it is built.
    Settings::setValue(QStringLiteral("appLanguage"), QStringLiteral("ar"));
    EXPECT_EQ(EngineStatus::progressLine(engine({Phase::downloading, 0, 0}), kTotal), QStringLiteral("جارٍ بدء التنزيل"));
    EXPECT_EQ(EngineStatus::progressLine(engine({Phase::retrying, 0, 0, 8}), kTotal),
              QStringLiteral("انقطع الاتصال. إعادة المحاولة خلال 8 ث."));
    EXPECT_EQ(EngineStatus::progressLine(engine({Phase::downloading, 50'000'000, 2'500'000}), kTotal),
              EngineText::keepTogether(iso(QStringLiteral("50 MB")) + QStringLiteral(" من ") + iso(QStringLiteral("186 MB"))
                                       + QStringLiteral(" · ") + iso(QStringLiteral("2.5 MB"))
                                       + QStringLiteral("/ث · يتبقى نحو دقيقة واحدة")));
}

TEST_F(EngineStatusTest, problem_messages_round_the_needed_space_up_to_ten_megabytes)
{
    // EngineProblem::space takes the bytes needed, then the bytes free. The need goes up to the
    // next ten: 204,189,130 becomes 210 MB, while exactly 200,000,000 stays 200 MB. The free space
    // isn't rounded to tens, so 96,000,000 stays 96 MB. A failure without a problem gets the
    // network message.
    const struct {
        const char *what;
        std::optional<EngineProblem> problem;
        QString message;
    } cases[] = {
        {"space", EngineProblem::space(204'189'130, 50'000'000),
         QStringLiteral("Not enough free space: the download needs about ") + iso(QStringLiteral("210 MB"))
             + QStringLiteral(" free and this computer has ") + iso(QStringLiteral("50 MB"))
             + QStringLiteral(". Delete some files or apps, then try again.")},
        {"space exactly", EngineProblem::space(200'000'000, 96'000'000),
         QStringLiteral("Not enough free space: the download needs about ") + iso(QStringLiteral("200 MB"))
             + QStringLiteral(" free and this computer has ") + iso(QStringLiteral("96 MB"))
             + QStringLiteral(". Delete some files or apps, then try again.")},
        {"network", EngineProblem::network(),
         QStringLiteral("The download stopped. Check the internet connection and try again.")},
        {"none", std::nullopt, QStringLiteral("The download stopped. Check the internet connection and try again.")},
        {"can't start", EngineProblem::cantStart(),
         QStringLiteral("Photo search by words could not start on this computer. Remove it, then download it again.")},
        {"nothing publishes it", EngineProblem::unpublished(),
         QStringLiteral("Photo search by words can't be downloaded yet: no download service offers it.")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(EngineStatus::problemText(c.problem), c.message);
    }
}

TEST_F(EngineStatusTest, the_bar_reports_a_rounded_percentage_and_never_vanishes)
{
    // Values are first held between 0 and 1, so -0.5 acts as 0 and 1.5 as 1. Halves round up:
    // 0.125 is 12.5 %, shown as 13, and 0.005 is 0.5 %, shown as 1. The filled part is the width
    // times the value but at least 6: 200 × 0.125 = 25, while 200 × 0.005 = 1 is raised to 6.
    const struct {
        double value;
        int percent;
        double filled; // in a bar 200 wide
    } cases[] = {{0, 0, 6}, {-0.5, 0, 6}, {0.125, 13, 25}, {0.005, 1, 6}, {0.5, 50, 100}, {1, 100, 200}, {1.5, 100, 200}};
    for (const auto &c : cases) {
        EXPECT_EQ(EngineBar::percent(c.value), c.percent) << c.value;
        EXPECT_DOUBLE_EQ(EngineBar::filledWidth(200, c.value), c.filled) << c.value;
    }
    EngineBar bar;
    bar.set(0.125, true);
    EXPECT_EQ(bar.accessibleDescription(), QStringLiteral("13 %"));
    EXPECT_EQ(bar.accessibleName(), QStringLiteral("Photo search by words"));
    EXPECT_EQ(bar.height(), EngineBar::kHeight);
}

// What the area holds in each state, and what its picture shows.
struct StateCase {
    // Also becomes part of the saved picture's file name, so it must be unique and fit for a file
    // name.
    const char *name;
    Shown shown;
    QStringList buttons;   // in order, by object name
    const char *primary;   // the button that answers Return, or ""
    // A minimum, not the full set: labels beyond these don't fail the test. The buttons, in
    // contrast, must match exactly.
    QStringList labels;    // texts that must be there, by object name
    QColor colour;         // a colour the picture must show (invalid: none checked)
};

QList<StateCase> stateCases()
{
    const QColor problem = EngineLook::problem();
    // Multiplying before dividing keeps the shares exact to the byte, and the 64-bit type of
    // kTotal holds the product. What is already downloaded decides the choices after a network
    // failure: with a fifth on disk there is also a cancel button and a sizes line, with nothing
    // there is just retry. The flag after the problem brings the ready line, and the last two
    // numbers are the photos done and the total for the pass line. An empty colour is an invalid
    // QColor, which skips the pixel check.
    return {
        {"starting", {Phase::starting}, {}, "", {}, {}},
        {"absent", {Phase::absent}, {QStringLiteral("download")}, "download", {}, EngineLook::button()},
        {"downloading", {Phase::downloading, kTotal * 38 / 100, 6'400'000}, {QStringLiteral("pause")}, "",
         {QStringLiteral("progressLine")}, Brand::red()},
        {"retrying", {Phase::retrying, kTotal * 52 / 100, 0, 8}, {QStringLiteral("pause")}, "",
         {QStringLiteral("progressLine")}, EngineLook::news()},
        {"checking", {Phase::checking, kTotal}, {}, "", {QStringLiteral("progressLine")}, Brand::red()},
        {"paused", {Phase::paused, kTotal * 61 / 100}, {QStringLiteral("continue"), QStringLiteral("cancel")}, "continue",
         {QStringLiteral("pausedLine")}, EngineLook::button()},
        {"failed-network", {Phase::failed, kTotal / 5, 0, 0, EngineProblem::network()},
         {QStringLiteral("retry"), QStringLiteral("cancel")}, "retry",
         {QStringLiteral("sizes"), QStringLiteral("problem"), QStringLiteral("hint")}, problem},
        {"failed-network-nothing-on-disk", {Phase::failed, 0, 0, 0, EngineProblem::network()}, {QStringLiteral("retry")}, "retry",
         {QStringLiteral("problem"), QStringLiteral("hint")}, problem},
        {"failed-space", {Phase::failed, 0, 0, 0, EngineProblem::space(kTotal * 11 / 10, 96'000'000)}, {QStringLiteral("retry")},
         "retry", {QStringLiteral("problem")}, problem},
        {"failed-unpublished", {Phase::failed, 0, 0, 0, EngineProblem::unpublished()}, {}, "",
         {QStringLiteral("problem")}, problem},
        {"ready", {Phase::ready, kTotal, 0, 0, std::nullopt, true}, {QStringLiteral("remove")}, "", {QStringLiteral("ready")},
         EngineLook::ok()},
        {"ready-quiet", {Phase::ready, kTotal}, {QStringLiteral("remove")}, "", {}, {}},
        {"preparing", {Phase::ready, kTotal, 0, 0, std::nullopt, true, 1250, 12400}, {QStringLiteral("remove")}, "",
         {QStringLiteral("ready"), QStringLiteral("passLine")}, EngineLook::ok()},
        {"cantstart", {Phase::ready, kTotal, 0, 0, EngineProblem::cantStart()}, {QStringLiteral("remove")}, "",
         {QStringLiteral("problem")}, problem},
        {"removing", {Phase::removing}, {}, "", {}, {}},
    };
}

TEST_F(EngineStatusTest, each_state_shows_its_texts_and_buttons)
{
    // One widget lives through the whole list, so this also covers the changes between states: a
    // button left over as a child from the previous state would show up in the list below.
    EngineStatus status(*m_engine);
    status.resize(500, 200);
    for (const StateCase &c : stateCases()) {
        SCOPED_TRACE(c.name);
        // The widget was built on this engine and follows it, so setting the state is enough to
        // change its children.
        engine(c.shown);
        QStringList buttons;
        for (const QPushButton *button : status.findChildren<QPushButton *>())
            buttons << button->objectName();
        EXPECT_EQ(buttons, c.buttons);
        // No primary button counts as an empty name, which equals the "" in the case.
        EXPECT_EQ(status.primaryButton() ? status.primaryButton()->objectName() : QString(), QString::fromLatin1(c.primary));
        for (const QString &label : c.labels)
            EXPECT_NE(status.findChild<QLabel *>(label), nullptr) << label.toStdString();
        // The lines of numbers that change as they are read keep their digits of equal width.
        for (const char *figures : {"progressLine", "pausedLine", "sizes", "passLine"}) {
            if (QLabel *label = status.findChild<QLabel *>(QString::fromLatin1(figures)))
                EXPECT_NE(qobject_cast<TabularLabel *>(label), nullptr) << figures;
        }
        // In these two phases the area has no labels but keeps a fixed height.
        const bool blank = c.shown.phase == Phase::starting || c.shown.phase == Phase::removing;
        if (blank) {
            EXPECT_TRUE(status.findChildren<QLabel *>().isEmpty());
            EXPECT_EQ(status.sizeHint().height(), EngineStatus::kBlankHeight);
        }
    }
}

TEST_F(EngineStatusTest, texts_that_follow_the_numbers)
{
    EngineStatus status(*m_engine);
    // Looks the label up again at each call, since a change of state may replace it. A missing
    // label gives "(none)", which can't be confused with one whose text is empty.
    const auto text = [&status](const char *name) {
        const QLabel *label = status.findChild<QLabel *>(QString::fromLatin1(name));
        return label ? label->text() : QStringLiteral("(none)");
    };
    // 61 % of the total is 113,232,154 bytes, shown as 113 MB.
    engine({Phase::paused, kTotal * 61 / 100});
    EXPECT_EQ(text("pausedLine"), QStringLiteral("Paused: ") + iso(QStringLiteral("113 MB")) + QStringLiteral(" of ")
                                      + iso(QStringLiteral("186 MB")) + QStringLiteral(" downloaded"));
    // The flag is false here, so the photo count appears without the ready line.
    engine({Phase::ready, kTotal, 0, 0, std::nullopt, false, 1250, 12400});
    EXPECT_EQ(text("passLine"), QStringLiteral("Getting your photos ready for word search: 1,250 of 12,400"));
    EXPECT_EQ(text("ready"), QStringLiteral("(none)")) << "the ready line only right after a download";
    // A fifth of the total is 37,125,296 bytes, shown as 37 MB.
    engine({Phase::failed, kTotal / 5, 0, 0, EngineProblem::network()});
    EXPECT_EQ(text("sizes"), iso(QStringLiteral("37 MB")) + QStringLiteral(" of ") + iso(QStringLiteral("186 MB")));
    EXPECT_EQ(text("hint"),
              QStringLiteral("Office networks sometimes block large downloads. If it keeps stopping, try another network."));

    // The widget already exists; the state set next makes it build its texts in the new language.
    Settings::setValue(QStringLiteral("appLanguage"), QStringLiteral("ar"));
    engine({Phase::absent});
    ASSERT_NE(status.primaryButton(), nullptr);
    EXPECT_EQ(status.primaryButton()->text(), QStringLiteral("تنزيل"));
    engine({Phase::ready, kTotal, 0, 0, std::nullopt, true, 1250, 12400});
    EXPECT_EQ(text("ready"), QStringLiteral("البحث في الصور بالكلمات جاهز."));
    EXPECT_EQ(text("passLine"), QStringLiteral("جارٍ تجهيز صورك للبحث بالكلمات: 1,250 من 12,400"));
}

TEST_F(EngineStatusTest, the_engines_view_in_every_state_as_pictures)
{
    // English has to come first, because the loop sets the language to Arabic and doesn't set it
    // back.
    for (const bool arabic : {false, true}) {
        if (arabic)
            Settings::setValue(QStringLiteral("appLanguage"), QStringLiteral("ar"));
        for (const StateCase &c : stateCases()) {
            SCOPED_TRACE(c.name);
            engine(c.shown);
            // The state is set before the view is built, so this covers the first build, while the
            // tests above change the state under a living widget.
            EnginesView view(*m_engine);
            // The language setting changes the texts; the mirrored layout is set here by hand.
            view.setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);
            // The view is never shown, so it has to be given its size before it is grabbed.
            view.adjustSize();
            EXPECT_EQ(view.width(), EnginesView::kWidth);
            const QImage picture = view.grab().toImage();
            ASSERT_FALSE(picture.isNull());
            EXPECT_TRUE(test::saveGrab(picture, QStringLiteral("engines-%1%2.png")
                                                    .arg(QString::fromLatin1(c.name), arabic ? QStringLiteral("-ar") : QString())));
            // Asking for more than 20 pixels keeps a few stray ones from passing as the state's
            // colour.
            if (c.colour.isValid())
                EXPECT_GT(test::pixelsOf(picture, c.colour, {}, 8), 20) << c.colour.name().toStdString();
            // The "Installed" badge's colour shows only while the engine is installed.
            const bool installed = m_engine->installed();
            // isVisible would be false for every child of a view that isn't shown; isVisibleTo
            // tells whether the badge would appear if the view were.
            const bool badge = view.findChild<QLabel *>(QStringLiteral("badge"))->isVisibleTo(&view);
            EXPECT_EQ(badge, installed);
            const QString size = view.findChild<QLabel *>(QStringLiteral("sizeLine"))->text();
            // Only the absent state puts words around the size; the other states, failed ones
            // included, show the bare size.
            if (c.shown.phase == Phase::absent)
                EXPECT_EQ(size, arabic ? QStringLiteral("لم يُنزَّل بعد (%1)").arg(iso(QStringLiteral("186 MB")))
                                       : QStringLiteral("Not downloaded yet (%1)").arg(iso(QStringLiteral("186 MB"))));
            else
                EXPECT_EQ(size, iso(QStringLiteral("186 MB")));
        }
    }
}

} // namespace
