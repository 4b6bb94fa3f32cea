#pragma once

#include <QPointF>
#include <QWebEngineView>

#include <chrono>

class BrowserPage;
class QMenu;
class QTimer;

// The view of one browser tab. Its context menu over a picture starts with "Search Image
// with Mirvo Media", which searches the picture under the pointer. A load that makes no
// progress for a minute is stopped, as a site that took too long.
class BrowserWebView final : public QWebEngineView
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BrowserWebView)
public:
    static constexpr const char *kMenuTitle = "Search Image with Mirvo Media";
    static constexpr const char *kMenuSymbol = "photo-badge-magnifyingglass";

    // How long a load may go without progress; tests shorten it.
    static std::chrono::milliseconds loadLimit;

    explicit BrowserWebView(QWebEngineProfile *profile, QWidget *parent = nullptr);

    [[nodiscard]] BrowserPage *browserPage() const { return m_page; }

    // Where the last context menu over a picture was opened, in page coordinates.
    [[nodiscard]] QPointF menuPoint() const { return m_menuPoint; }
    void setMenuPoint(QPointF point) { m_menuPoint = point; }

    // The page point under a point of the view at the page's zoom (each scale at least 0.1).
    [[nodiscard]] static QPointF pagePoint(QPointF viewPoint, qreal zoom, qreal magnification = 1.0);

    // Adds the picture search to the top of a context menu when the menu is one over a
    // picture, remembering where it was opened; true when it did.
    bool dressMenu(QMenu *menu, QPointF viewPoint);

public Q_SLOTS:
    // Searches the picture at menuPoint().
    void searchImageAtPoint();
    // Searches the page's main picture.
    void searchPagePicture();
    // Fetches the picture at the address for this page and searches it.
    void searchPicture(const QString &address);

Q_SIGNALS:
    // A context menu is about to show.
    void menuShown(QMenu *menu);

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void tooLong();

    BrowserPage *m_page;
    QTimer *m_idle;
    QPointF m_menuPoint;
};
