#pragma once

#include "runtime/Bounded.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

class QTimer;
class WebPage;

// Fetches a picture the way a page of the picture's own site would, with the user's cookies
// for that site: a hidden page is set on a blank document of the picture's origin (scheme,
// host and port) and a script there fetches the picture with credentials. The fallback of the
// picture fetching elsewhere. One fetch at a time; main thread only.
class BrowserFetch final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BrowserFetch)
public:
    static constexpr std::chrono::milliseconds kTurnPoll{200};
    static constexpr std::chrono::seconds kSettleLimit{5};
    static constexpr std::chrono::seconds kTimeout{40};
    // How long the page stays live after a fetch before it gives up its content process; the
    // next fetch loads it again.
    static constexpr std::chrono::seconds kRestAfter{5};
    // A full picture's size, read within the time the fetcher waits.
    static constexpr Bounded::Limit kBound{Bounded::kPicture.bytes, kTimeout, false};

    static BrowserFetch &shared();

    // The picture's bytes, or none: for an address that is not http or https or has no host,
    // an answer that failed, was refused, isn't successful or isn't a picture, one of more
    // than `limit`'s bytes, or no answer within its deadline (40 s unless a test says
    // otherwise). Never throws; a cancelled caller still waits its turn and its fetch.
    QCoro::Task<std::optional<QByteArray>> get(QString address, Bounded::Limit limit = kBound);

    // True while a fetch is under way.
    [[nodiscard]] bool busy() const { return m_busy; }
    // Whether the page rests, without a content process.
    [[nodiscard]] bool resting() const;

    // The address of the blank page a fetch of `address` runs on: its scheme ("https" when it
    // has none), host and port, path "/"; none unless http or https with a host.
    [[nodiscard]] static std::optional<QUrl> base(const QString &address);
    // The body of an asynchronous script call that fetches its argument U with the cookies of
    // the page it runs in and answers the bytes as a data address, or "" for an answer that
    // isn't successful or holds more than N bytes; it throws when the fetch is refused or
    // still runs after T ms, when it is aborted.
    [[nodiscard]] static const QString &fetchScript();
    // The script's arguments for fetching `address` within `limit`.
    [[nodiscard]] static QList<QPair<QString, QJsonValue>> fetchArguments(const QString &address,
                                                                          const Bounded::Limit &limit);
    // The bytes of the script's data-address answer when they are a picture: typed as an
    // image, or decoding as one.
    [[nodiscard]] static std::optional<QByteArray> picture(const QString &answer);

private:
    BrowserFetch();

    QCoro::Task<> settle(QUrl base);
    QCoro::Task<QString> fetch(QString address, Bounded::Limit limit);
    void rest();

    WebPage *m_page;
    QTimer *m_rest;
    bool m_busy = false;
};
