#pragma once

// Shared by the tests of the social sites' video engines: their queries, their rows in one
// line each, and the site answers they meet.

#include "engines/PageSearchTesting.h"

#include <QPair>

namespace socialvideos {

using test::FixtureWeb;

inline Query words(const QString &text, bool more = false, bool logos = false)
{
    Query query = test::wordsQuery(text);
    query.videos = true;
    query.more = more;
    query.logos = logos;
    return query;
}

// Everything a video row carries, in one line.
inline QString line(const RawHit &row)
{
    return QString::number(row.rank) + u' '
        + QStringList{row.page, row.thumb, row.title, row.by, QString::number(row.duration), QString::number(row.views),
                      row.date, row.full, QString::number(row.width) + u'x' + QString::number(row.height),
                      row.nsfw ? QStringLiteral("nsfw") : QStringLiteral("-"), row.site,
                      bingyahoo::kindName(row.kind)}
              .join(QStringLiteral(" | "));
}

// The rows in lines, each long address start in `shorter` written as its short name.
inline QStringList lines(const QList<RawHit> &rows, const QList<QPair<QString, QString>> &shorter = {})
{
    QStringList out;
    for (const RawHit &row : rows) {
        QString text = line(row);
        for (const auto &[address, name] : shorter)
            text.replace(address, name);
        out << text;
    }
    return out;
}

// What the engine asked of `host` on the paths starting with one of `prefixes`, in order.
inline QStringList pagesAsked(const QString &host, const QStringList &prefixes)
{
    QStringList out;
    for (const QString &target : bingyahoo::asked(host)) {
        for (const QString &prefix : prefixes) {
            if (target.startsWith(prefix)) {
                out << target;
                break;
            }
        }
    }
    return out;
}

inline FixtureWeb::Answer html(const QByteArray &body)
{
    return bingyahoo::html("<!doctype html><html><body>" + body + "</body></html>");
}

inline FixtureWeb::Answer redirect(const QByteArray &to)
{
    return {302, "", "text/html", {{"Location", to}}};
}

} // namespace socialvideos
