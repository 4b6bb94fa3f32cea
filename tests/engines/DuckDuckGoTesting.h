#pragma once

// Shared by the DuckDuckGo picture and site route tests: DuckDuckGo's start page, its
// picture-search page with the token and its picture endpoint, served to order.

#include "engines/BingYahooTesting.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>

namespace duck {

using test::FixtureWeb;

inline const QString kHost = QStringLiteral("duckduckgo.com");
inline const QByteArray kToken = "4-31415926535897932384";

// The start page from the fixtures; with words, the picture (or video) search page `tokenPage`.
inline void serveStart(const QByteArray &tokenPage = bingyahoo::fixture("pages/duckduckgo-pictures.html"),
                       const QByteArray &start = bingyahoo::fixture("web/duckduckgo.com/index.html"))
{
    FixtureWeb::shared().handle(kHost, QStringLiteral("/"), [tokenPage, start](const FixtureWeb::Request &request) {
        const QUrlQuery query = request.query();
        if (!query.hasQueryItem(QStringLiteral("q")))
            return bingyahoo::html(start);
        const QString rest = request.rawQuery.section(u'&', 1);
        if (rest != u"iax=images&ia=images&kp=1" && rest != u"iax=videos&ia=videos")
            return bingyahoo::html("not a picture search", 400);
        return bingyahoo::html(tokenPage);
    });
}

// One answer of the picture endpoint: a picture per id, on the site "<host>" unless the id
// holds a host and path of its own.
struct Page {
    QStringList ids;
    bool next = true;
    int status = 200;
    QString host = QStringLiteral("site.example");
    // The answer's `next` as sent, in place of the endpoint's own further page.
    QString nextAs{};
};
// Each filter string's answers in page order. A page past the list answers 404.
using Passes = QMap<QString, QList<Page>>;

inline QJsonObject item(const QString &id, const QString &host)
{
    const QString page = id.contains(u'/') ? QStringLiteral("https://") + id : QStringLiteral("https://%1/%2").arg(host, id);
    return QJsonObject{{"url", page},
                       {"image", QStringLiteral("https://img.example/%1.jpg").arg(id)},
                       {"thumbnail", QStringLiteral("https://tse.example/th?id=%1").arg(id)},
                       {"width", 640},
                       {"height", 480},
                       {"title", QStringLiteral("Picture ") + id},
                       {"source", "Example"}};
}

// The filter string as sent: the request carries it unencoded.
inline QString filterOf(const FixtureWeb::Request &request)
{
    for (const QString &pair : request.rawQuery.split(u'&')) {
        if (pair.startsWith(QStringLiteral("f=")))
            return pair.mid(2);
    }
    return {};
}

// Our `next` addresses number the further pages with "s", as DuckDuckGo's do.
inline int pageOf(const FixtureWeb::Request &request)
{
    return request.query().queryItemValue(QStringLiteral("s")).toInt() / 100;
}

// `first`, when given, answers the first page of the plain pass instead of `passes`.
inline void servePictures(const Passes &passes, const QByteArray &first = {})
{
    FixtureWeb::shared().handle(kHost, QStringLiteral("/i.js"), [passes, first](const FixtureWeb::Request &request) {
        const QString filter = filterOf(request);
        const int index = pageOf(request);
        if (!first.isEmpty() && index == 0 && filter == u",,,,,")
            return FixtureWeb::Answer{200, first, "application/json", {}};
        const QList<Page> pages = passes.value(filter);
        if (index >= pages.size())
            return FixtureWeb::Answer{404, "{}", "application/json", {}};
        const Page &page = pages[index];
        if (page.status != 200)
            return FixtureWeb::Answer{page.status, "{}", "application/json", {}};
        QJsonArray results;
        for (const QString &id : page.ids)
            results.append(item(id, page.host));
        QJsonObject answer{{"results", results}, {"query", request.query().queryItemValue("q")}};
        if (!page.nextAs.isEmpty())
            answer.insert("next", page.nextAs);
        else if (page.next)
            answer.insert("next", QStringLiteral("i.js?q=x&o=json&p=%1&s=%2&u=bing&f=%3&l=wt-wt")
                                      .arg(index + 2)
                                      .arg((index + 1) * 100)
                                      .arg(filter));
        return FixtureWeb::Answer{200, QJsonDocument(answer).toJson(QJsonDocument::Compact), "application/json", {}};
    });
}

// The picture endpoint's requests in order.
inline QList<FixtureWeb::Request> pictureRequests()
{
    QList<FixtureWeb::Request> out;
    for (const auto &request : FixtureWeb::shared().requests()) {
        if (request.host == kHost && request.path == u"/i.js")
            out.append(request);
    }
    return out;
}

inline QStringList filtersAsked()
{
    QStringList out;
    for (const auto &request : pictureRequests()) {
        if (pageOf(request) == 0)
            out << filterOf(request);
    }
    return out;
}

} // namespace duck
