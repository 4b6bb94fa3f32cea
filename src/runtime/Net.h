#pragma once

#include "platform/Cancel.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QNetworkReply>
#include <QString>

#include <chrono>
#include <exception>
#include <optional>
#include <string>

class QNetworkAccessManager;

// Plain HTTP helpers for everything that needs no web page: pictures, thumbnails, originals,
// fonts and the engines that read a site's JSON interface.
class Net final
{
public:
    Net() = delete;

    // An answer whose status is outside 200 to 299.
    class Failure final : public std::exception
    {
    public:
        explicit Failure(int status);
        [[nodiscard]] int status() const { return m_status; }
        [[nodiscard]] QString description() const;
        const char *what() const noexcept override { return m_what.c_str(); }

    private:
        int m_status;
        std::string m_what;
    };

    // Every other way a fetch can fail: a bad address, an answer that is not HTTP, the
    // transport (time-out, no connection, cancellation), or a body that is not JSON.
    class Error final : public std::exception
    {
    public:
        enum class Kind { badAddress, badServerResponse, transport, json };
        Error(Kind kind, const QString &text, QNetworkReply::NetworkError code = QNetworkReply::NoError);
        [[nodiscard]] Kind kind() const { return m_kind; }
        [[nodiscard]] QNetworkReply::NetworkError code() const { return m_code; }
        [[nodiscard]] QString description() const { return m_text; }
        const char *what() const noexcept override { return m_what.c_str(); }

    private:
        Kind m_kind;
        QString m_text;
        QNetworkReply::NetworkError m_code;
        std::string m_what;
    };

    // The shared HTTP session of the calling thread: a desktop browser's user agent and
    // language on every request, 20 s without data fails a request, no response cache.
    // Each thread gets its own manager; a thread that awaits it needs a running event loop.
    static QNetworkAccessManager *session();
    // The platform's own HTTP session of the calling thread: a request carries only what its
    // caller and Qt put on it, under the request's own cache rules.
    static QNetworkAccessManager *plainSession();
    // Deletes a manager of the main thread while the application still stands, from its
    // destructor's first steps. A manager left to die with the application's children closes
    // its kept connections after Qt has let go of its encryption, and each encrypted one then
    // warns on the way out. Main thread only.
    static void endBeforeTheApplication(QNetworkAccessManager *manager);

    // GET of a JSON interface; the top-level object, or an empty one when the top level is
    // another JSON value. Throws Failure or Error, or Cancelled once `cancel` is raised, which
    // ends the request under way.
    static QCoro::Task<QJsonObject> json(QString address, CancelToken cancel = CancelToken::none());

    // One answer of a site's interface as it came: its status, its body and the answer
    // headers the caller asked for (names lower-cased).
    struct Reply {
        int status = 0;
        QByteArray body;
        QHash<QByteArray, QByteArray> headers;
    };
    // The request json() sends, answering whatever status came, with the answer headers
    // named in `headers`. A `deadline` aborts a request still running then, as a transport
    // failure. Without `ownAgent` the request carries the session's browser agent instead of
    // the application's own name. Throws Error for a bad address, a transport failure or an
    // answer not in HTTP; Cancelled once `cancel` is raised, which aborts the request.
    static QCoro::Task<Reply> fetch(QString address, QList<QByteArray> headers = {},
                                    std::optional<std::chrono::steady_clock::time_point> deadline = {},
                                    bool ownAgent = true, CancelToken cancel = CancelToken::none());
    // The body of a reply as JSON: Failure for a status outside 200 to 299, Error for a body
    // that is not JSON; a bare text, number or literal gives an empty document.
    static QJsonDocument document(const Reply &reply);

    // The first 16 bytes of the SHA-256 of the text's UTF-8, as 32 lower-case hex digits.
    static QString hash(const QString &text);

    // scheme (or "https") + "://" + host + "/", or "" without a host.
    static QString origin(const QString &address);

    // "|" as "%7C" and blanks as "%20", the only escaping done on addresses we are handed.
    static QString prepared(const QString &address);

    // The text of any failure, for notices and log lines.
    static QString describe(const std::exception &error);

    // What a download says when a site can't be reached at all (no connection, no name,
    // refused, timed out), whichever layer found out; an engine says it under its name
    // (SiteFault).
    static const QString kUnreachable;
    // The words for a transport failure of the HTTP session: kUnreachable for the ways of not
    // reaching a site, else Qt's own text.
    [[nodiscard]] static QString transportText(QNetworkReply::NetworkError code, const QString &qtText);
};
