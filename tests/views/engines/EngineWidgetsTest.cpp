/*
 * Puts invented engine states in front of the engines button, the hint row and the pass rows, then
 * checks what they say and whether they show. A test calls the fixture's engine object with a
 * phase, a byte count and sometimes a problem; the widgets are built on the same PhotoEngine, so
 * their texts and visibility are read right after the call, with no wait in between. The hint row
 * also depends on the library's picture count, which needs a real indexing run. The language is
 * kept in Settings, outside the fixture, and has to be put back after a test.
 */
#include "views/engines/EngineWidgets.h"

#include "clip/EngineText.h"
#include "clip/PhotoEngine.h"
#include "local/IndexTesting.h"
#include "local/LocalLibrary.h"
#include "runtime/Settings.h"
#include "support/Grabs.h"
#include "support/ServedEngine.h"
#include "views/engines/EnginesWindow.h"

#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

using Phase = EnginePhase;
using Shown = PhotoEngine::Shown;

// Two pieces that make a million bytes between them; the state is set directly.
class EngineWidgetsTest : public ::testing::Test
{
protected:
    // Runs even when an assertion has ended the test early, so the Arabic set by two of the tests
    // can't reach the English texts expected by the next one.
    void TearDown() override { Settings::remove(QStringLiteral("appLanguage")); }

    // Must stay above the two pointers: members are initialised in the order of their declaration,
    // and both pointers are taken from this object.
    test::ShownEngine engine{{400'000, 600'000}};
    PhotoEngine *const m_engine = &engine.engine();
    LocalLibrary *const m_library = &engine.library();
};

