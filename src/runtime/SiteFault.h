#pragma once

#include <QString>

#include <exception>

struct EngineInfo;

// How a site failed an engine, whichever layer found out: a page load, a request of the
// HTTP session or a script's own fetch. The same failure reads the same in every engine,
// under the site's name as the engine table gives it.
class SiteFault final
{
public:
    enum class Kind { other, status, unreachable };

    // A failed page load of the web engine at `host`, from its error domain ("Http",
    // "Connection", "Dns", …), code and text.
    [[nodiscard]] static SiteFault ofPage(const QString &host, const QString &domain, int code, const QString &engineText);
    // A page at `host` that loaded with an error status (4xx, 5xx).
    [[nodiscard]] static SiteFault ofStatus(int status, const QString &host = {});
    // The message a page script threw: the browser's "Failed to fetch" and a script's own
    // "<site> answered <status>" are the session's failures.
    [[nodiscard]] static SiteFault ofScript(const QString &message);
    // Whatever an engine's own code threw: Net::Failure and Net's unreachable transport
    // failures are known; any other error keeps its text.
    [[nodiscard]] static SiteFault ofError(const std::exception &error);

    [[nodiscard]] Kind kind() const { return m_kind; }
    [[nodiscard]] int status() const { return m_status; }
    [[nodiscard]] bool known() const { return m_kind != Kind::other; }
    // "<site> answered 404", "<site> couldn't be reached", or the failure's own text; the site
    // is the engine unless the failure named another engine's site.
    [[nodiscard]] QString words(const EngineInfo &engine) const;

    // The table's name for the site a failure came from, for an engine's run: the engine's own
    // name, unless `named` (a host, or the name a script gave its site) is another engine's.
    [[nodiscard]] static QString siteName(const EngineInfo &engine, const QString &named);

private:
    SiteFault(Kind kind, int status, QString text, QString named = {});

    Kind m_kind;
    int m_status;
    QString m_text;
    QString m_named; // the host or the script's name for the site; empty for the engine's own
};
