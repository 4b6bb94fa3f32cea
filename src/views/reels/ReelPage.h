#pragma once

#include <QCoro/QCoroTask>
#include <QImage>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <optional>

class Bookmarks;
class Hit;
class QAbstractButton;
class QHBoxLayout;
class QLabel;
class SearchModel;

// One result of the reels pager, as large as the pager: its picture box above a row with the
// title, the details line and the actions. A picture shows the best image the page has so far
// (the full picture decoded for the screen, else the thumbnail, else a spinner or a picture
// sign); the current page of a video plays it in place. A result found sensitive stays
// blurred under a label and its video never plays. On the current page a picture zooms and
// pans by the model's reels zoom and pan. Each page loads its own pictures while it exists.
class ReelPage final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReelPage)
public:
    static constexpr int kInfoHeight = 64;
    static constexpr int kLeast = 100;
    static constexpr int kLeastSide = 512;
    static constexpr double kDoubleClickZoom = 2.5;
    // The side of the action buttons' symbols.
    static constexpr int kSymbol = 16;
    static const QString kVeilLabel;
    static const QString kReadout;

    ReelPage(Hit *hit, Bookmarks &marks, SearchModel &model, QWidget *parent = nullptr);
    ~ReelPage() override;

    [[nodiscard]] Hit *hit() const;
    // The pager's current page: only it plays, zooms and pans.
    void setActive(bool active);
    [[nodiscard]] bool active() const { return m_active; }

    // What the page loaded.
    [[nodiscard]] const QImage &thumb() const { return m_thumb; }
    [[nodiscard]] const QImage &full() const { return m_full; }
    [[nodiscard]] const QImage &blurred() const { return m_blurred; }
    [[nodiscard]] bool failed() const { return m_failed; }
    [[nodiscard]] bool loadingFull() const { return m_loadingFull; }
    // The result is flagged sensitive (and nothing lifted the veil).
    [[nodiscard]] bool veiled() const;
    // The page's picture zooms and pans: it is the current page and no video.
    [[nodiscard]] bool zoomable() const;
    // The height of the picture box: the page less the info row, at least kLeast.
    [[nodiscard]] static int pictureHeight(int pageHeight);
    // The largest side, in pixels, the full picture is decoded to for a page of `size`
    // points on a screen of `ratio` pixels per point.
    [[nodiscard]] static int decodeSide(QSizeF size, qreal ratio);
    // The zoom readout for a zoom, "" at 1.
    [[nodiscard]] static QString readout(double zoom);
    // The details line: the site (or, for a picture of this machine, its folder) and the
    // result's details.
    [[nodiscard]] static QString line(const Hit &hit);
    // The picture file decoded for the screen, the longer side at most max(side, kLeastSide);
    // null when the file is no picture, or no plain file of a picture's size. Any thread.
    [[nodiscard]] static QImage picture(const QString &file, int side);

    // The widget that plays the video now (a web or a local player), none when none plays.
    [[nodiscard]] QWidget *playing() const { return m_video; }
    // The action buttons, by tooltip.
    [[nodiscard]] QAbstractButton *button(const QString &tip) const;
    [[nodiscard]] QList<QAbstractButton *> buttons() const { return m_buttons; }

    // Double-click on the picture box: whole picture when zoomed, else 2.5 times.
    void doubleClick();

signals:
    // A load step finished: the thumbnail arrived (or not), the full picture arrived (or not).
    void loaded();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;

private:
    static QCoro::Task<> load(QPointer<ReelPage> self, QPointer<Hit> hit, quint64 run);
    void refresh();
    void follow();
    void buildButtons();
    [[nodiscard]] QRect box() const;

    QPointer<Hit> m_hit;
    Bookmarks &m_marks;
    SearchModel &m_model;
    bool m_active = false;
    quint64 m_run = 0;
    bool m_loaded = false;

    QImage m_thumb;
    QImage m_full;
    QImage m_blurred;
    QImage m_backdrop;
    bool m_failed = false;
    bool m_loadingFull = false;
    bool m_revealed = false;
    std::optional<double> m_pinchFrom;
    double m_pinchMagnification = 1; // the pinch's magnification so far
    std::optional<QSizeF> m_dragFrom;
    QPointF m_dragStart;

    QWidget *m_video = nullptr;
    QWidget *m_info = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_line = nullptr;
    QHBoxLayout *m_buttonRow = nullptr;
    QList<QAbstractButton *> m_buttons;
};