TEST_F(EngineWidgetsTest, the_button_shows_a_truncated_percentage_only_while_downloading)
{
    // The two invisible characters isolate the number as left-to-right text, which keeps the
    // digits and the percent sign in order inside a right-to-left sentence. They are part of the
    // string, so a comparison with a bare 99% would fail. 999,999 of 1,000,000 bytes is 99.9999
    // percent and must read 99, because 100 is kept for a complete download.
    const QString ninetyNine = QStringLiteral("\u206699%\u2069");
    const struct {
        Phase phase;
        qint64 have;
        // No value means that no percentage is shown, which differs from a shown 0%: downloading
        // with 0 bytes has a text, while starting with 500,000 bytes has none.
        std::optional<QString> percent;
    } cases[] = {
        {Phase::downloading, 999'999, ninetyNine},
        {Phase::retrying, 999'999, ninetyNine},
        {Phase::checking, 1'000'000, QStringLiteral("\u2066100%\u2069")},
        {Phase::downloading, 0, QStringLiteral("\u20660%\u2069")},
        {Phase::downloading, 123'456, QStringLiteral("\u206612%\u2069")},
        {Phase::starting, 500'000, std::nullopt},
        {Phase::absent, 0, std::nullopt},
        {Phase::paused, 500'000, std::nullopt},
        {Phase::ready, 1'000'000, std::nullopt},
        {Phase::failed, 500'000, std::nullopt},
        {Phase::removing, 500'000, std::nullopt},
    };
    EnginesButton button(*m_engine);
    for (const auto &c : cases) {
        SCOPED_TRACE(EngineStateText::phase(c.phase).toStdString());
        engine({c.phase, c.have});
        EXPECT_EQ(button.percent(), c.percent);
    }
    // Wider with the percentage than without.
    engine({Phase::absent});
    // Measured before the next state is pushed, because the size hint follows the state the button
    // is in.
    const int plain = button.sizeHint().width();
    engine({Phase::downloading, 999'999});
    EXPECT_GT(button.sizeHint().width(), plain);
}

TEST_F(EngineWidgetsTest, the_button_asks_for_attention_while_the_engine_needs_the_user)
{
    const QString notDownloaded = QStringLiteral("Engines: photo search by words is not downloaded yet");
    const QString otherwise = QStringLiteral("Engines: downloads that add a feature, like photo search by words");
    // The phase alone doesn't decide. A ready engine with a start problem asks for attention,
    // while a failed one that nobody publishes doesn't, as the user can do nothing about it.
    const struct {
        const char *what;
        Shown shown;
        bool attention;
    } cases[] = {
        {"absent", {Phase::absent}, true},
        {"paused", {Phase::paused, 10}, true},
        {"failed", {Phase::failed, 0, 0, 0, EngineProblem::network()}, true},
        {"can't start", {Phase::ready, 1'000'000, 0, 0, EngineProblem::cantStart()}, true},
        {"nobody publishes it", {Phase::failed, 0, 0, 0, EngineProblem::unpublished()}, false},
        {"ready", {Phase::ready, 1'000'000}, false},
        {"downloading", {Phase::downloading, 10}, false},
        {"starting", {Phase::starting}, false},
    };
    EnginesButton button(*m_engine);
    button.resize(button.sizeHint());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        engine(c.shown);
        EXPECT_EQ(button.toolTip(), c.attention ? notDownloaded : otherwise);
        EXPECT_EQ(button.accessibleName(), c.attention ? notDownloaded : QStringLiteral("Engines"));
        // The button stands in no layout and its wanted width changes with the state, so it is
        // resized before the picture is taken; otherwise it would be drawn at the size of the case
        // before.
        button.resize(button.sizeHint());
        const QImage picture = button.grab().toImage();
        // More than 5 pixels in the news colour count as the mark. Comparing the result with the
        // flag checks both that the mark appears and that it stays away.
        EXPECT_EQ(test::pixelsOf(picture, EngineLook::news(), {}, 10) > 5, c.attention);
    }
    engine({Phase::downloading, 420'000});
    button.resize(button.sizeHint());
    EXPECT_TRUE(test::saveGrab(button.grab().toImage(), QStringLiteral("engines-button-downloading.png")));
    Settings::setValue(QStringLiteral("appLanguage"), QStringLiteral("ar"));
    // The state is pushed after the language has changed, and the texts are read from the same
    // button, so a change of language needs no new widget.
    engine({Phase::absent});
    EXPECT_EQ(button.text(), QStringLiteral("المحركات"));
    EXPECT_EQ(button.toolTip(), QStringLiteral("المحركات: البحث في الصور بالكلمات لم يُنزَّل بعد"));
    button.resize(button.sizeHint());
    EXPECT_TRUE(test::saveGrab(button.grab().toImage(), QStringLiteral("engines-button-absent-ar.png")));
}

TEST_F(EngineWidgetsTest, the_hint_row_invites_only_when_a_download_would_help)
{
    // Two conditions must hold together: a download is the next useful step, and the index has
    // pictures. The same absent engine gives true with 10 indexed pictures and false with 0.
    const struct {
        const char *what;
        Shown shown;
        qint64 indexed;
        bool shownLine;
    } cases[] = {
        {"absent", {Phase::absent}, 10, true},
        {"paused", {Phase::paused, 10}, 10, true},
        {"failed for space", {Phase::failed, 0, 0, 0, EngineProblem::space(10, 1)}, 10, true},
        {"failed for the network", {Phase::failed, 0, 0, 0, EngineProblem::network()}, 10, true},
        {"nobody publishes it", {Phase::failed, 0, 0, 0, EngineProblem::unpublished()}, 10, false},
        {"empty index", {Phase::absent}, 0, false},
        {"can't start", {Phase::ready, 1'000'000, 0, 0, EngineProblem::cantStart()}, 10, false},
        {"ready", {Phase::ready, 1'000'000}, 10, false},
        {"downloading", {Phase::downloading, 10}, 10, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(EngineHintSlot::wanted(engine(c.shown), c.indexed), c.shownLine) << c.what;
}

TEST_F(EngineWidgetsTest, the_hint_row_reads_the_index_count_when_shown)
{
    EngineHintSlot slot(*m_engine, *m_library);
    engine({Phase::absent});
    slot.show();
    // Visibility is asked relative to the slot: the slot itself is on screen, and only the line
    // inside it is hidden.
    EXPECT_FALSE(slot.line()->isVisibleTo(&slot)) << "an empty index";

    const QString folder = engine.home() + QStringLiteral("/pictures");
    ASSERT_TRUE(test::writeScene(folder + QStringLiteral("/one.jpg"), 1));
    m_library->setFolders({folder});
    ASSERT_TRUE(test::indexOnce(*m_library, 60000));
    ASSERT_GT(m_library->count(), 0);
    // Showing a widget that is already visible sends no show event, so the slot is hidden first;
    // the new count is read when it is shown again.
    slot.hide();
    slot.show();
    EXPECT_TRUE(slot.line()->isVisibleTo(&slot));
    EXPECT_EQ(slot.line()->findChild<QLabel *>(QStringLiteral("hint"))->text(),
              QStringLiteral("For better results, download photo search by words."));
    slot.resize(700, slot.sizeHint().height());
    EXPECT_TRUE(test::saveGrab(slot.grab().toImage(), QStringLiteral("engine-hint.png")));
    // Unlike the picture count, a change of the engine's state reaches the slot while it stays
    // visible.
    engine({Phase::ready, 1'000'000});
    EXPECT_FALSE(slot.line()->isVisibleTo(&slot));
}

TEST_F(EngineWidgetsTest, the_pass_rows_show_only_while_the_installed_engine_prepares_pictures)
{
    EnginePassSlot slot(*m_engine);
    EnginePassLine line(*m_engine);
    // The last two numbers are the pictures done and the pictures in all. They don't bring up the
    // row by themselves: 5 of 10 stays hidden when the engine is absent or can't start, and 0 of 0
    // stays hidden when it is ready.
    const struct {
        const char *what;
        Shown shown;
        bool shownRow;
    } cases[] = {
        {"preparing", {Phase::ready, 1'000'000, 0, 0, std::nullopt, false, 1250, 12400}, true},
        {"nothing to prepare", {Phase::ready, 1'000'000, 0, 0, std::nullopt, false, 0, 0}, false},
        {"can't start", {Phase::ready, 1'000'000, 0, 0, EngineProblem::cantStart(), false, 5, 10}, false},
        {"absent", {Phase::absent, 0, 0, 0, std::nullopt, false, 5, 10}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        engine(c.shown);
        EXPECT_EQ(slot.row()->isVisibleTo(&slot), c.shownRow);
        EXPECT_EQ(line.label()->isVisibleTo(&line), c.shownRow);
    }
    // The loop ended on the absent engine, so the preparing state is pushed again before the text
    // is read.
    engine({Phase::ready, 1'000'000, 0, 0, std::nullopt, false, 1250, 12400});
    EXPECT_EQ(line.label()->text(), QStringLiteral("Getting your photos ready for word search: 1,250 of 12,400"));
    slot.resize(700, slot.sizeHint().height());
    EXPECT_TRUE(test::saveGrab(slot.grab().toImage(), QStringLiteral("engine-pass.png")));
    Settings::setValue(QStringLiteral("appLanguage"), QStringLiteral("ar"));
    engine({Phase::ready, 1'000'000, 0, 0, std::nullopt, false, 1250, 12400});
    EXPECT_EQ(line.label()->text(), QStringLiteral("جارٍ تجهيز صورك للبحث بالكلمات: 1,250 من 12,400"));
    EXPECT_EQ(slot.row()->layoutDirection(), Qt::RightToLeft);
}

} // namespace
