// The main window at the least width it can be given, in every mode, with and without the
// folders beside the results and with and without a result of this computer selected: every
// control of the top bar and of the filter row is whole and can be reached, and the action
// bar's words still tell its buttons apart.
#include "app/AppDelegate.h"

#include "app/MainTesting.h"
#include "local/IndexTesting.h"
#include "model/SharedModel.h"
#include "runtime/Hit.h"
#include "support/Grabs.h"
#include "support/Settle.h"
#include "views/bars/FilterRow.h"
#include "views/bars/PillTabs.h"
#include "views/bars/TopBar.h"
#include "views/grid/ActionBar.h"
#include "views/look/Chip.h"
#include "views/look/ElidedButton.h"
#include "views/look/Slot.h"
#include "views/window/MainWindow.h"

#include <QLayout>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTemporaryDir>
#include <QToolButton>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

enum class Shown { nothingSelected, localPicture, webResult };

struct Case {
    const char *mode;
    Shown shown;
};

// The widgets a row lays out, a place's views in the place's stead.
QList<QWidget *> controlsOf(const QLayout *row)
{
    QList<QWidget *> found;
    for (int i = 0; i < row->count(); ++i) {
        QWidget *each = row->itemAt(i)->widget();
        if (!each || each->isHidden())
            continue;
        if (const auto *slot = qobject_cast<const Slot *>(each))
            found << controlsOf(slot->box());
        else
            found << each;
    }
    return found;
}

// The width a row owes a control: its least when it may shrink, else what it asks for.
int owedWidth(const QWidget *control)
{
    if (control->minimumWidth() > 0)
        return control->minimumWidth();
    const QSizePolicy::Policy policy = control->sizePolicy().horizontalPolicy();
    if (policy == QSizePolicy::Ignored)
        return 0;
    if (policy & QSizePolicy::ShrinkFlag)
        return control->minimumSizeHint().width();
    return std::max(control->sizeHint().width(), control->minimumSizeHint().width());
}

QString nameOf(const QWidget *control)
{
    if (const auto *button = qobject_cast<const QAbstractButton *>(control); button && !button->text().isEmpty())
        return button->text();
    return QString::fromLatin1(control->metaObject()->className());
}

QRect placeIn(const QWidget *control, const QWidget *in)
{
    return {control->mapTo(in, QPoint(0, 0)), control->size()};
}

// The part of `control` the window shows, in its own coordinates: its rectangle as every widget
// it lies in cuts it (a strip's viewport, the row, the window).
QRect shownPart(const QWidget *control)
{
    const QWidget *window = control->window();
    const QPoint origin = control->mapTo(window, QPoint(0, 0));
    QRect part(origin, control->size());
    for (const QWidget *up = control->parentWidget(); up; up = up->parentWidget())
        part &= QRect(up->mapTo(window, QPoint(0, 0)), up->size());
    return part.translated(-origin);
}

// Whole: given what its row owes it, and inside `bar` and the window; in a strip that scrolls
// sideways, scrolling brings it whole into view.
void expectWhole(QWidget *control, const QWidget *bar)
{
    const std::string name = nameOf(control).toStdString();
    EXPECT_GE(control->width(), owedWidth(control)) << name;
    QWidget *window = control->window();
    QScrollArea *strip = nullptr;
    for (QWidget *up = control->parentWidget(); up && up != bar && !strip; up = up->parentWidget())
        strip = qobject_cast<QScrollArea *>(up);
    if (strip) {
        strip->ensureWidgetVisible(control, 0, 0);
        EXPECT_TRUE(strip->viewport()->rect().contains(placeIn(control, strip->viewport()))) << name << " can't be scrolled into view";
        EXPECT_TRUE(bar->rect().contains(placeIn(strip->viewport(), bar))) << name;
    } else {
        EXPECT_TRUE(bar->rect().contains(placeIn(control, bar))) << name << " at " << placeIn(control, bar).x() << " of "
                                                                 << bar->width();
    }
    EXPECT_TRUE(window->rect().contains(placeIn(bar, window))) << name;
}

// What a label keeps of its words: all of them, or the first ones before the ellipsis.
QString kept(const ElidedButton *button)
{
    const QString shown = button->shownText();
    return button->elided() ? shown.chopped(1) : shown;
}

class NarrowestMainTest : public test::SharedModelTest
{
protected:
    void SetUp() override
    {
        test::SharedModelTest::SetUp();
        ASSERT_TRUE(pictures.isValid());
        localFile = pictures.filePath(QStringLiteral("harbour.jpg"));
        ASSERT_TRUE(test::writeScene(localFile, 7));
        delegate = test::mainWithKeys(model);
        window = delegate->mainWindow();
    }

