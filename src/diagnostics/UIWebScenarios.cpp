// The "--ui" scenarios on web results, the home feed and the fonts page: the reels pager (over
// a local folder or a web search), the home feed now and a while later, the fonts page with its
// Arabic filter and the catalogue, and the duplicate groups among web picture results.
#include "diagnostics/UITestDelegate.h"

#include "diagnostics/WindowChecks.h"
#include "fonts/FontLibrary.h"
#include "model/SearchModel.h"
#include "runtime/Hit.h"
#include "views/bars/EngineChip.h"

#include <QFileInfo>
#include <QSizeF>

namespace {

// How many duplicate groups the web scenario lists.
constexpr qsizetype kListedGroups = 12;

// One line per section: its title and how many results it holds.
void printSectionCounts(const SearchModel &model)
{
    for (const ResultSection &section : model.sections())
        DiagnosticDelegate::print(QStringLiteral("  ") + section.title + QStringLiteral(": ") + QString::number(section.hits.size()));
}

// One line per section with its first three results: where they come from, what they are and
// when they were made.
void printSectionLines(const SearchModel &model)
{
    for (const ResultSection &section : model.sections()) {
        // No step in these loops suspends the coroutine, so the raw Hit pointers are used up
        // before control returns to the event loop. A co_await added here would let the results be
        // rebuilt under them.
        QStringList first;
        // mid() takes what there is: a section of two results lists two, and an empty one ends
        // after the dash.
        for (const Hit *hit : section.hits.mid(0, 3)) {
            const QString kind = hit->kind == HitKind::video ? QStringLiteral("video") : QStringLiteral("picture");
            first << hit->site + u' ' + kind + u' ' + hit->date;
        }
        DiagnosticDelegate::print(QStringLiteral("  ") + section.title + QStringLiteral(": ") + QString::number(section.hits.size())
                                  + QStringLiteral(" - ") + first.join(QStringLiteral(" | ")));
    }
}

} // namespace

// The subject is either a path or search words. One that exists on disk, relative to the current
// folder too, takes the local branch, so words that happen to match a name there are never
// searched for.
QCoro::Task<> UITestDelegate::reels(const QString &subject)
{
    SearchModel &model = SearchModel::shared();
    if (QFileInfo::exists(subject)) {
        co_await indexStep(testFolder(subject));
        quietLocal();
        co_await later(3);
    } else {
        const QString mode = extra(1);
        model.setMode(mode.isEmpty() ? QStringLiteral("videos") : mode);
        model.setText(subject);
        model.searchWords(subject);
        // A fixed pause, not a wait for the search to end. The fifth argument sets it: "12" waits
        // 12 seconds, while an absent, negative or otherwise unreadable one such as "12s" gives
        // 30.
        co_await later(seconds(extra(2), 30));
    }

    model.openReels(nullptr);
    co_await later(8);

    shot(QStringLiteral("1-reels"));
    print(QStringLiteral("players: ") + WindowChecks::list(playerLines()));
    model.reelsStep(1);
    co_await later(8);

    shot(QStringLiteral("2-next"));
    print(QStringLiteral("players: ") + WindowChecks::list(playerLines()));
    model.reelsStep(1);
    co_await later(6);

    shot(QStringLiteral("3-next"));
    model.zoomReels(2.5, false);
    model.setReelsPan(QSizeF(-120, 60));
    co_await later(2);

    shot(QStringLiteral("3b-zoomed"));
    // Zoom and pan are read back from the model, so the line tells what it holds after the pause,
    // not what was asked for. This has to come before closeReels().
    const QSizeF pan = model.reelsPan();
    print(QStringLiteral("zoom %1 pan (%2, %3)")
              .arg(WindowChecks::decimal(model.reelsZoom()), WindowChecks::decimal(pan.width()), WindowChecks::decimal(pan.height())));
    model.closeReels();
    co_await later(1);

    shot(QStringLiteral("4-closed"));
}

