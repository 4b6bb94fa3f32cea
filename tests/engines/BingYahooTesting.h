#pragma once

// Shared by the Bing and Yahoo engine tests: the sites' further pages made to order, and one
// engine search run with a real driver, collecting what it reports.

#include "engines/Engines.h"
#include "platform/Cancel.h"
#include "runtime/EngineDriver.h"
#include "support/Await.h"
#include "support/EngineTesting.h"
#include "support/FixtureWeb.h"

#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>

#include <chrono>
#include <exception>
#include <memory>

namespace bingyahoo {

using test::FixtureWeb;

inline const QString kBingHost = QStringLiteral("www.bing.com");
inline const QString kYahooImagesHost = QStringLiteral("images.search.yahoo.com");
inline const QString kYahooVideosHost = QStringLiteral("video.search.yahoo.com");

// A file under tests/fixtures.
inline QByteArray fixture(const QString &path)
{
    QFile file(QStringLiteral(MVI_FIXTURES_DIR "/") + path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("no fixture " + path.toStdString());
    return file.readAll();
}

inline FixtureWeb::Answer html(const QByteArray &body, int status = 200)
{
    return {status, body, "text/html; charset=utf-8", {}};
}

// Further result pages as the sites serve them, one result per id.
inline QByteArray bingImagesPage(const QStringList &ids)
{
    QByteArray page = "<!doctype html><html><body><ul class=\"dgControl_list\">";
    for (const QString &id : ids) {
        const QByteArray i = id.toUtf8();
        page += "<li><div class=\"iuscp\"><div class=\"imgpt\"><a class=\"iusc\" m='{\"murl\":\"https://more.example/" + i
            + ".jpg\",\"turl\":\"https://tse1.mm.bing.net/th?id=" + i + "\",\"purl\":\"https://more.example/" + i
            + "\",\"t\":\"More " + i + "\"}'></a><div class=\"img_info\"><span>1024 x 768</span></div></div></div></li>";
    }
    return page + "</ul></body></html>";
}

inline QByteArray bingVideosPage(const QStringList &ids)
{
    QByteArray page = "<!doctype html><html><body>";
    for (const QString &id : ids) {
        const QByteArray i = id.toUtf8();
        page += "<div class=\"mc_vtvc\" mmeta='{\"pgurl\":\"https://videos.example/" + i
            + "\",\"turl\":\"https://tse1.mm.bing.net/th?id=" + i + "&amp;W=160&amp;H=120\"}'>"
            + "<div class=\"mc_vtvc_title\">More " + i + "</div></div>";
    }
    return page + "</body></html>";
}

inline QByteArray yahooImagesPage(const QStringList &ids)
{
    QByteArray page = "<!doctype html><html><body><ul id=\"sres\">";
    for (const QString &id : ids) {
        const QByteArray i = id.toUtf8();
        page += "<li><a aria-label=\"more.example More " + i + " 1024 x 768\" data-origurl=\"https://more.example/" + i
            + ".jpg\" data-referenceurl=\"https://more.example/" + i + "\"><img src=\"https://tse1.mm.bing.net/th?id=" + i
            + "\"></a></li>";
    }
    return page + "</ul></body></html>";
}

inline QByteArray yahooVideosPage(const QStringList &ids)
{
    QByteArray page = "<!doctype html><html><body><ol class=\"results\">";
    for (const QString &id : ids) {
        const QByteArray i = id.toUtf8();
        page += "<li><a class=\"video-tile\" data-referenceurl=\"https://videos.example/" + i
            + "\"><img src=\"https://tse1.mm.bing.net/th?id=" + i + "\" alt=\"More " + i + "\"></a></li>";
    }
    return page + "</ol></body></html>";
}

// The ids a made-to-order further page carries: two results named after the page.
inline QStringList pageIds(const QString &page)
{
    return {QStringLiteral("p%1-a").arg(page), QStringLiteral("p%1-b").arg(page)};
}

// What the fixture web was asked on one host, path and query as sent, in order.
inline QStringList asked(const QString &host)
{
    QStringList targets;
    for (const auto &request : FixtureWeb::shared().requests()) {
        if (request.host == host)
            targets << request.target();
    }
    return targets;
}

// The arrival times of requests, noted by a handler on the server's thread.
class Arrivals final
{
public:
    void note()
    {
        const QMutexLocker lock(&m_mutex);
        m_times.append(std::chrono::steady_clock::now());
    }
    // Milliseconds between one request and the next.
    [[nodiscard]] QList<qint64> gaps() const
    {
        const QMutexLocker lock(&m_mutex);
        QList<qint64> gaps;
        for (qsizetype i = 1; i < m_times.size(); ++i)
            gaps << std::chrono::duration_cast<std::chrono::milliseconds>(m_times[i] - m_times[i - 1]).count();
        return gaps;
    }

private:
    mutable QMutex m_mutex;
    QList<std::chrono::steady_clock::time_point> m_times;
};

// One engine search with the engine's own table row, its reports collected in order.
struct Outcome {
    QList<RawHit> rows;
    std::exception_ptr error;
};

// A robot check gives up at once, as if the user's time had run out; `onRobot` may add to that.
inline Outcome search(const EngineFlow &flow, const QString &key, const Query &query,
                      std::function<void(EngineDriver &, bool)> onRobot = {},
                      std::function<void(EngineDriver &)> onFound = {})
{
    EngineDriver driver(*Engines::byKey(key));
    Outcome outcome;
    driver.onFound = [&](const QList<RawHit> &hits) {
        outcome.rows.append(hits);
        if (onFound)
            onFound(driver);
    };
    driver.onRobot = [&](bool waiting) {
        if (waiting)
            driver.userDeadline = EngineDriver::Clock::now();
        if (onRobot)
            onRobot(driver, waiting);
    };
    try {
        test::await(flow(driver, query), 120000);
    } catch (...) {
        outcome.error = std::current_exception();
    }
    return outcome;
}

// The error a search ended with, as "kind: text", "cancelled" or "" for none.
inline QString endOf(const Outcome &outcome)
{
    if (!outcome.error)
        return {};
    try {
        std::rethrow_exception(outcome.error);
    } catch (const EngineError &error) {
        static const char *const kinds[] = {"timeout", "page", "script", "robot", "signIn"};
        return QString::fromLatin1(kinds[int(error.kind())]) + QStringLiteral(": ") + error.errorDescription();
    } catch (const Cancelled &) {
        return QStringLiteral("cancelled");
    } catch (const std::exception &error) {
        return QStringLiteral("other: ") + QString::fromUtf8(error.what());
    }
}

inline QString kindName(HitKind kind)
{
    static const char *const names[] = {"copy", "similar", "web", "video"};
    return QString::fromLatin1(names[int(kind)]);
}

// A picture row in one line: rank, addresses, title, site and size.
inline QString picture(const RawHit &row)
{
    return QStringLiteral("%1 %2 | %3 | %4 | %5 | %6 | %7x%8 | %9")
        .arg(row.rank)
        .arg(row.full, row.thumb, row.page, row.title, row.site)
        .arg(row.width)
        .arg(row.height)
        .arg(kindName(row.kind));
}

// A video row in one line: rank, page, thumbnail, title, site, channel, length and views.
inline QString video(const RawHit &row)
{
    return QStringLiteral("%1 %2 | %3 | %4 | %5 | %6 | %7s | %8 views | %9")
        .arg(row.rank)
        .arg(row.page, row.thumb, row.title, row.site, row.by)
        .arg(row.duration)
        .arg(row.views)
        .arg(kindName(row.kind));
}

inline QStringList lines(const QList<RawHit> &rows, QString (*format)(const RawHit &))
{
    QStringList out;
    for (const RawHit &row : rows)
        out << format(row);
    return out;
}

} // namespace bingyahoo
