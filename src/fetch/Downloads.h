#pragma once

#include "runtime/Bounded.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QNetworkRequest>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <optional>

class Hit;

// Picture bytes over HTTP. Every request for picture bytes is the one picture request made
// here: a GET through Net's session with the picture Accept value, a Referer only for a
// referer that begins with "http", a time-out of its own, and "|" and blanks escaped.
// Main thread; nothing here throws.
class Downloads final
{
public:
    Downloads() = delete;

    static constexpr int kFetchTimeoutMs = 40'000;
    static constexpr int kThumbTimeoutMs = 25'000;
    static const QByteArray kPictureAccept;

    // The answer of fetch().
    struct Got {
        QByteArray data;    // as received, or as decoded from a data address
        QString format;     // a format name, never empty
        QString address;    // as the caller gave it, not where redirects led
    };

    // What one picture request came back with.
    struct Answer {
        bool http = false; // false: no request sent, a transport failure or time-out, or no HTTP answer
        int status = 0;
        QByteArray body;
        QString contentType; // the Content-Type header, "" when absent
        QString failure;     // without an answer, why: the words a notice gives it
        [[nodiscard]] bool ok() const { return http && status >= 200 && status <= 299; }
    };

    // The bytes of a recognised picture at `address`, trying the referer, the address's origin
    // and no referer in turn while the site refuses with 401, 403, 406 or 429. Without a
    // picture, `why` (when given) gets the words of what went wrong.
    static QCoro::Task<std::optional<Got>> fetch(QString address, QString referer, QString *why = nullptr);

    // A result's thumbnail bytes: from a data address, from the thumbnail disk cache, or by
    // one request with the page as referer (the body unchecked, not cached, and bounded as a
    // thumbnail is).
    static QCoro::Task<std::optional<QByteArray>> thumbData(const Hit &hit);
    static QCoro::Task<std::optional<QByteArray>> thumbData(QString thumb, QString page);

    // The picture request for `address`; none when the escaped address doesn't parse or its
    // scheme doesn't begin with "http".
    static std::optional<QNetworkRequest> request(const QString &address, const QString &referer, int timeoutMs);

    // Sends the picture request and collects the answer within `bound`: an answer that goes
    // past its bytes or its deadline gives no answer (http false), as a transport failure does.
    static QCoro::Task<Answer> get(QString address, QString referer, int timeoutMs, Bounded::Limit bound);

    static const QString kCouldNotDownload;
    static const QString kSmallCopyNotice;
    // A failure sentence: `lead` with the error's text in brackets, or alone with a full stop
    // when the error only says again that nothing could be downloaded; a download's failure
    // that says why gives the lead its reason.
    [[nodiscard]] static QString failed(const QString &lead, const QString &error);

    // The best picture that can be had for a result, as a file of the download folder, and
    // the result's size, byte count, format and local file set from it. Tries in turn the
    // file it already has, the original's addresses and the full address fetched directly,
    // the same fetched by the browser with the site's cookies, the picture of its page that
    // matches its thumbnail, and last the thumbnail itself, announced in the search model's
    // notice. Throws EngineError when nothing gave a picture, FileError when the file can't
    // be written or when the result is a file of this machine that is no longer there
    // (Actions::gone). A file is never seen half written, even by concurrent calls.
    static QCoro::Task<QUrl> full(QPointer<Hit> hit);

    // The page a result's picture is matched on: its page, else the "url" item of its goto
    // address.
    [[nodiscard]] static QString matchPage(const Hit &hit);

    // The bytes of a "data:" address; none without a comma, for a base-64 payload that is not
    // strictly base 64, or for a bad percent escape.
    static std::optional<QByteArray> dataBytes(const QString &address);
};
