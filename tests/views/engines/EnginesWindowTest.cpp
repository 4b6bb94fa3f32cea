/*
 * Works the engines window as a user would, against an engine whose files come from a test server.
 * A test finds a button by its object name, clicks it, waits until the engine reaches a phase,
 * then reads the labels and buttons the view shows for that phase. Some phases are entered within
 * the click and are checked at once; others come from work in the background and need
 * waitForEngine first. The controls change with the phase, so they are looked up again after every
 * step. The last test uses the process-wide window, which outlives the fixture.
 */
#include "views/engines/EnginesWindow.h"

#include "clip/EngineLoader.h"
#include "clip/PhotoEngine.h"
#include "runtime/Settings.h"
#include "support/Grabs.h"
#include "support/LogTail.h"
#include "support/ServedEngine.h"
#include "views/engines/EngineStatus.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using Phase = EnginePhase;

// Gives null when the view has no such button, and the tests use that as a result: a null download
// button shows that the phase no longer offers it. Look the button up again after a change of
// phase instead of keeping the pointer.
QPushButton *button(const QWidget &view, const char *name)
{
    return view.findChild<QPushButton *>(QString::fromLatin1(name));
}

// A missing label and an empty one both give an empty string, so a check for empty accepts either,
// while a check for text also proves that the label exists.
QString label(const QWidget &view, const char *name)
{
    const QLabel *found = view.findChild<QLabel *>(QString::fromLatin1(name));
    return found ? found->text() : QString();
}

bool grab(QWidget &view, const QString &name)
{
    // Fits the view to the controls of the current phase, so the picture isn't cut to the size an
    // earlier phase needed.
    view.adjustSize();
    return test::saveGrab(view.grab().toImage(), QStringLiteral("engines-real-") + name + QStringLiteral(".png"));
}

class EnginesWindowTest : public ::testing::Test
{
protected:
    // A fatal failure here keeps the test body from running, so no test goes on without the engine
    // files it would serve.
    void SetUp() override { ASSERT_TRUE(test::ServedEngine::available()); }
    void TearDown() override { Settings::remove(QStringLiteral("appLanguage")); }

    test::ServedEngine m_served;
};

TEST_F(EnginesWindowTest, a_user_installs_the_engine_from_the_window_and_removes_it)
{
    PhotoEngine &engine = m_served.prepared();
    ASSERT_EQ(engine.phase(), Phase::absent);
    EnginesFrame frame;
    frame.setView(new EnginesView(engine));
    frame.show();
    EnginesView &view = *frame.view();
    EXPECT_TRUE(grab(view, QStringLiteral("absent")));
    ASSERT_NE(button(view, "download"), nullptr);

    // Return presses the primary button: the download starts.
    const qint64 logged = test::logSize();
    QTest::keyClick(&frame, Qt::Key_Return);
    // No wait is needed: the phase has changed by the time the key press returns, and the view has
    // already swapped its buttons.
    EXPECT_EQ(engine.phase(), Phase::downloading);
    EXPECT_EQ(button(view, "download"), nullptr);
    EXPECT_NE(button(view, "pause"), nullptr);
    EXPECT_FALSE(label(view, "progressLine").isEmpty());
    // Failure ends the wait too, so a broken download is reported at once, with the log written
    // since the key press, instead of running into the time limit.
    ASSERT_TRUE(test::waitForEngine(engine, [&] { return engine.phase() == Phase::ready || engine.phase() == Phase::failed; }));
    ASSERT_EQ(engine.phase(), Phase::ready) << test::logSince(logged).toStdString();
    EXPECT_EQ(label(view, "ready"), QStringLiteral("Photo search by words is ready."));
    EXPECT_TRUE(view.findChild<QLabel *>(QStringLiteral("badge"))->isVisibleTo(&view));
    EXPECT_TRUE(grab(view, QStringLiteral("ready")));

    // "Remove" only asks; "Cancel" keeps the engine.
    button(view, "remove")->click();
    ASSERT_NE(view.confirmation(), nullptr);
    EXPECT_TRUE(view.confirmRemove());
    EXPECT_EQ(view.confirmation()->text(),
              QStringLiteral("Remove photo search by words from this computer? You can download it again any time."));
    view.confirmation()->findChild<QPushButton *>(QStringLiteral("cancel"))->click();
    EXPECT_FALSE(view.confirmRemove());
    EXPECT_EQ(engine.phase(), Phase::ready);

    // Asks a second time after the cancel, which also shows that a dismissed confirmation can be
    // opened again.
    button(view, "remove")->click();
    ASSERT_NE(view.confirmation(), nullptr);
    view.confirmation()->findChild<QPushButton *>(QStringLiteral("confirm"))->click();
    EXPECT_EQ(engine.phase(), Phase::removing);
    // While the files are being removed there is nothing to press, so a second removal or a new
    // download can't be started halfway.
    EXPECT_TRUE(view.status()->findChildren<QPushButton *>().isEmpty());
    EXPECT_TRUE(grab(view, QStringLiteral("removing")));
    ASSERT_TRUE(test::waitForEngine(engine, [&] { return engine.phase() == Phase::absent; }));
    EXPECT_NE(button(view, "download"), nullptr);
    // Only files are listed: the folder itself may remain, but nothing of the engine may be left
    // in it.
    EXPECT_TRUE(QDir(m_served.dir()).entryList(QDir::Files).isEmpty());
}

