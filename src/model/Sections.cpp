/*
 * Turns a flat list of hits into titled sections. build() first drops what common() rejects, then
 * hands the survivors to one builder: home, copies, videos or pictures. The builder groups and
 * sorts them through Scores and reports the number shown. Nothing is kept between calls except the
 * reels order, which the caller owns and passes by reference; all builders but copies hand it to
 * Scores::holding along with whether the reels are open.
 */
#include "model/Sections.h"

#include "local/Duplicates.h"
#include "model/Scores.h"
#include "runtime/FormatFilter.h"
#include "runtime/Hit.h"
#include "runtime/Meaning.h"
#include "runtime/SizeFilter.h"

#include <QMap>

#include <array>

namespace {

using Built = Sections::Built;
using Choices = Sections::Choices;

// One source still on is enough to keep a hit: found by a and b with only a off, it stays. A hit
// with no ranks is tied to no source, so switching sources off can't hide it.
bool allOff(const Hit &hit, const QSet<QString> &off)
{
    if (hit.ranks.isEmpty())
        return false;
    for (auto it = hit.ranks.cbegin(); it != hit.ranks.cend(); ++it) {
        if (!off.contains(it.key()))
            return false;
    }
    return true;
}

Built home(const QList<Hit *> &survivors, const Choices &choices, std::optional<QList<int>> &reelsOrder, const Scores &scores)
{
    // The positions must match the numbers Sections::part returns, which index both the titles and
    // the parts.
    static const std::array<QString, 4> titles = {
        QStringLiteral("On This Computer · newest"), QStringLiteral("New on the web"),
        QStringLiteral("Bookmarks"), QStringLiteral("From your recent searches")};
    std::array<QList<Hit *>, 4> parts;
    for (Hit *hit : survivors)
        parts[Sections::part(*hit)] << hit;
    Built built;
    for (int i = 0; i < 4; ++i) {
        if (parts[i].isEmpty())
            continue;
        scores.sort(parts[i], Scores::Order::home);
        // The id uses the part's own number, so "home-2" means bookmarks even when earlier parts
        // are empty and left out.
        built.sections << ResultSection{QStringLiteral("home-%1").arg(i), titles[i],
                                        Scores::holding(parts[i], choices.reelsOpen, reelsOrder)};
    }
    built.shown = survivors.size();
    return built;
}

Built copies(const QList<Hit *> &survivors, const Scores &scores)
{
    // A QMap, so the sections come out in rising group number. Hits with group 0 or below belong
    // to no group and are left out.
    QMap<qint64, QList<Hit *>> groups;
    for (Hit *hit : survivors) {
        if (hit->group > 0)
            groups[hit->group] << hit;
    }
    Built built;
    for (auto it = groups.begin(); it != groups.end(); ++it) {
        // The filters may have left a single member, which is no longer a copy of anything shown.
        // Groups of 3, 1 and 2 give two sections and a shown count of 5.
        if (it->size() < 2)
            continue;
        scores.sort(*it, Scores::Order::copies);
        built.sections << ResultSection{QStringLiteral("copies-%1").arg(it.key()), Duplicates::title(*it), *it};
        built.shown += it->size();
    }
    return built;
}

Built videos(const QList<Hit *> &survivors, const Choices &choices, std::optional<QList<int>> &reelsOrder, const Scores &scores)
{
    const QString &duration = choices.duration;
    QList<Hit *> list;
    for (Hit *hit : survivors) {
        // The ranges meet without a gap: 239 is short, 240 and 1200 are both medium, 1201 is long.
        // The same choice can also name a sort, "views" or "longest", and then nothing is
        // filtered.
        const bool keep = duration == QLatin1String("short") ? hit->duration < 240
            : duration == QLatin1String("medium")           ? hit->duration >= 240 && hit->duration <= 1200
            : duration == QLatin1String("long")             ? hit->duration > 1200
                                                            : true;
        if (keep)
            list << hit;
    }
    const Scores::Order order = duration == QLatin1String("views") ? Scores::Order::views
        : duration == QLatin1String("longest")                     ? Scores::Order::longest
                                                                   : Scores::Order::engineTurn;
    scores.sort(list, order);
    list = Scores::holding(list, choices.reelsOpen, reelsOrder);
    Built built;
    if (!list.isEmpty())
        built.sections << ResultSection{QStringLiteral("videos"), QStringLiteral("Videos"), list};
    built.shown = list.size();
    return built;
}

Built pictures(const QList<Hit *> &survivors, const Query &query, const Choices &choices,
               std::optional<QList<int>> &reelsOrder, const Scores &scores)
{
    Built built;
    QList<Hit *> list;
    // "largest" is an order and not a limit, so it filters nothing here and is handled at the sort
    // below.
    const bool sizeFilter = !choices.size.isEmpty() && choices.size != QLatin1String("largest");
    for (Hit *hit : survivors) {
        if (query.logos && !choices.format.isEmpty() && !FormatFilter::passes(*hit, choices.format))
            continue;
        if (sizeFilter) {
            if (SizeFilter::known(*hit, choices.size)) {
                if (!SizeFilter::passes(*hit, choices.size))
                    continue;
            } else {
                // Counted whether or not the hit is kept. Of 10 hits with 3 unknown and 2 known to
                // fail, 8 show with choices.more on and 5 with it off, and unknownSize is 3 both
                // times.
                ++built.unknownSize;
                if (!choices.more)
                    continue;
            }
        }
        list << hit;
    }
    scores.sort(list, choices.size == QLatin1String("largest") ? Scores::Order::largest : Scores::Order::score);
    list = Scores::holding(list, choices.reelsOpen, reelsOrder);
    built.shown = list.size();

    // Without a search picture there is nothing to compare with, so the hits stay together in one
    // section.
    if (query.b64.isEmpty()) {
        if (!list.isEmpty()) {
            const QString title = query.bookmarks ? QStringLiteral("Bookmarks")
                : query.local                     ? QStringLiteral("On This Computer")
                                                  : QStringLiteral("Results");
            built.sections << ResultSection{QStringLiteral("results"), title, list};
        }
        return built;
    }
    const std::array<std::pair<HitKind, QString>, 3> kinds = {
        std::pair{HitKind::copy, QStringLiteral("Same picture")},
        std::pair{HitKind::similar, QStringLiteral("Looks similar")},
        std::pair{HitKind::web, QStringLiteral("Results")}};
    for (const auto &[kind, title] : kinds) {
        // Picking from the sorted list keeps its order inside each section.
        QList<Hit *> ofKind;
        for (Hit *hit : list) {
            if (hit->kind == kind)
                ofKind << hit;
        }
        if (!ofKind.isEmpty())
            built.sections << ResultSection{title, title, ofKind};
    }
    return built;
}

} // namespace

