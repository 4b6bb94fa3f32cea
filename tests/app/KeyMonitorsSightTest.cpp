// The results' keys and the Edit menu's commands act on results only while the grid is what the
// main window shows and the keyboard is in the window itself: over the fonts page, in a popup of
// the window or in a text field, the key is what the thing the user sees does with it.
#include "app/AppDelegate.h"
#include "app/KeyMonitors.h"
#include "app/MainTesting.h"
#include "fetch/FileOps.h"
#include "fetch/FilePanels.h"
#include "fetch/TestPictures.h"
#include "fonts/FontTesting.h"
#include "model/SearchModel.h"
#include "runtime/Hit.h"
#include "runtime/Settings.h"
#include "support/WaitFor.h"
#include "views/bars/NoticeBar.h"
#include "views/bars/SearchField.h"
#include "views/bars/TopBar.h"
#include "views/bars/UploadPanel.h"
#include "views/fonts/FontCard.h"
#include "views/fonts/FontGrid.h"
#include "views/fonts/FontPreview.h"
#include "views/fonts/FontsView.h"
#include "views/look/MainUI.h"
#include "views/look/QuickLookGallery.h"
#include "views/look/QuickLookWindow.h"
#include "views/look/Slot.h"
#include "views/window/MainWindow.h"
#include "views/window/MainWindowTesting.h"
#include "support/Activation.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

constexpr Qt::KeyboardModifiers kCommand = Qt::ControlModifier;
// What the clipboard holds before each key: a picture, and a mark of ours that any copy replaces.
const QString kMark = QStringLiteral("application/x-mirvo-test-mark");

// Where the keyboard is when the key comes.
enum class Where { fonts, panel, field, fieldOnePick, grid };

// What the key did.
enum class Did {
    nothing,    // nothing of the results changed, nothing asked, copied, previewed or searched
    trashAsked, // the Trash asked about the picked files
    quickLook,  // the selected picture's preview opened
    pickedAll,
    picksGone,
    copied,     // the selected result went to the clipboard
    searched,   // the clipboard's picture was searched
    panelClosed,
    fieldText,  // the field edited its own text (see `text`)
};

struct Case {
    Where where;
    int key;
    Qt::KeyboardModifiers modifiers;
    Did did;
    const char *text = nullptr; // Did::fieldText: the field's text after, or what it copied or selected
};

const char *name(Where where)
{
    switch (where) {
    case Where::fonts:
        return "fonts page";
    case Where::panel:
        return "picture panel";
    case Where::field:
        return "search field";
    case Where::fieldOnePick:
        return "search field, one result picked";
    case Where::grid:
        return "grid";
    }
    return "";
}

class KeyMonitorsSight : public ::testing::Test
{
protected:
    void SetUp() override
    {
        test::installTestFonts();
        ASSERT_TRUE(folder.isValid());
        // As a new process has them: no viewer over the grid, nothing being prepared, and a
        // Trash that asks, whatever an earlier test of this process left.
        model.setViewing(nullptr);
        model.setPreparing(std::nullopt);
        Settings::remove(QString::fromLatin1(FileOps::kTrashNoAsk));
        delegate = test::mainWithKeys(model);
        panels = FilePanels::current();
        // A trash the keys ran asks here and is told no, so the files stay whatever happens.
        FilePanels::current().confirmTrash = [this](const QString &message, const QString &) {
            asked << message;
            return std::optional<FilePanels::Confirmed>();
        };
        local = test::localPictures(QDir(folder.path()), QStringLiteral("fox"), 3);
        for (const RawHit &raw : std::as_const(local))
            files << QUrl(raw.full).toLocalFile();
    }

    void TearDown() override
    {
        closePanel();
        hidePreview();
        FilePanels::current() = panels;
        model.setMode(QStringLiteral("photos"));
    }

    MainWindow *window() const { return delegate->mainWindow(); }
    QLineEdit *field() const { return window()->topBar()->field()->edit(); }
    FontsView *fontsPage() const { return window()->fontsSlot()->findChild<FontsView *>(); }

    void closePanel()
    {
        if (UploadPanel *panel = window()->topBar()->uploadPanel())
            panel->close();
        test::waitFor([this] { return window()->topBar()->uploadPanel() == nullptr; });
    }

    static void hidePreview()
    {
        if (QuickLookGallery::shared().isVisible())
            QuickLookGallery::shared().panel()->hide();
    }