    void TearDown() override
    {
        model.setSelected(std::nullopt);
        delegate.reset();
        test::SharedModelTest::TearDown();
    }

    RawHit localHit() const
    {
        RawHit raw;
        raw.full = QUrl::fromLocalFile(localFile).toString(QUrl::FullyEncoded);
        raw.thumb = raw.full;
        raw.title = QStringLiteral("harbour.jpg");
        raw.rank = 1;
        return raw;
    }

    // A finished search of the mode's kind with a result of the web and, where the mode shows
    // pictures of this computer (the home feed's newest in Photos, and This Computer), one
    // of this computer; then the result the case selects.
    void show(const Case &c)
    {
        const QString mode = QString::fromLatin1(c.mode);
        model.setSelected(std::nullopt);
        model.setModeQuietly(mode);
        if (mode == u"fonts") {
            model.setMode(mode);
            return;
        }
        Query query = test::wordsQuery(QStringLiteral("harbour"));
        query.logos = mode == u"logos";
        query.videos = mode == u"videos";
        query.local = mode == u"local";
        const RawHit web = query.videos ? test::videoHit(QStringLiteral("harbour-tour"), 300)
                                        : test::pictureHit(QStringLiteral("harbour-at-dawn.jpg"), 6000, 4000, 9'500'000);
        test::showSearch(model, query, query.local ? QList<RawHit>{} : QList<RawHit>{web});
        if (mode == u"photos" || query.local) {
            model.add(QStringLiteral("local"), {localHit()});
            model.rebuild();
        }
        if (c.shown == Shown::localPicture)
            selectByKey(localHit().key());
        else if (c.shown == Shown::webResult)
            selectByKey(web.key());
    }

    void selectByKey(const QString &key)
    {
        Hit *hit = model.byKey(key);
        ASSERT_TRUE(hit);
        model.setSelected(hit->id());
    }

    // The window as narrow as it may be made, laid out. Its least width follows the top bar
    // once that has laid itself out, so it is asked twice.
    void narrowest()
    {
        for (int round = 0; round < 2; ++round) {
            window->resize(1, 1);
            ASSERT_TRUE(test::settle(*window));
        }
        EXPECT_EQ(window->width(), window->minimumWidth());
        EXPECT_GE(window->centralWidget()->width(), MainWindow::kMinWidth);
    }

    ActionBar *actionBar() const { return window->actionSlot()->findChild<ActionBar *>(); }

    QTemporaryDir pictures;
    QString localFile;
    std::unique_ptr<AppDelegate> delegate;
    MainWindow *window = nullptr;
};

} // namespace

TEST_F(NarrowestMainTest, EveryBarIsWholeAndTellsItsButtonsApart)
{
    const Case cases[] = {
        {"photos", Shown::nothingSelected}, {"photos", Shown::localPicture}, {"photos", Shown::webResult},
        {"logos", Shown::nothingSelected},  {"logos", Shown::webResult},     {"videos", Shown::nothingSelected},
        {"videos", Shown::webResult},       {"local", Shown::nothingSelected}, {"local", Shown::localPicture},
        {"fonts", Shown::nothingSelected},
    };
    const char *shownNames[] = {"nothing-selected", "local-picture", "web-result"};
    for (const Case &c : cases) {
        const QString name = QStringLiteral("%1-%2").arg(QString::fromLatin1(c.mode), QString::fromLatin1(shownNames[int(c.shown)]));
        SCOPED_TRACE(name.toStdString());
        show(c);
        narrowest();
        const bool local = QString::fromLatin1(c.mode) == u"local";
        const bool fonts = QString::fromLatin1(c.mode) == u"fonts";
        EXPECT_EQ(window->sidebarSlot()->isVisible(), local);
        EXPECT_TRUE(test::saveGrab(window->grab().toImage(), QStringLiteral("narrowest-%1.png").arg(name)));

        TopBar *top = window->topBar();
        const QList<QWidget *> topControls = controlsOf(top->layout());
        EXPECT_EQ(topControls.size(), 10);
        for (QWidget *control : topControls)
            expectWhole(control, top);
        const PillTabs *tabs = top->tabs();
        for (const char *tab : {"photos", "logos", "videos", "local", "fonts"})
            EXPECT_TRUE(tabs->rect().contains(tabs->tabRect(QString::fromLatin1(tab)))) << tab;

        FilterRow *row = window->filterRow();
        EXPECT_EQ(row->isVisible(), !fonts);
        if (row->isVisible()) {
            const QList<QWidget *> chips = controlsOf(row->strip()->widget()->layout()) + controlsOf(row->end()->layout());
            EXPECT_GE(chips.size(), 6);
            for (QWidget *control : chips)
                expectWhole(control, row);
        }

        ActionBar *bar = actionBar();
        const bool selected = c.shown == Shown::localPicture || c.shown == Shown::webResult;
        ASSERT_TRUE(bar);
        EXPECT_EQ(bar->isVisible(), selected);
        if (!selected)
            continue;
        QList<ElidedButton *> labelled;
        for (const QString &text : bar->texts())
            labelled << qobject_cast<ElidedButton *>(bar->button(text));
        EXPECT_EQ(labelled.size(), c.shown == Shown::localPicture ? 10 : (QString::fromLatin1(c.mode) == u"videos" ? 6 : 7));
        for (ElidedButton *button : labelled) {
            ASSERT_TRUE(button);
            const std::string text = button->text().toStdString();
            expectWhole(button, bar);
            // Shortened only after a whole word, and never to words another label begins with.
            const QString words = kept(button);
            EXPECT_FALSE(words.trimmed().isEmpty()) << text;
            EXPECT_TRUE(button->text().startsWith(words)) << text << " reads " << button->shownText().toStdString();
            if (button->elided()) {
                EXPECT_TRUE(button->text().at(words.size()) == u' ') << text << " reads " << button->shownText().toStdString();
                for (const ElidedButton *other : labelled) {
                    if (other == button)
                        continue;
                    EXPECT_FALSE(other->text().startsWith(words)) << text << " reads " << button->shownText().toStdString()
                                                                  << " as " << other->text().toStdString() << " begins";
                }
            }
        }
        expectWhole(bar->star(), bar);
    }
}

