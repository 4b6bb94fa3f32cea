#pragma once

// Shared by the tests of the picture engines that read a site's results page and its JSON
// services: one engine search on a page that lives in the off-screen host, as the scheduler
// places it, and the small builders of the sites' answers.

#include "engines/BingYahooTesting.h"
#include "platform/PageHost.h"
#include "platform/WebPage.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace pictures {

using bingyahoo::Outcome;
using test::FixtureWeb;

// A search by words without more results unless asked.
inline Query words(const QString &text, bool more = false, bool logos = false)
{
    Query query = test::wordsQuery(text);
    query.more = more;
    query.logos = logos;
    return query;
}

// One engine search with the engine's own table row on a placed page; a robot check gives
// up at once.
inline Outcome search(const EngineFlow &flow, const QString &key, const Query &query)
{
    test::useEngineHost();
    EngineDriver driver(*Engines::byKey(key));
    PageHost::current()->place(driver.webView().page());
    Outcome outcome;
    driver.onFound = [&](const QList<RawHit> &hits) { outcome.rows.append(hits); };
    driver.onRobot = [&](bool waiting) {
        if (waiting)
            driver.userDeadline = EngineDriver::Clock::now();
    };
    try {
        test::await(flow(driver, query), 150000);
    } catch (...) {
        outcome.error = std::current_exception();
    }
    return outcome;
}

inline FixtureWeb::Answer json(const QJsonObject &object, int status = 200)
{
    return {status, QJsonDocument(object).toJson(QJsonDocument::Compact), "application/json", {}};
}

inline FixtureWeb::Answer page(const QString &body, int status = 200)
{
    return bingyahoo::html(QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\"></head><body>%1</body></html>")
                               .arg(body)
                               .toUtf8(),
                           status);
}

// An answer the page's script never gets: a redirect the browser refuses to follow, which
// the script's request sees as a network failure.
inline FixtureWeb::Answer lost()
{
    return {302, {}, "text/plain", {{"Location", "data:text/plain,lost"}}};
}

// Whether a search ended as `expected` says: in these words, or with "script: " alone, with
// a script failure in words of the web engine's own, which differ between its versions.
inline bool endsAs(const Outcome &outcome, const QString &expected)
{
    const QString end = bingyahoo::endOf(outcome);
    if (expected == u"script: ")
        return end.startsWith(expected) && end.size() > expected.size();
    return end == expected;
}

// Requests to one host and path, in order.
inline QList<FixtureWeb::Request> requests(const QString &host, const QString &path)
{
    QList<FixtureWeb::Request> found;
    for (const auto &request : FixtureWeb::shared().requests()) {
        if (request.host == host && request.path == path)
            found << request;
    }
    return found;
}

inline QStringList targets(const QString &host, const QString &path)
{
    QStringList list;
    for (const auto &request : requests(host, path))
        list << request.target();
    return list;
}

// A picture row in one line: rank, addresses, title, site, size and kind. Joined, not
// filled in with arg(), since addresses hold percent escapes.
inline QString picture(const RawHit &hit)
{
    return QString::number(hit.rank) + u' '
        + QStringList{hit.full, hit.thumb, hit.page, hit.title, hit.site,
                      QString::number(hit.width) + u'x' + QString::number(hit.height), bingyahoo::kindName(hit.kind)}
              .join(QStringLiteral(" | "));
}

// The same with the format, the byte size and the topic mark.
inline QString row(const RawHit &hit)
{
    return picture(hit) + QStringLiteral(" | ") + hit.format + QStringLiteral(" | ") + QString::number(hit.bytes)
        + (hit.offTopic ? QStringLiteral(" | off topic") : QString());
}

// A video row in one line: rank, page, thumbnail, title, site, channel, length, views, date,
// video file, size and kind.
inline QString videoLine(const RawHit &hit)
{
    return QString::number(hit.rank) + u' '
        + QStringList{hit.page, hit.thumb, hit.title, hit.site, hit.by, QString::number(hit.duration),
                      QString::number(hit.views), hit.date, hit.full,
                      QString::number(hit.width) + u'x' + QString::number(hit.height), bingyahoo::kindName(hit.kind)}
              .join(QStringLiteral(" | "));
}

inline QStringList rows(const Outcome &outcome)
{
    return bingyahoo::lines(outcome.rows, row);
}

inline QList<qint64> ranks(const Outcome &outcome)
{
    QList<qint64> list;
    for (const RawHit &hit : outcome.rows)
        list << hit.rank;
    return list;
}

} // namespace pictures