    // The local pictures shown in the grid, two of them picked (picking, the selection bar shown;
    // one alone for Where::fieldOnePick) and the third selected as after a click on it, the
    // clipboard holding a picture and our mark; then the keyboard put `where`.
    void arrange(Where where)
    {
        closePanel();
        hidePreview();
        if (model.mode() != u"photos") {
            model.setMode(QStringLiteral("photos"));
            ASSERT_TRUE(test::waitFor([this] { return !window()->showsFonts(); }));
        }
        model.showBookmarks();
        model.add(QStringLiteral("local"), local);
        model.rebuild();
        pictures.clear();
        for (Hit *hit : model.flat())
            pictures << hit;
        ASSERT_EQ(pictures.size(), 3);
        if (where == Where::fieldOnePick)
            model.setPicked({pictures[0]->id()});
        else
            model.setPicked({pictures[0]->id(), pictures[1]->id()});
        ASSERT_EQ(model.picking(), where != Where::fieldOnePick);
        model.setSelected(pictures[2]->id());
        picksBefore = model.picked();
        asked.clear();
        auto *data = new QMimeData;
        data->setData(QStringLiteral("image/png"), test::encoded(test::textured(64, 48), "png"));
        data->setData(kMark, "mark");
        QApplication::clipboard()->setMimeData(data);
        if (QApplication::activeWindow() != window()) {
            ASSERT_TRUE(test::activate(window()));
        }
        if (QWidget *focus = QApplication::focusWidget())
            focus->clearFocus();
        ASSERT_TRUE(window()->showsResults());

        switch (where) {
        case Where::fonts: {
            model.setMode(QStringLiteral("fonts"));
            ASSERT_TRUE(test::waitFor([this] { return window()->showsFonts() && fontsPage() && fontsPage()->isVisible(); }));
            // A click on an empty spot of the page, below its cards.
            FontsView *page = fontsPage();
            QTest::mouseClick(page, Qt::LeftButton, {}, QPoint(page->width() - 4, page->height() - 4));
            break;
        }
        case Where::panel: {
            QTest::mouseClick(window()->topBar()->field()->cameraButton(), Qt::LeftButton);
            UploadPanel *panel = window()->topBar()->uploadPanel();
            ASSERT_NE(panel, nullptr);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
            ASSERT_TRUE(test::waitFor([panel] { return QApplication::focusWidget() == panel->searchButton(); }));
            break;
        }
        case Where::field:
        case Where::fieldOnePick:
            field()->setFocus();
            ASSERT_TRUE(test::waitFor([this] { return field()->hasFocus(); }));
            field()->setText(QStringLiteral("harbour"));
            field()->setSelection(3, 4);
            break;
        case Where::grid:
            break;
        }
        queryBefore = model.query().b64;
    }

    bool marked() const
    {
        const QMimeData *data = QApplication::clipboard()->mimeData();
        return data && data->hasFormat(kMark);
    }

    // What no key of a hidden thing may have done.
    void expectResultsUntouched(Did did, const std::string &when)
    {
        if (did != Did::pickedAll && did != Did::picksGone && did != Did::searched) {
            EXPECT_EQ(model.picked(), picksBefore) << when;
        }
        if (did != Did::trashAsked) {
            EXPECT_TRUE(asked.isEmpty()) << when << ": the Trash asked " << asked.join(" / ").toStdString();
        }
        for (const QString &file : std::as_const(files)) {
            EXPECT_TRUE(QFileInfo::exists(file)) << when;
        }
        if (did != Did::quickLook) {
            EXPECT_FALSE(QuickLookGallery::shared().isVisible()) << when;
        }
        if (did != Did::copied) {
            EXPECT_FALSE(model.preparing().has_value()) << when;
            if (did != Did::fieldText) {
                EXPECT_TRUE(marked()) << when << ": the clipboard changed";
            }
        }
        if (did != Did::searched) {
            EXPECT_EQ(model.query().b64, queryBefore) << when << ": a search started";
        }
    }