// The filter row at the least width, in every kind of search: its end, from Reels to the
// thumbnail size, is whole as the row first shows, the slider at its full length between both
// of its symbols; what the rest of the row can't show is reached by scrolling its strip, and
// the end stays whole beside it.
TEST_F(NarrowestMainTest, TheFilterRowsEndStaysWholeAndItsStartIsReachedByScrolling)
{
    const struct {
        const char *name;
        const char *mode;
        bool bookmarks;
        const char *sensitive;
    } cases[] = {
        {"photos", "photos", false, "hide"}, {"logos", "logos", false, "hide"},
        {"videos", "videos", false, "hide"}, {"local", "local", false, "hide"},
        // The widest end: "Sensitive: Blurred" beside the widest start, This Computer's.
        {"local-blurred", "local", false, "blur"}, {"bookmarks", "photos", true, "hide"},
    };
    const QString sensitive = model.sensitiveMode();
    const auto restore = qScopeGuard([this, &sensitive] { model.setSensitiveMode(sensitive); });
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        model.setSensitiveMode(QString::fromLatin1(c.sensitive));
        if (c.bookmarks) {
            model.setSelected(std::nullopt);
            model.setModeQuietly(QString::fromLatin1(c.mode));
            model.showBookmarks();
        } else {
            show({c.mode, Shown::nothingSelected});
        }
        narrowest();
        FilterRow *row = window->filterRow();
        ASSERT_TRUE(row->isVisible());
        EXPECT_EQ(row->kindChip()->isVisible(), c.bookmarks || QString::fromLatin1(c.mode) == u"local");
        QScrollBar *scroll = row->strip()->horizontalScrollBar();
        scroll->setValue(0);
        EXPECT_TRUE(test::saveGrab(window->grab().toImage(), QStringLiteral("narrowest-row-%1.png").arg(QString::fromLatin1(c.name))));

        QSlider *slider = row->scaleSlider();
        QList<QWidget *> end{row->reelsButton(), row->sensitiveChip()};
        end << controlsOf(row->duplicatesSlot()->box());
        // The slider with the small and the large picture beside it.
        end << slider->parentWidget()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
        ASSERT_EQ(end.size(), 6);
        const auto expectEndWhole = [&end](const std::string &where) {
            for (const QWidget *control : end) {
                EXPECT_TRUE(control->isVisible()) << nameOf(control).toStdString() << where;
                EXPECT_EQ(shownPart(control), control->rect()) << nameOf(control).toStdString() << where;
            }
        };
        expectEndWhole(" as the row first shows");
        EXPECT_GE(slider->width(), FilterRow::kSliderWidth);

        QList<QWidget *> start;
        for (QWidget *chip : {row->lengthChip(), row->sizeChip(), row->formatChip(), row->kindChip()}) {
            if (chip->isVisible())
                start << chip;
        }
        start << controlsOf(row->foundBySlot()->box()) << controlsOf(row->needsYouSlot()->box());
        EXPECT_GE(start.size(), 2);
        for (QWidget *control : start) {
            const std::string name = nameOf(control).toStdString();
            row->strip()->ensureWidgetVisible(control, 0, 0);
            EXPECT_EQ(shownPart(control), control->rect()) << name << " can't be scrolled into view";
            expectEndWhole(" beside " + name);
        }
        scroll->setValue(0);
    }
}
