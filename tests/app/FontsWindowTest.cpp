// The Fonts tab of the launched application: the page fills the window below the top bar,
// lists this machine's fonts and the catalogue's, and the words typed into the main search
// field narrow its cards as they are typed.
#include "app/AppDelegate.h"
#include "app/MainTesting.h"
#include "fonts/FontTesting.h"
#include "runtime/Settings.h"
#include "support/Grabs.h"
#include "views/fonts/FontCard.h"
#include "views/fonts/FontPreview.h"
#include "views/fonts/FontGrid.h"
#include "views/fonts/FontsView.h"
#include "views/window/MainWindow.h"
#include "views/bars/SearchField.h"
#include "views/look/Slot.h"
#include "views/bars/TopBar.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace {

TEST(FontsWindow, theFontsTabShowsThePageAndTheSearchFieldNarrowsIt)
{
    test::installTestFonts();
    // The preview's own words and size, as in a new process, whatever an earlier test of this
    // process stored or left in the shared library.
    Settings::remove(QStringLiteral("fontSample"));
    Settings::remove(QStringLiteral("fontSize"));
    FontLibrary::shared().setSample(QString());
    FontLibrary::shared().setSize(FontLibrary::kDefaultSize);
    SearchModel &model = SearchModel::shared();
    std::unique_ptr<AppDelegate> delegate = test::mainWithKeys(model);
    MainWindow *window = delegate->mainWindow();
    auto *page = window->fontsSlot()->findChild<FontsView *>();
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->isVisible());

    model.setMode(QStringLiteral("fonts"));
    ASSERT_TRUE(window->showsFonts());
    EXPECT_TRUE(page->isVisible());
    FontLibrary &lib = FontLibrary::shared();
    ASSERT_TRUE(test::until([&] { return !lib.loadingGoogle() && !lib.faces().isEmpty(); }));
    const auto googleCount = std::count_if(lib.faces().begin(), lib.faces().end(), [](const FontLibrary::Face &face) {
        return face.source == u"google";
    });
    EXPECT_EQ(googleCount, 7);
    EXPECT_FALSE(page->grid()->builtCards().isEmpty());

    QLineEdit *field = window->topBar()->field()->edit();
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("dejavu s"));
    EXPECT_EQ(model.text(), QStringLiteral("dejavu s"));
    const QList<FontCard *> cards = page->grid()->builtCards();
    ASSERT_FALSE(cards.isEmpty());
    for (FontCard *card : cards)
        EXPECT_TRUE(card->face().family.startsWith(QStringLiteral("DejaVu S"))) << card->face().family.toStdString();
    ASSERT_TRUE(test::until([&] {
        const QList<FontCard *> shown = page->grid()->builtCards();
        return std::none_of(shown.begin(), shown.end(), [](FontCard *card) { return card->waiting(); });
    }));
    const QImage image = window->grab().toImage();
    EXPECT_TRUE(test::saveGrab(image, QStringLiteral("fonts-window.png")));
    for (FontCard *card : page->grid()->builtCards()) {
        const QWidget *preview = card->preview();
        EXPECT_TRUE(test::lightOnDark(image, QRect(preview->mapTo(window, QPoint(0, 0)), preview->size())));
    }

    // Clearing the field brings every family back.
    field->clear();
    model.setText(QString());
    EXPECT_EQ(page->grid()->faces().size(), lib.faces().size());
    model.setMode(QStringLiteral("photos"));
    EXPECT_FALSE(window->showsFonts());
}

} // namespace