    void check(const Case &each)
    {
        const std::string when = std::string(name(each.where)) + ", " + QKeySequence(each.modifiers | Qt::Key(each.key)).toString().toStdString();
        arrange(each.where);
        if (::testing::Test::HasFatalFailure())
            return;
        QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key(each.key), each.modifiers);
        switch (each.did) {
        case Did::nothing:
            break;
        case Did::trashAsked:
            EXPECT_EQ(asked.size(), 1) << when;
            break;
        case Did::quickLook:
            EXPECT_TRUE(test::waitFor([] { return QuickLookGallery::shared().isVisible(); })) << when;
            break;
        case Did::pickedAll:
            EXPECT_EQ(model.picked().size(), pictures.size()) << when;
            break;
        case Did::picksGone:
            EXPECT_TRUE(model.picked().isEmpty()) << when;
            EXPECT_FALSE(model.picking()) << when;
            if (each.text) {
                EXPECT_EQ(field()->text(), QString::fromUtf8(each.text)) << when;
            }
            break;
        case Did::copied:
            EXPECT_TRUE(test::waitFor([this] { return !marked() && !model.preparing(); })) << when;
            break;
        case Did::searched:
            EXPECT_TRUE(test::waitFor([this] { return !model.query().b64.isEmpty(); })) << when;
            break;
        case Did::panelClosed:
            EXPECT_TRUE(test::waitFor([this] { return window()->topBar()->uploadPanel() == nullptr; })) << when;
            EXPECT_FALSE(window()->ui().showUpload()) << when;
            break;
        case Did::fieldText: {
            const QString text = QString::fromUtf8(each.text);
            if (each.modifiers == kCommand && each.key == Qt::Key_C)
                EXPECT_EQ(QApplication::clipboard()->text(), text) << when;
            else if (each.modifiers == kCommand && each.key == Qt::Key_A)
                EXPECT_EQ(field()->selectedText(), text) << when;
            else
                EXPECT_EQ(field()->text(), text) << when;
            break;
        }
        }
        expectResultsUntouched(each.did, when);
    }

    SearchModel &model = SearchModel::shared();
    std::unique_ptr<AppDelegate> delegate;
    FilePanels panels;
    QTemporaryDir folder;
    QList<RawHit> local;
    QStringList files;
    QList<Hit *> pictures;
    QSet<int> picksBefore;
    QString queryBefore;
    QStringList asked;
};

} // namespace

TEST_F(KeyMonitorsSight, EachKeyDoesWhatTheThingTheUserSeesDoes)
{
    const Case cases[] = {
        // The fonts page over the grid: nothing of the results behind it is touched.
        {Where::fonts, Qt::Key_Delete, Qt::NoModifier, Did::nothing},
        {Where::fonts, Qt::Key_Backspace, kCommand, Did::nothing},
        {Where::fonts, Qt::Key_Space, Qt::NoModifier, Did::nothing},
        {Where::fonts, Qt::Key_A, kCommand, Did::nothing},
        {Where::fonts, Qt::Key_C, kCommand, Did::nothing},
        {Where::fonts, Qt::Key_Escape, Qt::NoModifier, Did::nothing},
        {Where::fonts, Qt::Key_V, kCommand, Did::nothing},
        // The picture panel, a popup of the main window, its button focused: the keys are its.
        {Where::panel, Qt::Key_Delete, Qt::NoModifier, Did::nothing},
        {Where::panel, Qt::Key_A, kCommand, Did::nothing},
        {Where::panel, Qt::Key_C, kCommand, Did::nothing},
        {Where::panel, Qt::Key_Escape, Qt::NoModifier, Did::panelClosed},
        // Space presses the focused "Search with It", which searches the clipboard's picture.
        {Where::panel, Qt::Key_Space, Qt::NoModifier, Did::searched},
        // A text field: the keys edit it (its selection is "bour" of "harbour").
        {Where::field, Qt::Key_Delete, Qt::NoModifier, Did::fieldText, "har"},
        {Where::field, Qt::Key_Space, Qt::NoModifier, Did::fieldText, "har "},
        {Where::field, Qt::Key_A, kCommand, Did::fieldText, "harbour"},
        {Where::field, Qt::Key_C, kCommand, Did::fieldText, "bour"},
        // Escape is the selection bar's "Done" while picking, the field's words untouched; with
        // no picking under way the field keeps the key.
        {Where::field, Qt::Key_Escape, Qt::NoModifier, Did::picksGone, "harbour"},
        {Where::fieldOnePick, Qt::Key_Escape, Qt::NoModifier, Did::nothing},
        {Where::fieldOnePick, Qt::Key_Delete, Qt::NoModifier, Did::fieldText, "har"},
        // A picture on the clipboard is searched even from the field.
        {Where::field, Qt::Key_V, kCommand, Did::searched},
        // The grid showing, the keyboard in the window: the results' keys.
        {Where::grid, Qt::Key_Delete, Qt::NoModifier, Did::trashAsked},
        {Where::grid, Qt::Key_Space, Qt::NoModifier, Did::quickLook},
        {Where::grid, Qt::Key_A, kCommand, Did::pickedAll},
        {Where::grid, Qt::Key_C, kCommand, Did::copied},
        {Where::grid, Qt::Key_Escape, Qt::NoModifier, Did::picksGone},
        {Where::grid, Qt::Key_V, kCommand, Did::searched},
    };
    for (const Case &each : cases)
        check(each);
}

