#pragma once

#include <QHash>
#include <QLabel>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <memory>

class Bookmarks;
class NoticeSpot;
class QAbstractButton;
class ReelPage;
class SearchModel;

// The reels pager: the shown results one at a time, each on a page as large as the window,
// paged vertically like a feed. It keeps no state of its own: which result is current and how
// far its picture is zoomed and panned live in the model, the pager draws them and moves them
// through the model's operations. Pages exist only for the current result and its two
// neighbours, so opening at the fortieth result makes no page before it.
class ReelsView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReelsView)
public:
    static constexpr double kZoomIn = 1.25;
    static constexpr double kZoomOut = 0.8;
    // A plain wheel move over the pager of at least this many points (a wheel notch is 120)
    // pages once; the rest of the same swipe is taken by the move.
    static constexpr int kWheelStep = 120;
    static constexpr int kWheelSettleMs = 350;

    ReelsView(SearchModel &model, Bookmarks &marks, QWidget *parent = nullptr);
    ~ReelsView() override;

    // The counter's text, "k of n", or "" when the current result isn't listed.
    [[nodiscard]] QString counter() const;
    [[nodiscard]] QLabel *counterLabel() const { return m_counter; }
    // The page of a result, none when it has no page now.
    [[nodiscard]] ReelPage *page(int id) const { return m_pages.value(id); }
    [[nodiscard]] QList<ReelPage *> pages() const { return m_pages.values(); }
    // The current page; none without one.
    [[nodiscard]] ReelPage *current() const;
    // A top bar button by its tooltip or its text.
    [[nodiscard]] QAbstractButton *button(const QString &tip) const;

    // A plain wheel move over the pager: pages once per swipe while the picture isn't zoomed.
    void wheelPaging(double delta);

    // The window's notice strip, laid over the pager under its top bar: the pager covers the
    // one under the window's bars, and what a page's action tells (the Trash, its Undo) must
    // be seen. The strip shows and hides itself; the pager places it.
    void setNotice(QWidget *notice);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void follow();
    void place();

    SearchModel &m_model;
    Bookmarks &m_marks;
    QHash<int, ReelPage *> m_pages;
    QWidget *m_bar;
    QLabel *m_counter;
    std::unique_ptr<NoticeSpot> m_notice;
    QList<QAbstractButton *> m_buttons;
    QVariantAnimation m_slide;
    double m_offset = 0; // where the pages stand from their rest, while a move eases
    double m_wheel = 0;
    qint64 m_wheelAt = 0;
};
