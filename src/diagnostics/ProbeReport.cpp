// The report of the probe mode: what each engine of the search found, and why the others
// found nothing.
#include "diagnostics/ProbeDelegate.h"

#include "engines/Engines.h"
#include "engines/Scripts.h"
#include "fetch/Downloads.h"
#include "fetch/Picture.h"
#include "platform/Paths.h"
#include "runtime/EngineDriver.h"
#include "runtime/EngineError.h"
#include "runtime/EngineInfo.h"
#include "runtime/Hit.h"
#include "runtime/Net.h"
#include "runtime/Numbers.h"
#include "runtime/Sizes.h"
#include "runtime/Web.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QPointer>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace {
// There is no default case, so a compiler can warn when a kind is added without a word. The return
// after the switch covers values outside the enum.
QString kindWord(HitKind kind)
{
    switch (kind) {
    case HitKind::copy:
        return QStringLiteral("copy");
    case HitKind::similar:
        return QStringLiteral("similar");
    case HitKind::web:
        return QStringLiteral("web");
    case HitKind::video:
        return QStringLiteral("video");
    }
    return QStringLiteral("similar");
}

// The comparison minds case: "svg" counts, "SVG" doesn't.
bool isVector(const QString &format)
{
    return format == u"svg" || format == u"pdf";
}

} // namespace

QString ProbeDelegate::first(const QString &text, qsizetype count)
{
    // A character takes at least one UTF-16 unit, so a text with no more units than `count` can't
    // need cutting, and the costlier boundary search is skipped.
    if (text.size() <= count)
        return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype taken = 0; taken < count; ++taken) {
        // Reached when the text has more units than `count` but fewer characters. Four emoji of
        // two units each with a count of 5 pass the size check (8 > 5), step over the boundaries
        // 2, 4, 6 and 8, and then find no fifth one.
        if (finder.toNextBoundary() < 0)
            return text;
    }
    // The finder stands on a character boundary, so the cut never splits a surrogate pair or parts
    // a letter from its combining accent.
    return text.left(finder.position());
}

QString ProbeDelegate::formatWord(const RawHit &hit)
{
    return hit.format.isEmpty() ? Web::format(hit.full, QString()) : hit.format;
}

QStringList ProbeDelegate::formatEntries(const QList<RawHit> &hits)
{
    QMap<QString, qsizetype> counts;
    for (const RawHit &hit : hits)
        ++counts[formatWord(hit)];
    QStringList entries;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        entries << (it.key().isEmpty() ? QStringLiteral("?") : it.key()) + u' ' + QString::number(it.value());
    // The map's order isn't enough: the empty key comes first there, but its "?" belongs after an
    // entry such as "3gp 1".
    std::sort(entries.begin(), entries.end());
    return entries;
}

qint64 ProbeDelegate::showCount(const std::optional<QString> &value)
{
    // A missing value and one that isn't a number both end up as no count, and so as the default.
    const std::optional<qint64> count = value ? Numbers::readInteger(*value) : std::nullopt;
    if (!count)
        return kDefaultShow;
    return std::max<qint64>(*count, 0);
}

QString ProbeDelegate::hitLine(const RawHit &hit)
{
    // Videos are told by length, views and date, where pictures have their pixel size and full
    // address. Titles and addresses are cut by first() to keep a hit on one line of bounded
    // length.
    if (hit.kind == HitKind::video) {
        return QStringLiteral("   [video] ") + first(hit.title, 50) + QStringLiteral(" | ") + first(hit.by, 20) +
               QStringLiteral(" | ") + Sizes::clock(hit.duration) + QStringLiteral(" | ") + QString::number(hit.views) +
               QStringLiteral(" views | ") + hit.date + QStringLiteral(" | page=") + first(hit.page, 70) +
               QStringLiteral(" | thumb=") + first(hit.thumb, 60);
    }
    return QStringLiteral("   [") + kindWord(hit.kind) + QStringLiteral("] ") + first(hit.title, 50) +
           QStringLiteral(" | ") + QString::number(hit.width) + u'x' + QString::number(hit.height) +
           QStringLiteral(" | full=") + first(hit.full, 110) + QStringLiteral(" | thumb=") + first(hit.thumb, 70) +
           QStringLiteral(" | page=") + first(hit.page, 80);
}

QString ProbeDelegate::vectorLine(const RawHit &hit)
{
    return QStringLiteral("   [vector] ") + first(hit.title, 50) + QStringLiteral(" | full=") + first(hit.full, 100) +
           QStringLiteral(" | thumb=") + first(hit.thumb, 90);
}

QString ProbeDelegate::matchLine(const RawHit &hit)
{
    // The page address is printed whole, because matching() tests all of it and the matched part
    // may lie far to the right.
    return QStringLiteral("   [match] ") + hit.page + QStringLiteral(" | full=") + first(hit.full, 120);
}

