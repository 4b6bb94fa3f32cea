#include "views/look/LinesLabel.h"

#include "views/look/Brand.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

const QString kLong = QStringLiteral(
    "Fishing boats in the harbour at dawn with the old lighthouse behind them, gulls over the water and the"
    " first ferry of the day leaving for the islands across the bay, photographed from the pier in early spring");

// The words a laid-out text shows, without the ellipsis, one blank between each.
QString wordsOf(const QStringList &lines)
{
    QString joined = lines.join(u' ');
    if (joined.endsWith(u'…'))
        joined.chop(1);
    return joined.simplified();
}

} // namespace

// A text is broken into lines of the width, no more than the label's lines, and the last line
// ends with an ellipsis exactly when some of the text is left out.
TEST(LinesLabel, TheTextTakesAtMostItsLinesAndAnEllipsisEndsWhatIsCut)
{
    const QFont font = Brand::font(15, QFont::DemiBold);
    const QFontMetrics metrics(font);
    const int width = 360;
    const QString word = QStringLiteral("Harbour");
    const QString unbroken = QString(u'x').repeated(200);
    const QString twoFull = [&] {
        // Words that fill a little more than one line: two lines, nothing left out.
        QString text = word;
        while (metrics.horizontalAdvance(text) < width * 3 / 2)
            text += u' ' + word;
        return text;
    }();
    const struct {
        const char *name;
        QString text;
        int lines;
        qsizetype count;
        bool elided;
    } cases[] = {
        {"a short title", QStringLiteral("Red fox"), 2, 1, false},
        {"a title of two lines", twoFull, 2, 2, false},
        {"a long title", kLong, 2, 2, true},
        {"a long title on one line", kLong, 1, 1, true},
        {"a long title on three lines", kLong, 3, 3, true},
        {"one long word is broken anywhere", unbroken, 2, 2, true},
        {"line breaks count as blanks", QStringLiteral("Red\nfox"), 2, 1, false},
        {"nothing", QString(), 2, 0, false},
    };
    for (const auto &each : cases) {
        const LinesLabel::Laid laid = LinesLabel::laidOut(each.text, font, width, each.lines);
        EXPECT_EQ(laid.lines.size(), each.count) << each.name;
        EXPECT_EQ(laid.elided, each.elided) << each.name;
        for (const QString &line : laid.lines)
            EXPECT_LE(metrics.horizontalAdvance(line), width) << each.name << ": " << line.toStdString();
        if (laid.lines.isEmpty())
            continue;
        EXPECT_EQ(laid.lines.last().endsWith(u'…'), each.elided) << each.name;
        // What is shown is the text's beginning, cut nowhere but at the end.
        const QString shown = wordsOf(laid.lines);
        const QString words = each.text.simplified();
        if (each.text == unbroken) {
            EXPECT_TRUE(unbroken.startsWith(laid.lines.join(QString()).chopped(1))) << each.name;
        } else {
            EXPECT_TRUE(words.startsWith(shown)) << each.name << ": " << shown.toStdString();
        }
        if (!each.elided) {
            EXPECT_EQ(shown, words) << each.name;
        }
    }
}

// In a column the label's height follows its width and stays within its lines; the lines it
// shows fit that height; a cut title is whole in the help, and it comes back whole when the
// label is given room.
TEST(LinesLabel, InAColumnItTakesNoMoreThanItsLinesAndKeepsTheWholeTextAsItsHelp)
{
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    auto *label = new LinesLabel(2, &window);
    label->setFont(Brand::font(15, QFont::DemiBold));
    label->setAlignment(Qt::AlignCenter);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *below = new QWidget(&window);
    below->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    column->addWidget(below, 1);
    column->addWidget(label);
    label->setFullText(kLong + u' ' + kLong + u' ' + kLong);
    window.resize(420, 500);
    window.show();
    column->activate();

    const int line = label->fontMetrics().lineSpacing();
    EXPECT_LE(label->height(), 2 * line + 4);
    EXPECT_GE(label->height(), 2 * line);
    EXPECT_EQ(label->text().count(u'\n'), 1);
    EXPECT_TRUE(label->text().endsWith(u'…'));
    EXPECT_TRUE(label->elided());
    EXPECT_EQ(label->toolTip(), label->fullText());
    // What the label draws of its lines needs no more than it was given.
    EXPECT_LE(label->QLabel::sizeHint().height(), label->height());
    EXPECT_LE(label->QLabel::sizeHint().width(), label->width() + 1);
    // It never holds the window wide.
    EXPECT_LT(label->minimumSizeHint().width(), 40);

    label->setFullText(QStringLiteral("Red fox"));
    column->activate();
    EXPECT_EQ(label->text(), QStringLiteral("Red fox"));
    EXPECT_FALSE(label->elided());
    EXPECT_TRUE(label->toolTip().isEmpty());
    EXPECT_LE(label->height(), line + 4);

    label->setFullText(kLong);
    window.resize(4000, 500);
    column->activate();
    EXPECT_EQ(label->text(), kLong);
    EXPECT_FALSE(label->elided());
}