// The fonts page's preview copies its own selected words, by the key and by the Edit menu, and
// a preview with nothing selected leaves the clipboard and the hidden results alone.
TEST_F(KeyMonitorsSight, CopyOverTheFontsPageTakesThePreviewsSelectedWords)
{
    QAction *copy = delegate->menuBar()->findChild<QAction *>(QStringLiteral("copy"));
    ASSERT_NE(copy, nullptr);
    for (const bool byMenu : {false, true}) {
        const std::string when = byMenu ? "Edit > Copy" : "Ctrl+C";
        arrange(Where::fonts);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(test::waitFor([this] { return !fontsPage()->grid()->builtCards().isEmpty(); })) << when;
        FontPreview *preview = fontsPage()->grid()->builtCards().first()->preview();
        ASSERT_NE(preview, nullptr);
        // A click in the preview gives it the focus and lets go of any selection it had.
        QTest::mouseClick(preview->viewport(), Qt::LeftButton, {}, QPoint(2, 2));
        ASSERT_TRUE(test::waitFor([preview] { return preview->hasFocus(); })) << when;

        // Nothing selected: nothing copied, and not the selected result behind the page.
        byMenu ? copy->trigger() : QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key_C, kCommand);
        expectResultsUntouched(Did::nothing, when + " with nothing selected");

        preview->selectAll();
        byMenu ? copy->trigger() : QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key_C, kCommand);
        EXPECT_FALSE(marked()) << when;
        // The words as the user typed them, which the shown lines begin with.
        const QString copied = QApplication::clipboard()->text();
        EXPECT_FALSE(copied.isEmpty()) << when;
        EXPECT_TRUE(copied.startsWith(preview->text().left(4))) << when << ": " << copied.toStdString();
        EXPECT_FALSE(model.preparing().has_value()) << when;
    }
}

// Words selected in the notice are what Copy copies, not the result selected in the grid.
TEST_F(KeyMonitorsSight, CopyTakesTheNoticesSelectedWordsBeforeTheSelectedResult)
{
    arrange(Where::grid);
    ASSERT_FALSE(HasFatalFailure());
    model.setNotice(QStringLiteral("Moved 2 pictures to the Trash."));
    QLabel *line = window()->noticeBar()->label();
    ASSERT_TRUE(test::waitFor([line] { return line->isVisible() && line->text().startsWith(u"Moved"); }));
    QTest::mouseClick(line, Qt::LeftButton, {}, QPoint(2, 2));
    ASSERT_TRUE(test::waitFor([line] { return line->hasFocus(); }));
    line->setSelection(0, 5);
    ASSERT_EQ(line->selectedText(), QStringLiteral("Moved"));

    QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key_C, kCommand);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Moved"));
    EXPECT_FALSE(model.preparing().has_value()) << "the selected result was copied";
}

// The reels and the viewers lie over the grid: Copy with nothing of theirs selected copies no
// result of the grid behind them.
TEST_F(KeyMonitorsSight, CopyUnderTheReelsOrAViewerLeavesTheGridsSelectedResultAlone)
{
    for (const bool reels : {true, false}) {
        const std::string when = reels ? "reels" : "picture viewer";
        arrange(Where::grid);
        ASSERT_FALSE(HasFatalFailure());
        if (reels)
            model.openReels(pictures[0]);
        else
            model.view(pictures[0]);
        ASSERT_TRUE(test::waitFor([&] { return reels ? model.reelsOpen() : model.viewing() == pictures[0]; })) << when;
        if (QWidget *focus = QApplication::focusWidget())
            focus->clearFocus();
        QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key_C, kCommand);
        expectResultsUntouched(Did::nothing, when);
        if (reels)
            model.closeReels();
        else
            model.setViewing(nullptr);
    }
}
