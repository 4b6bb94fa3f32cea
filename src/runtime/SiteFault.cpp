#include "runtime/SiteFault.h"

#include "runtime/EngineInfo.h"
#include "runtime/EngineTable.h"
#include "runtime/Net.h"

#include <QRegularExpression>

#include <utility>

namespace {

// Whether `whole` begins with the word or words of `start`, ignoring case.
bool beginsWith(const QString &whole, const QString &start)
{
    return whole.startsWith(start, Qt::CaseInsensitive) && (whole.size() == start.size() || whole.at(start.size()) == u' ');
}

bool isHost(const QString &named)
{
    return named.contains(u'.') && !named.contains(u' ');
}

} // namespace

SiteFault::SiteFault(Kind kind, int status, QString text, QString named)
    : m_kind(kind)
    , m_status(status)
    , m_text(std::move(text))
    , m_named(std::move(named))
{
}

SiteFault SiteFault::ofPage(const QString &host, const QString &domain, int code, const QString &engineText)
{
    // A status comes as the HTTP domain's, or as the web engine's own error page for a status.
    if ((domain == u"Http" || domain == u"HttpStatus") && code >= 100)
        return ofStatus(code, host);
    if (domain == u"Connection" || domain == u"Dns")
        return {Kind::unreachable, 0, Net::kUnreachable, host};
    return {Kind::other, 0, engineText};
}

SiteFault SiteFault::ofStatus(int status, const QString &host)
{
    return {Kind::status, status, Net::Failure(status).description(), host};
}

SiteFault SiteFault::ofScript(const QString &message)
{
    // Chromium's words when a page's own fetch finds no site, with or without "TypeError: ".
    static const QRegularExpression failedFetch(QStringLiteral("^(TypeError: )?Failed to fetch$"));
    static const QRegularExpression answered(QStringLiteral("^(Error: )?(\\S.*) answered ([1-5]\\d\\d)$"));
    const QString trimmed = message.trimmed();
    if (failedFetch.match(trimmed).hasMatch())
        return {Kind::unreachable, 0, Net::kUnreachable};
    if (const QRegularExpressionMatch status = answered.match(trimmed); status.hasMatch())
        return {Kind::status, status.captured(3).toInt(), Net::Failure(status.captured(3).toInt()).description(), status.captured(2)};
    return {Kind::other, 0, message};
}

SiteFault SiteFault::ofError(const std::exception &error)
{
    if (const auto *failure = dynamic_cast<const Net::Failure *>(&error))
        return ofStatus(failure->status());
    if (const auto *netError = dynamic_cast<const Net::Error *>(&error);
        netError && netError->kind() == Net::Error::Kind::transport && netError->description() == Net::kUnreachable)
        return {Kind::unreachable, 0, Net::kUnreachable};
    return {Kind::other, 0, Net::describe(error)};
}

QString SiteFault::siteName(const EngineInfo &engine, const QString &named)
{
    if (named.isEmpty())
        return engine.name;
    if (isHost(named)) {
        // A page of another engine's site, as a search through another engine loads: its host
        // carries that engine's key ("duckduckgo.com", "www.bing.com").
        const QStringList labels = named.toLower().split(u'.');
        if (labels.contains(engine.key))
            return engine.name;
        for (const EngineInfo &other : Engines::builtIn()) {
            if (labels.contains(other.key))
                return other.name;
        }
        return engine.name;
    }
    // Scripts know their site by a short name ("360" for "360 Search").
    if (beginsWith(engine.name, named))
        return engine.name;
    for (const EngineInfo &other : Engines::builtIn()) {
        if (beginsWith(other.name, named))
            return other.name;
    }
    // A name of the script's own for the engine's site ("SepiaSearch" for PeerTube's).
    return engine.name;
}

QString SiteFault::words(const EngineInfo &engine) const
{
    switch (m_kind) {
    case Kind::status:
        return siteName(engine, m_named) + QStringLiteral(" answered ") + QString::number(m_status);
    case Kind::unreachable:
        return siteName(engine, m_named) + QStringLiteral(" couldn't be reached");
    case Kind::other:
        break;
    }
    return m_text;
}