TEST(EnginesWindowWords, without_the_engine_the_window_promises_only_what_search_does_here)
{
    PhotoEngine &engine = PhotoEngine::shared();
    // This test uses the process-wide engine and no server. The description depends on whether the
    // engine is installed, so the check of its words means nothing unless this holds.
    ASSERT_FALSE(engine.installed());
    EnginesView view(engine);
    // Pictures get no labels without the engine: their names and the words read in them are
    // all a search by words finds.
    const QString description = label(view, "description");
    EXPECT_TRUE(description.contains(QStringLiteral("by their names and the words inside them"))) << description.toStdString();
    EXPECT_FALSE(description.contains(QStringLiteral("label"))) << description.toStdString();
}

TEST_F(EnginesWindowTest, pause_continue_and_cancel_from_the_window)
{
    // The text model never answers: the download waits on it until told otherwise.
    m_served.server().answer("/mvm-clip_text.onnx.bin", {200, {}, "application/octet-stream", {}, std::nullopt, true});
    PhotoEngine &engine = m_served.prepared();
    EnginesView view(engine);
    button(view, "download")->click();
    // The phase is already downloading right after the click, so it can't show how far the run has
    // come. The partial file does: it appears once the run has reached the text model, where the
    // server holds it.
    ASSERT_TRUE(test::waitForEngine(engine, [&] { return QFile::exists(m_served.dir() + QStringLiteral("/clip_text.onnx.part")); }));
    EXPECT_TRUE(grab(view, QStringLiteral("downloading")));
    button(view, "pause")->click();
    // Pausing, unlike starting, isn't finished when the click returns.
    ASSERT_TRUE(test::waitForEngine(engine, [&] { return engine.phase() == Phase::paused; }));
    EXPECT_TRUE(label(view, "pausedLine").startsWith(QStringLiteral("Paused: ")));
    EXPECT_TRUE(grab(view, QStringLiteral("paused")));
    ASSERT_EQ(view.status()->primaryButton(), button(view, "continue"));

    button(view, "continue")->click();
    EXPECT_EQ(engine.phase(), Phase::downloading);
    button(view, "pause"); // present again while downloading
    // Waits for counted bytes as well as the phase, so the second pause, and the cancel after it,
    // meet a download that holds something.
    ASSERT_TRUE(test::waitForEngine(engine, [&] { return engine.phase() == Phase::downloading && engine.have() > 0; }));
    button(view, "pause")->click();
    ASSERT_TRUE(test::waitForEngine(engine, [&] { return engine.phase() == Phase::paused; }));
    button(view, "cancel")->click();
    EXPECT_EQ(engine.phase(), Phase::removing);
    ASSERT_TRUE(test::waitForEngine(engine, [&] { return engine.phase() == Phase::absent; }));
    // Cancelling must also delete the partial file that the pauses had kept for continuing.
    EXPECT_TRUE(QDir(m_served.dir()).entryList(QDir::Files).isEmpty());
    EXPECT_NE(button(view, "download"), nullptr);
}

TEST_F(EnginesWindowTest, a_dropped_connection_counts_down_then_fails_with_the_network_problem)
{
    // The merges file answers 503 every time: two waits, then the run gives up.
    m_served.server().answer("/mvm-bpe_simple_vocab_16e6.txt.gz.bin", {503, "busy", "text/plain"});
    PhotoEngine &engine = m_served.prepared();
    // Set before the click that starts the run. The two short waits let the test see the countdown
    // and still reach the failure quickly.
    engine.loader().setWaits({3, 3}, std::chrono::milliseconds(150));
    EnginesView view(engine);
    button(view, "download")->click();
    // Caught between two attempts: the countdown text and the pause button exist only until the
    // waits are used up.
    ASSERT_TRUE(test::waitForEngine(engine, [&] { return engine.phase() == Phase::retrying; }));
    EXPECT_TRUE(label(view, "progressLine").startsWith(QStringLiteral("The connection dropped. Trying again in ")));
    EXPECT_NE(button(view, "pause"), nullptr);
    EXPECT_TRUE(grab(view, QStringLiteral("retrying")));
    ASSERT_TRUE(test::waitForEngine(engine, [&] { return engine.phase() == Phase::failed; }));
    EXPECT_EQ(engine.problem(), EngineProblem::network());
    EXPECT_EQ(label(view, "problem"), QStringLiteral("The download stopped. Check the internet connection and try again."));
    EXPECT_FALSE(label(view, "hint").isEmpty());
    // The pieces before the merges file are on disk: the bar, the sizes and "Cancel download".
    EXPECT_GT(engine.have(), 0);
    EXPECT_FALSE(label(view, "sizes").isEmpty());
    EXPECT_NE(button(view, "cancel"), nullptr);
    EXPECT_EQ(view.status()->primaryButton(), button(view, "retry"));
    EXPECT_TRUE(grab(view, QStringLiteral("failed-network")));
}