namespace {

// Right-clicks the label and chooses the item named `name` in the menu it opens.
void chooseInMenu(QWidget *label, const QString &name)
{
    bool chosen = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction *action : menu->actions()) {
            if (action->text().remove(u'&').section(u'\t', 0, 0) == name && action->isEnabled()) {
                action->trigger();
                chosen = true;
            }
        }
        menu->close();
    });
    poll.start();
    const QPoint at = label->rect().center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, label->mapToGlobal(at));
    QApplication::sendEvent(label, &event);
    EXPECT_TRUE(chosen) << "no item " << name.toStdString();
}

} // namespace

// The lines are the title broken and cut for the room; what a selection copies is the title's
// own text, by the label's menu and by Ctrl+C alike: a break between lines is the blank it
// took (none inside a word broken anywhere), the ellipsis stands for all that it leaves out,
// and a selection of all that shows is the whole title as it was given.
TEST(LinesLabel, ASelectionCopiesTheTitlesOwnTextNotTheLinesAsShown)
{
    const QString given = kLong + QStringLiteral("\n  and again: ") + kLong;
    const QString words = given.simplified();
    const QString unbroken = QString(u'x').repeated(80) + QString(u'y').repeated(80) + QStringLiteral(" end");
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    auto *label = new LinesLabel(2, &window);
    label->setFont(Brand::font(15, QFont::DemiBold));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(label);
    column->addStretch(1);
    window.resize(420, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    label->setFullText(given);
    column->activate();
    const QStringList lines = label->text().split(u'\n');
    ASSERT_EQ(lines.size(), 2);
    ASSERT_TRUE(lines[1].endsWith(u'…'));
    const qsizetype second = lines[0].size() + 1;
    const qsizetype ellipsis = second + lines[1].size() - 1;
    ASSERT_EQ(words[lines[0].size()], u' ');

    const struct {
        const char *name;
        qsizetype from;
        qsizetype to;
        QString copied;
    } cases[] = {
        {"all that shows", 0, ellipsis + 1, given},
        {"the first word", 0, 7, QStringLiteral("Fishing")},
        {"across the break", second - 5, second + 4, words.mid(second - 5, 9)},
        {"the second line", second, ellipsis + 1, words.mid(second)},
        {"the ellipsis", ellipsis, ellipsis + 1, words.mid(ellipsis)},
        {"up to the ellipsis", second, ellipsis, words.mid(second, ellipsis - second)},
    };
    for (const auto &each : cases) {
        for (const bool menu : {true, false}) {
            const std::string when = std::string(each.name) + (menu ? " (menu)" : " (Ctrl+C)");
            QApplication::clipboard()->setText(QStringLiteral("before"));
            label->setSelection(int(each.from), int(each.to - each.from));
            ASSERT_TRUE(label->hasSelectedText()) << when;
            if (menu) {
                chooseInMenu(label, QStringLiteral("Copy"));
            } else {
                label->setFocus();
                QTest::keyClick(label, Qt::Key_C, Qt::ControlModifier);
            }
            EXPECT_EQ(QApplication::clipboard()->text(), each.copied) << when;
        }
    }

    // A word longer than a line breaks without a blank, and a break inside it adds none.
    label->setFullText(unbroken);
    column->activate();
    const qsizetype cut = label->text().indexOf(u'\n');
    ASSERT_GT(cut, 0);
    label->setSelection(int(cut - 3), 7);
    chooseInMenu(label, QStringLiteral("Copy"));
    EXPECT_EQ(QApplication::clipboard()->text(), unbroken.mid(cut - 3, 6));

    // Select All in its menu, then Copy: the whole title.
    label->setFullText(given);
    column->activate();
    label->setSelection(0, 0);
    chooseInMenu(label, QStringLiteral("Select All"));
    chooseInMenu(label, QStringLiteral("Copy"));
    EXPECT_EQ(QApplication::clipboard()->text(), given);
}
