#include "views/look/PlainText.h"

#include "support/Grabs.h"
#include "views/look/ElidedLabel.h"

#include <QAction>
#include <QKeySequence>
#include <QTextDocument>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

namespace {
// What a help (tooltip) shows of `help`: Qt reads it as rich text when it looks like markup.
QString shownOf(const QString &help)
{
    if (!Qt::mightBeRichText(help))
        return help;
    QTextDocument document;
    document.setHtml(help);
    return document.toPlainText();
}
} // namespace

// Words from the web show in a help as they are, markup signs and all; other words are left
// untouched.
TEST(PlainText, AHelpShowsTheWordsAsTheyAre)
{
    const char *cases[] = {
        "Harbour at dawn",
        "<b>x</b>",
        "<img src=\"https://example.org/x.png\"> fox",
        "Fox &lt;3",
        "Red fox\npexels.com · 1200 × 800",
        "<b>Bold</b> title\nsecond line",
        "a < b and c > d",
    };
    for (const char *each : cases) {
        const QString text = QString::fromUtf8(each);
        EXPECT_EQ(shownOf(PlainText::help(text)), text) << each;
        if (!Qt::mightBeRichText(text)) {
            EXPECT_EQ(PlainText::help(text), text) << each;
        }
    }
}

// A squeezed label ends its words with an ellipsis and shows them whole, as they are, in its help.
TEST(PlainText, AnElidedLabelShowsItsWholeWordsInItsHelp)
{
    const QString words = QStringLiteral("<b>DejaVu</b> Sans Mono Condensed Oblique");
    QWidget window;
    auto *made = new ElidedLabel(words, &window);
    ElidedLabel &label = *made;
    window.show();
    EXPECT_EQ(label.textFormat(), Qt::PlainText);
    label.resize(label.sizeHint());
    EXPECT_FALSE(label.elided());
    EXPECT_EQ(label.text(), words);
    EXPECT_TRUE(label.toolTip().isEmpty());

    label.resize(label.sizeHint().width() / 2, label.sizeHint().height());
    EXPECT_TRUE(label.elided());
    EXPECT_TRUE(label.text().endsWith(QStringLiteral("…"))) << label.text().toStdString();
    EXPECT_TRUE(label.text().startsWith(QStringLiteral("<b>Deja"))) << label.text().toStdString();
    EXPECT_EQ(shownOf(label.toolTip()), words);
    EXPECT_LT(label.minimumSizeHint().width(), label.width());
}

// A menu item's title keeps every "&" of the user's or a site's words, and none of them marks a
// keyboard letter.
TEST(PlainText, AMenuItemShowsTheWordsAsTheyAre)
{
    const char *cases[] = {"R&B", "cats & dogs", "&", "&&", "AT&&T", "Tom & Jerry & Co", "no sign at all", ""};
    for (const char *each : cases) {
        const QString words = QString::fromUtf8(each);
        QAction item(PlainText::menuItem(words));
        EXPECT_EQ(test::menuShown(item.text()), words) << each;
        EXPECT_TRUE(QKeySequence::mnemonic(item.text()).isEmpty()) << each;
    }
}

// A window's title shows a file's name or a page's title as it is, "[*]" and all, whether or
// not the window counts as changed.
TEST(PlainText, AWindowTitleShowsTheWordsAsTheyAre)
{
    const char *cases[] = {"draft [*].png", "[*]", "[*][*]", "a[*]b[*][*][*]c", "[[*]]", "[*", "no mark at all"};
    for (const char *each : cases) {
        const QString words = QString::fromUtf8(each);
        for (const bool changed : {false, true}) {
            QWidget window;
            window.setWindowTitle(PlainText::windowTitle(words));
            window.setWindowModified(changed);
            window.winId();
            ASSERT_TRUE(window.windowHandle());
            EXPECT_EQ(window.windowHandle()->title(), words) << each << (changed ? " (changed)" : "");
        }
    }
}
