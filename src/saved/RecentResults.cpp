/*
 * Holds the kept results of recent searches as one list, newest first, loaded at construction and
 * written back whole after each addition that has hits. add joins the fresh records with the older
 * ones they don't repeat; raws and words work their answers out from that list on each call.
 */
#include "saved/RecentResults.h"

#include "platform/Paths.h"
#include "runtime/RawHit.h"

#include <QDateTime>
#include <QDir>
#include <QSet>

RecentResults::RecentResults(QString file)
    : m_file(std::move(file))
    , m_items(HomeFeed::Kept::load(m_file))
{
}

RecentResults &RecentResults::shared()
{
    static RecentResults store(QDir(Paths::support()).filePath(QStringLiteral("recent.json")));
    return store;
}

QList<RawHit> RecentResults::raws() const
{
    QList<RawHit> hits;
    hits.reserve(m_items.size());
    // The size before each append is the record's rank: 0 for the first, then 1, 2 and so on.
    for (const HomeFeed::Kept &record : m_items)
        hits.append(record.raw(hits.size()));
    return hits;
}

QStringList RecentResults::words() const
{
    QStringList words;
    QSet<QString> seen;
    for (const HomeFeed::Kept &record : m_items) {
        if (record.words.isEmpty())
            continue;
        const QString folded = record.words.toLower();
        if (seen.contains(folded))
            continue;
        seen.insert(folded);
        words.append(record.words);
    }
    return words;
}

void RecentResults::add(const QList<Hit *> &hits, const QString &words)
{
    const double now = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    const qsizetype count = qMin(hits.size(), kPerSearch);
    if (count == 0)
        return;

    QList<HomeFeed::Kept> items;
    items.reserve(qMin(m_items.size() + count, kLimit));
    QSet<QString> fresh;
    for (qsizetype i = 0; i < count; ++i) {
        HomeFeed::Kept record(*hits[i]);
        record.when = now;
        record.words = words;
        fresh.insert(record.raw().key());
        items.append(record);
    }
    // Older records follow until 480 are held: after 24 new results at most 456 old ones stay, and
    // those at the end, the oldest, drop out.
    for (const HomeFeed::Kept &old : std::as_const(m_items)) {
        if (items.size() == kLimit)
            break;
        if (!fresh.contains(old.raw().key()))
            items.append(old);
    }
    m_items = std::move(items);
    HomeFeed::Kept::store(m_items, m_file);
}
