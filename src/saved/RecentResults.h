#pragma once

#include "saved/HomeFeed.h"

#include <QList>
#include <QString>
#include <QStringList>

class Hit;
struct RawHit;

// The first results of the recent word searches on the web, newest search first, kept in
// recent.json. They fill the home page and give the home engines their recent search words.
// Main thread only.
class RecentResults final
{
    Q_DISABLE_COPY_MOVE(RecentResults)

public:
    // How many results of one search are kept, and how many in all.
    static constexpr qsizetype kPerSearch = 24;
    static constexpr qsizetype kLimit = 480;

    // The store kept in `file`, read once now: a missing or unreadable file is an empty store.
    explicit RecentResults(QString file);

    // The one store of the process, over recent.json in the support folder.
    static RecentResults &shared();

    [[nodiscard]] const QString &file() const { return m_file; }
    // The kept records, newest first, exactly as they were read or last written.
    [[nodiscard]] const QList<HomeFeed::Kept> &items() const { return m_items; }

    // The kept results as raw results, newest first, ranked by their position.
    [[nodiscard]] QList<RawHit> raws() const;
    // The distinct search words of the kept results, newest first; words that differ only in
    // letter case count once, in the newest record's case.
    [[nodiscard]] QStringList words() const;

    // Keeps the first 24 of a finished search's results, stamped now and with its words, in
    // front of the older ones, which lose any record of the same result; then writes the file.
    // No hits change nothing and write nothing.
    void add(const QList<Hit *> &hits, const QString &words);

private:
    QString m_file;
    QList<HomeFeed::Kept> m_items;
};