QList<RawHit> ProbeDelegate::matching(const QList<RawHit> &hits, const QString &pattern)
{
    const QRegularExpression expression(pattern);
    QList<RawHit> matched;
    // An invalid pattern gives no matches and no message, so the output looks the same as for a
    // pattern that fits nothing.
    if (!expression.isValid())
        return matched;
    for (const RawHit &hit : hits) {
        // The pattern may match anywhere in the address and minds case unless it says otherwise:
        // "/p/\d+" fits an address that contains "/p/12".
        if (expression.match(hit.page).hasMatch())
            matched << hit;
    }
    return matched;
}

QCoro::Task<> ProbeDelegate::report()
{
    print(QString::asprintf("---- done in %.0fs", elapsed()));
    // A copy: the table may be reloaded while the report waits on a page or a download.
    const QList<EngineInfo> table = Engines::all();
    for (const EngineInfo &row : table) {
        // Engines without a recorded state took no part and are skipped. Walking the table instead
        // of m_states gives the blocks the table's order, not the alphabetical order of the keys.
        const auto state = m_states.find(row.key);
        if (state == m_states.end())
            continue;
        // The arguments are copies, so hits or states that arrive while a block waits can't change
        // it halfway. Awaiting each block in turn keeps the lines of two engines from mixing.
        co_await reportEngine(row, m_found.value(row.key), state->second);
    }
}

// Prints the headline, then the optional parts in a fixed order: formats and vectors, pattern
// matches, the first hits, the page summary, the download. Only the last two can suspend.
QCoro::Task<> ProbeDelegate::reportEngine(EngineInfo row, QList<RawHit> hits, EngineState state)
{
    print(row.key + QStringLiteral(": ") + QString::number(hits.size()) + QStringLiteral(" hits, ") + stateText(state));

    if (flag(QStringLiteral("--logos"))) {
        print(QStringLiteral("   formats: ") + formatEntries(hits).join(QStringLiteral(", ")));
        // Counts the vector lines printed, not the hits looked at, so the loop passes over other
        // formats until it has shown two vectors.
        int vectors = 0;
        for (const RawHit &hit : hits) {
            if (vectors == 2)
                break;
            if (isVector(formatWord(hit))) {
                print(vectorLine(hit));
                ++vectors;
            }
        }
    }

    if (const std::optional<QString> pattern = option(QStringLiteral("--grep")); pattern && !hits.isEmpty()) {
        for (const RawHit &hit : matching(hits, *pattern))
            print(matchLine(hit));
    }

    // The variable has to be checked for being set, as reading it alone would give an empty text
    // for an unset one. A count of 0 prints no hits but leaves the other parts alone.
    const qint64 show = showCount(qEnvironmentVariableIsSet("MVI_SHOW")
                                      ? std::optional<QString>(qEnvironmentVariable("MVI_SHOW"))
                                      : std::nullopt);
    for (qsizetype i = 0; i < hits.size() && i < show; ++i)
        print(hitLine(hits.at(i)));

    // The page is looked at only when the engine found nothing, to help tell why.
    if (flag(QStringLiteral("--dump")) && hits.isEmpty()) {
        if (QPointer<EngineDriver> driver = existingDriver(row.key)) {
            // A page that stopped answering while its engine still runs fails the look with the
            // engine's failure: the line then has no answer, and the report goes on.
            QString summary;
            try {
                summary = co_await driver->eval(Scripts::text(QStringLiteral("pageSummary")));
            } catch (const EngineError &) {
            }
            print(QStringLiteral("   page: ") + summary);
        }
    }

    if (flag(QStringLiteral("--download")) && !hits.isEmpty()) {
        // Prefers the first hit that has a full address. If none has one, the first hit is tried
        // anyway; the check above makes sure that there is one.
        const auto withFull = std::find_if(hits.cbegin(), hits.cend(), [](const RawHit &hit) { return !hit.full.isEmpty(); });
        co_await download(withFull != hits.cend() ? *withFull : hits.first());
    }
}

QCoro::Task<> ProbeDelegate::download(RawHit raw)
{
    // Lives in the coroutine's frame, so it stays in place while the download is awaited through a
    // guarded pointer to it.
    Hit hit(0, raw);
    // Failures of either kind caught below become a printed line, so one failed download doesn't
    // stop the report before the remaining engines.
    try {
        auto fetching = Downloads::full(QPointer<Hit>(&hit));
        const QString file = (co_await fetching).toLocalFile();
        // The size, byte count and format are read from the hit only after the await, once the
        // download has ended.
        print(QStringLiteral("   download: ") + QFileInfo(file).fileName() + u' ' + QString::number(hit.width()) + u'x' +
              QString::number(hit.height()) + u' ' + QString::number(hit.bytes()) + QStringLiteral(" bytes ") +
              hit.format());
    } catch (const EngineError &error) {
        // Handlers are tried in order, so an EngineError gets its own description before the
        // general handler is considered.
        print(QStringLiteral("   download FAILED: ") + error.errorDescription());
    } catch (const std::exception &error) {
        print(QStringLiteral("   download FAILED: ") + Net::describe(error));
    }
}