// The subject is a number of seconds here, the wait between the two looks at the feed; the folder
// to index is the optional fourth argument.
QCoro::Task<> UITestDelegate::home(const QString &subject)
{
    SearchModel &model = SearchModel::shared();
    const QString given = extra(1);
    // Without that argument the path is one not expected to exist, so the indexing is skipped and
    // the library's folders are left as they were.
    const QString folder = given.isEmpty() ? QStringLiteral("/nonexistent") : given;
    if (QFileInfo::exists(folder))
        co_await indexStep(testFolder(folder));

    model.showHome();
    co_await later(2);

    shot(QStringLiteral("1-home-now"));
    printSectionCounts(model);
    co_await later(seconds(subject, 40));

    shot(QStringLiteral("2-home-later"));
    printSectionLines(model);

    QStringList engines;
    for (const SearchModel::EngineEntry &entry : model.engineSummary())
        engines << entry.key + u'=' + QString::number(entry.count) + u' ' + EngineChip::note(entry.state);
    print(QStringLiteral("engines: ") + WindowChecks::list(engines));
    model.setKind(QStringLiteral("videos"));
    co_await later(1);

    shot(QStringLiteral("3-home-videos"));
    print(QStringLiteral("videos only: ") + QString::number(model.shown()));
    // The model is shared, so the kind goes back to the empty one, pictures and videos both.
    model.setKind(QString());
}

// The subject is the number of seconds the first picture waits, 12 when it can't be read as one.
QCoro::Task<> UITestDelegate::fonts(const QString &subject)
{
    SearchModel &model = SearchModel::shared();
    FontLibrary &lib = FontLibrary::shared();
    model.setMode(QStringLiteral("fonts"));
    co_await later(seconds(subject, 12));

    shot(QStringLiteral("1-fonts"));
    lib.setCategory(QStringLiteral("Arabic"));
    co_await later(8);

    shot(QStringLiteral("2-fonts-arabic"));
    // The category goes back to empty before the source changes, so that the Arabic choice isn't
    // carried into the next picture.
    lib.setCategory(QString());
    lib.setSource(QStringLiteral("google"));
    lib.setSample(QStringLiteral("Mirvo Media · ميرفو"));
    co_await later(15);

    shot(QStringLiteral("3-fonts-google"));
    qsizetype google = 0;
    // Counted over the same list that gives the line's total, with no suspension between the two,
    // so the parts agree with each other.
    for (const FontLibrary::Face &face : lib.faces())
        google += face.source == u"google" ? 1 : 0;
    print(QStringLiteral("fonts: %1 (google %2), arabic shown %3, previews ready %4")
              .arg(lib.faces().size())
              .arg(google)
              .arg(lib.shown(QString()).size())
              .arg(lib.ready().size()));
}

QCoro::Task<> UITestDelegate::webdupes(const QString &words)
{
    SearchModel &model = SearchModel::shared();
    const QString mode = extra(1);
    model.setMode(mode.isEmpty() ? QStringLiteral("photos") : mode);
    model.setText(words);
    model.searchWords(words);
    // The results get a set time to come in before they are compared: the fifth argument in
    // seconds, else 40.
    co_await later(seconds(extra(2), 40));

    print(QStringLiteral("results: ") + QString::number(model.shown()));
    model.groupDuplicates();
    // The groups are read only once the model reports no comparison under way; a comparison that
    // outlasts the scan limit ends the whole run.
    co_await scanWait();
    co_await later(1);

    shot(QStringLiteral("1-webgroups"));
    for (const ResultSection &section : model.sections().mid(0, kListedGroups)) {
        QStringList copies;
        // Each copy is told by its site and pixel size, as in "site 1920x1080", which shows how
        // the members of one group differ.
        for (const Hit *hit : section.hits)
            copies << hit->site + u' ' + QString::number(hit->width()) + u'x' + QString::number(hit->height());
        print(QStringLiteral("  ") + section.title + QStringLiteral(": ") + WindowChecks::list(copies));
    }
}