// The first match wins when several sources found the same hit: one from both the cache and the
// bookmarks is part 1, and one also found locally is part 0. Whatever matches nothing falls to the
// recent searches.
int Sections::part(const Hit &hit)
{
    if (hit.ranks.contains(QStringLiteral("local")))
        return 0;
    for (auto it = hit.ranks.cbegin(); it != hit.ranks.cend(); ++it) {
        if (it.key().startsWith(QLatin1String("home-")) || it.key() == QLatin1String("cache"))
            return 1;
    }
    if (hit.ranks.contains(QStringLiteral("bookmarks")))
        return 2;
    return 3;
}

// Filters that hold for each kind of query. The input order is kept, and a hit must pass all of
// them.
QList<Hit *> Sections::common(const QList<Hit *> &hits, const Query &query, const Choices &choices)
{
    QList<Hit *> kept;
    for (Hit *hit : hits) {
        // The spaces keep the end of one field from running into the start of the next and forming
        // a word neither holds.
        if (!query.not_.isEmpty()
            && Meaning::names(query.not_, hit->title + QLatin1Char(' ') + hit->page + QLatin1Char(' ') + hit->full))
            continue;
        // A hit not yet checked counts as not showing the subject, so it stays visible until an
        // answer comes and the sections are built again.
        if (choices.hideSubjects && hit->shows.value_or(false))
            continue;
        if (!choices.off.isEmpty() && allOff(*hit, choices.off))
            continue;
        if (choices.sensitiveMode == QLatin1String("hide") && hit->sensitive().value_or(false))
            continue;
        const bool video = hit->kind == HitKind::video;
        if (query.home) {
            // The home page shows one sort at a time: only videos in videos mode, only the rest
            // otherwise.
            if (video != (choices.mode == QLatin1String("videos")))
                continue;
        } else if (query.local || query.bookmarks) {
            if (choices.kind == QLatin1String("pictures") && video)
                continue;
            if (choices.kind == QLatin1String("videos") && !video)
                continue;
        }
        kept << hit;
    }
    return kept;
}

Sections::Built Sections::build(const QList<Hit *> &hits, const Query &query, const Choices &choices,
                                std::optional<QList<int>> &reelsOrder)
{
    // A picture query and the chosen size both affect scoring, so the default Scores is made from
    // them.
    return build(hits, query, choices, reelsOrder, Scores(!query.b64.isEmpty(), choices.size));
}

Sections::Built Sections::build(const QList<Hit *> &hits, const Query &query, const Choices &choices,
                                std::optional<QList<int>> &reelsOrder, const Scores &scores)
{
    const QList<Hit *> survivors = common(hits, query, choices);
    if (query.home)
        return home(survivors, choices, reelsOrder, scores);
    // Tested before videos, so grouping also works on a video search; the home page is never
    // grouped.
    if (query.duplicates || choices.grouped)
        return copies(survivors, scores);
    if (query.videos)
        return videos(survivors, choices, reelsOrder, scores);
    return pictures(survivors, query, choices, reelsOrder, scores);
}