TEST_F(EnginesWindowTest, too_little_free_space_and_an_unpublished_engine_fail_with_their_messages)
{
    // Held in an optional so that the pretended 1000 free bytes can end in the middle of the test;
    // the second engine is then made without them.
    std::optional<Environment::Override> space(std::in_place, "MVM_FREE_BYTES", "1000");
    PhotoEngine &engine = m_served.prepared();
    EnginesView view(engine);
    button(view, "download")->click();
    ASSERT_TRUE(test::waitForEngine(engine, [&] { return engine.phase() == Phase::failed; }));
    space.reset();
    // Compares the kind alone, because a space problem also carries amounts that depend on the
    // download. The first half guards the access to an empty optional.
    ASSERT_TRUE(engine.problem() && engine.problem()->kind == EngineProblem::Kind::space);
    EXPECT_TRUE(label(view, "problem").startsWith(QStringLiteral("Not enough free space: the download needs about ")));
    // A lack of space has no hint under it, while the network failure does have one.
    EXPECT_TRUE(label(view, "hint").isEmpty());
    EXPECT_TRUE(grab(view, QStringLiteral("failed-space")));

    // Clearing the checksum of one piece is enough to make the whole engine count as unpublished,
    // even though the other pieces keep theirs.
    PhotoEngine &unpublished = m_served.prepared([](QList<EnginePiece> &pieces) { pieces[1].sha256.clear(); });
    EnginesView other(unpublished);
    // Said before any click, with nothing to press.
    EXPECT_EQ(unpublished.phase(), Phase::failed);
    EXPECT_EQ(button(other, "download"), nullptr);
    EXPECT_EQ(button(other, "retry"), nullptr);
    EXPECT_EQ(label(other, "problem"), QStringLiteral("Photo search by words can't be downloaded yet: no download service offers it."));
    EXPECT_TRUE(grab(other, QStringLiteral("failed-unpublished")));
}

TEST_F(EnginesWindowTest, an_engine_that_cannot_start_says_so_and_offers_removal)
{
    // QFile::copy doesn't create folders, so the target has to exist before the files are copied.
    QDir().mkpath(m_served.dir());
    for (const QString &name : QDir(test::ServedEngine::source()).entryList(QDir::Files))
        ASSERT_TRUE(QFile::copy(test::ServedEngine::source() + u'/' + name, m_served.dir() + u'/' + name));
    // A runtime library others may change is never loaded.
    QFile::setPermissions(m_served.dir() + QStringLiteral("/libonnxruntime.so"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::WriteOther);
    // Made after the files are in place, so the engine finds a complete installation and nothing
    // is downloaded in this test.
    PhotoEngine &engine = m_served.make();
    EnginesView view(engine);
    engine.prepare();
    // Waits for a problem and not for a phase, since it is the problem that selects the message
    // and the removal button.
    ASSERT_TRUE(test::waitForEngine(engine, [&] { return engine.problem().has_value(); }));
    EXPECT_EQ(label(view, "problem"),
              QStringLiteral("Photo search by words could not start on this computer. Remove it, then download it again."));
    EXPECT_FALSE(view.findChild<QLabel *>(QStringLiteral("badge"))->isVisibleTo(&view));
    EXPECT_NE(button(view, "remove"), nullptr);
    EXPECT_TRUE(grab(view, QStringLiteral("cantstart")));
}

TEST_F(EnginesWindowTest, the_shared_window_is_made_once_hidden_by_escape_and_shown_fresh)
{
    EnginesWindow &windows = EnginesWindow::shared();
    windows.show();
    EnginesFrame *window = windows.window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Engines and downloads"));
    EXPECT_EQ(window->width(), EnginesView::kWidth);
    EnginesView *first = window->view();
    // Opens the confirmation on the old view, so that its absence later proves the view was
    // replaced and not merely shown again.
    first->setConfirmRemove(true);
    const QPoint place = window->pos();

    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
    // Changed while the window is hidden: the title, the direction and the labels must all follow
    // at the next show.
    Settings::setValue(QStringLiteral("appLanguage"), QStringLiteral("ar"));
    windows.show();
    EXPECT_EQ(windows.window(), window) << "one window for the process";
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->pos(), place);
    // The old view may be gone by now, so its pointer is only compared and not used.
    EXPECT_NE(window->view(), first);
    EXPECT_FALSE(window->view()->confirmRemove()) << "a fresh view drops the open confirmation";
    EXPECT_EQ(window->windowTitle(), QStringLiteral("المحركات والتنزيلات"));
    EXPECT_EQ(window->view()->layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(label(*window->view(), "title"), QStringLiteral("المحركات والتنزيلات"));
    // The window object survives closing, which is why the pointer can still be used in the checks
    // below.
    window->close();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(windows.window(), window) << "closing only hides it";
}

} // namespace
