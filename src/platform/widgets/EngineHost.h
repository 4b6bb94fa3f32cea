#pragma once

#include "platform/PageHost.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

class QWebEngineView;

// The one off-screen window that carries every engine's hidden page, each in its own view,
// all stacked at 1366 × 900. It is never shown to the user and never takes focus. A page that
// rests has its view hidden: it draws nothing and may give up its content process.
class EngineHost final : public QWidget, public PageHost
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EngineHost)
public:
    static constexpr int kWidth = 1366;
    static constexpr int kHeight = 900;
    // The side of a worker page's view.
    static constexpr int kSmallSide = 64;

    // Made on first use, installed as the page host, kept for the life of the process.
    static EngineHost &shared();

    void place(QWebEnginePage *page) override;
    void placeSmall(QWebEnginePage *page) override;
    void rest(QWebEnginePage *page) override;
    void wake(QWebEnginePage *page) override;
    // The view that shows the page in the host, when the page was placed here.
    [[nodiscard]] QWebEngineView *view(QWebEnginePage *page) const;
    // The view of the page for a window that borrows it (made when the page has none yet):
    // the borrower puts it where it likes and gives it back with place().
    [[nodiscard]] QWebEngineView *take(QWebEnginePage *page);

private:
    EngineHost();

    QWebEngineView *viewFor(QWebEnginePage *page);
    void placeAt(QWebEnginePage *page, QSize size);

    QHash<QWebEnginePage *, QPointer<QWebEngineView>> m_views;
};
