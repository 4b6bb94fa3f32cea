#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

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

    static BrowserFetch &shared();

    // The picture's bytes, or none: for an address that is not http or https or has no host,
    // an answer that failed, was refused, isn't successful or isn't a picture, or no answer
    // within 40 s. Never throws; a cancelled caller still waits its turn and its fetch.
    QCoro::Task<std::optional<QByteArray>> get(QString address);

    // True while a fetch is under way.
    [[nodiscard]] bool busy() const { return m_busy; }

    // The address of the blank page a fetch of `address` runs on: its scheme ("https" when it
    // has none), host and port, path "/"; none unless http or https with a host.
    [[nodiscard]] static std::optional<QUrl> base(const QString &address);
    // The body of an asynchronous script call that fetches its argument U with the cookies of
    // the page it runs in and answers the bytes as a data address, or "" for an answer that
    // isn't successful; it throws when the fetch is refused.
    [[nodiscard]] static const QString &fetchScript();
    // The bytes of the script's data-address answer when they are a picture: typed as an
    // image, or decoding as one.
    [[nodiscard]] static std::optional<QByteArray> picture(const QString &answer);

private:
    BrowserFetch();

    QCoro::Task<> settle(QUrl base);
    QCoro::Task<QString> fetch(QString address);

    WebPage *m_page;
    bool m_busy = false;
};
