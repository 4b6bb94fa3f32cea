// "--engine": the photo-engine steps, one printed line per event.

#include "clip/ClipPass.h"
#include "clip/EngineLoader.h"
#include "clip/PhotoEngine.h"
#include "diagnostics/EngineTestDelegate.h"
#include "diagnostics/Heartbeat.h"
#include "local/LocalDB.h"
#include "local/LocalLibrary.h"
#include "runtime/Query.h"

#include <QCoro/QCoroTimer>
#include <QDir>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>

namespace {

using Clock = std::chrono::steady_clock;
using Phase = PhotoEngine::Phase;

double since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

QString phaseText(const PhotoEngine &engine)
{
    return EngineStateText::phase(engine.phase());
}

// A threshold that isn't set never fires. The value 0 could not stand for that, because it is a
// threshold already reached at the first check.
struct Thresholds {
    std::optional<qint64> drop;
    std::optional<qint64> pause;
    std::optional<qint64> cancel;
    std::optional<qint64> quit;
};

// Reads word@number options from `i` on; answers the index of the first argument that is none.
qsizetype readOptions(const QStringList &args, qsizetype i, Thresholds &out)
{
    // The split is at the first "@": "drop@5000000" gives the word "drop" and the number 5000000.
    // Text that is no whole number, as in "pause@abc", counts as 0. An option given twice keeps
    // its last number, and a word outside these four is passed over without a message.
    for (; i < args.size() && args[i].contains(u'@'); ++i) {
        const qsizetype at = args[i].indexOf(u'@');
        const QString word = args[i].left(at);
        bool ok = false;
        const qint64 number = args[i].mid(at + 1).toLongLong(&ok);
        const qint64 value = ok ? number : 0;
        if (word == u"drop")
            out.drop = value;
        else if (word == u"pause")
            out.pause = value;
        else if (word == u"cancel")
            out.cancel = value;
        else if (word == u"quit")
            out.quit = value;
    }
    return i;
}

// How long a state may take to come before the run gives up on it.
constexpr std::chrono::seconds kPhaseLimit{120};
constexpr std::chrono::seconds kWorkLimit{3600}; // an indexing run or a pass
// A download may take long on a slow line, but not without a byte for this long.
constexpr std::chrono::seconds kStallLimit{600};

QString awaitedText(const char *what, const PhotoEngine &engine)
{
    return QStringLiteral("%1 (phase %2)").arg(QString::fromUtf8(what), phaseText(engine));
}

// Ticks every `step` while `waiting` holds; past `limit`, gives up on `what`.
QCoro::Task<> waitOnEngine(std::function<bool()> waiting, std::chrono::milliseconds step, std::chrono::seconds limit,
                           const char *what, const PhotoEngine &engine)
{
    // The text is built when this function is called, so it names the phase of that moment, not
    // the one in which the wait began. The engine is held by reference and must outlive the wait.
    std::function<QString()> awaited = [what, &engine] { return awaitedText(what, engine); };
    co_await DiagnosticDelegate::waitWhile(std::move(waiting), step, limit, std::move(awaited));
}

QCoro::Task<> waitFor(const PhotoEngine &engine, Phase phase, const char *what)
{
    // Waits for exactly this phase. An engine that settles in another one, say failed where paused
    // was awaited, keeps the condition true until the two-minute limit.
    std::function<bool()> waiting = [&engine, phase] { return engine.phase() != phase; };
    co_await waitOnEngine(std::move(waiting), std::chrono::milliseconds(100), kPhaseLimit, what, engine);
}

// Asks for the launch check (it acts once) and waits for the engine to leave `starting`.
QCoro::Task<> waitStarted(PhotoEngine &engine)
{
    engine.prepare();
    std::function<bool()> waiting = [&engine] { return engine.phase() == Phase::starting; };
    co_await waitOnEngine(std::move(waiting), std::chrono::milliseconds(100), kPhaseLimit,
                          "the engine to start", engine);
}

// The phases that end the download loop. Paused and retrying are not among them, since a download
// can go on from both.
bool over(Phase phase)
{
    return phase == Phase::ready || phase == Phase::failed || phase == Phase::absent;
}

} // namespace

// Hidden and system entries are listed too, so leftovers that a plain listing would omit show up
// in the printed line. A folder that doesn't exist gives "[]", the same as an empty one.
QString EngineTestDelegate::fileList(const QString &folder)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                               QDir::Unsorted);
    std::sort(names.begin(), names.end());
    for (QString &name : names)
        name = u'"' + name + u'"';
    return u'[' + names.join(QStringLiteral(", ")) + u']';
}

QCoro::Task<> EngineTestDelegate::later(double seconds)
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(qint64(seconds * 1000)));
}

// One index walks the words, and a step moves it past itself and its arguments. The steps share
// one engine and one library, so their order matters: a "search" works on what an earlier "index"
// left behind.
QCoro::Task<> EngineTestDelegate::engineSteps()
{
    PhotoEngine &engine = PhotoEngine::shared();
    LocalLibrary &library = LocalLibrary::shared();
    // As in the application: the end of an indexing run kicks the pass.
    engine.pass().follow(library);
    Heartbeat &heart = Heartbeat::shared();
    heart.start();
    const qint64 total = engine.total();
    const QStringList &steps = args();

    qsizetype i = 0;
    while (i < steps.size()) {
        const QString word = steps[i];
        if (word == u"state") {
            co_await waitStarted(engine);
            // The problem and the file list go in together in the last arg() call, so a "%1"
            // inside a file name is printed as it is and not taken for a placeholder.
            print(QStringLiteral("STATE %1 have %2 of %3 problem %4 files %5")
                      .arg(phaseText(engine))
                      .arg(engine.have())
                      .arg(total)
                      .arg(EngineStateText::problem(engine.problem()), fileList(engine.dir())));
            ++i;
        } else if (word == u"download") {
            co_await waitStarted(engine);
            Thresholds at;
            i = readOptions(steps, i + 1, at);
            const Clock::time_point start = Clock::now();
            print(QStringLiteral("DOWNLOAD from %1 bytes (phase %2)").arg(engine.have()).arg(phaseText(engine)));
            engine.download();
            std::optional<Clock::time_point> lastLine;
            bool retried = false;
            // The count and the time of its last change, from which the stall limit is measured.
            // Starting from the present count keeps the bytes of an earlier, partial download from
            // passing for progress.
            qint64 lastHave = engine.have();
            Clock::time_point lastMove = start;
            for (;;) {
                // The thresholds are polled ten times a second, so an action comes at its number
                // or somewhat after it: with drop@5000000 and counts of 4900000 and then 5300000,
                // the drop happens at 5300000. Within one tick the order is drop, pause, cancel,
                // quit.
                co_await QCoro::sleepFor(std::chrono::milliseconds(100));
                if (at.drop && engine.have() >= *at.drop) {
                    print(QStringLiteral("  dropping the connection at %1").arg(engine.have()));
                    engine.loader().testDrop();
                    // Without this the connection would be dropped again at later checks, as the
                    // count is still past the threshold.
                    at.drop.reset();
                }
                if (at.pause && engine.have() >= *at.pause) {
                    print(QStringLiteral("  pause at %1").arg(engine.have()));
                    // A download that already ended can't be paused.
                    if (!engine.downloading() && over(engine.phase())) {
                        print(QStringLiteral("  NO PAUSE: the download is over (phase %1)").arg(phaseText(engine)));
                        end(kFailed);
                    }
                    if (engine.downloading())
                        engine.loader().stop();
                    // The paused phase must be reached before download() is called again, so that
                    // the run tries a resume from a settled pause.
                    co_await waitFor(engine, Phase::paused, "the download to pause");
                    print(QStringLiteral("  PAUSED have %1; continuing in 3 s").arg(engine.have()));
                    co_await later(3);
                    engine.download();
                    at.pause.reset();
                }
                if (at.cancel && engine.have() >= *at.cancel) {
                    print(QStringLiteral("  Cancel Download at %1").arg(engine.have()));
                    engine.cancelDownload();
                    co_await waitFor(engine, Phase::absent, "the cancelled download's files to go");
                    print(QStringLiteral("  CANCELLED: phase %1, have %2, files %3")
                              .arg(phaseText(engine))
                              .arg(engine.have())
                              .arg(fileList(engine.dir())));
                    // Leaves the polling loop but not the step: the "DOWNLOAD ended" line and the
                    // heartbeat report still follow.
                    break;
                }
                // No stop or cancel is sent first, so the engine is left in the middle of its
                // work. The separate exit code tells this end from a failure.
                if (at.quit && engine.have() >= *at.quit) {
                    print(QStringLiteral("QUIT mid-download at %1 (as if the app closed)").arg(engine.have()));
                    print(heart.report(QStringLiteral("download")));
                    end(kSimulatedQuit);
                }
                if (engine.phase() == Phase::retrying)
                    retried = true;
                if (!lastLine || since(*lastLine) >= 1.0) {
                    lastLine = Clock::now();
                    print(QString::asprintf("  %s %.1f of %.1f MB, %.1f MB/s, retry in %d",
                                            qPrintable(phaseText(engine)), double(engine.have()) / 1e6,
                                            double(total) / 1e6, engine.speed() / 1e6, engine.retryIn()));
                }
                // Tested after the thresholds, so a pause@N first reached in the tick that finds
                // the download finished is reported as NO PAUSE instead of being lost.
                if (over(engine.phase()))
                    break;
                // Any change of the count restarts the stall clock, even a drop. Time in which the
                // count stands still, retrying or checking included, runs toward the ten-minute
                // limit.
                if (engine.have() != lastHave) {
                    lastHave = engine.have();
                    lastMove = Clock::now();
                } else if (Clock::now() - lastMove >= kStallLimit) {
                    DiagnosticDelegate::gaveUp(awaitedText("the download to move on", engine));
                }
            }
            // The seconds include a pause and its 3 s wait. qPrintable points into temporaries
            // that live until this statement ends, so those calls must stay inside it.
            print(QString::asprintf("DOWNLOAD ended: %s (problem %s) in %.0f s, retried %s", qPrintable(phaseText(engine)),
                                    qPrintable(EngineStateText::problem(engine.problem())), since(start),
                                    retried ? "yes" : "no"));
            print(heart.report(QStringLiteral("download")));
        } else if (word == u"remove") {
            co_await waitStarted(engine);
            engine.remove();
            co_await waitFor(engine, Phase::absent, "the engine's removal");
            print(QStringLiteral("REMOVED: phase %1, clip loaded %2, files left %3")
                      .arg(phaseText(engine), engine.clip() ? QStringLiteral("true") : QStringLiteral("false"),
                           fileList(engine.dir())));
            ++i;
        } else if (word == u"index" || word == u"search") {
            // A trailing "index" or "search" without its argument ends the walk quietly; no step
            // can follow it.
            if (i + 1 >= steps.size())
                break;
            const QString argument = steps[i + 1];
            i += 2;
            if (word == u"index") {
                library.setFolders({argument});
                library.update();
                std::function<bool()> indexing = [&library] { return library.indexing(); };
                co_await waitOnEngine(std::move(indexing), std::chrono::milliseconds(300), kWorkLimit,
                                      "the indexing run to end", engine);
                co_await library.refreshCounts();
                print(QStringLiteral("INDEXED %1 pictures").arg(library.count()));
                print(heart.report(QStringLiteral("index")));
            } else {
                const Clock::time_point start = Clock::now();
                Query query;
                query.text = argument;
                query.local = true;
                query.more = true;
                QCoro::Task<QList<RawHit>> searching = library.search(query);
                const QList<RawHit> found = co_await std::move(searching);
                QStringList titles;
                // The titles are a sample of the first four hits, fewer when fewer were found,
                // while the printed number counts all of them.
                for (const RawHit &hit : found.mid(0, 4))
                    titles << hit.title;
                print(QString::asprintf("SEARCH \"%s\": %d results in %.2f s: %s", qPrintable(argument), int(found.size()),
                                        since(start), qPrintable(titles.join(QStringLiteral(", ")))));
                print(heart.report(QStringLiteral("search")));
            }
        } else if (word == u"pass") {
            co_await waitStarted(engine);
            const Clock::time_point start = Clock::now();
            ClipPass &pass = engine.pass();
            pass.kick(0);
            // The largest total seen at a poll, kept because it is printed after the pass has
            // ended. The condition captures it by reference, which holds because this coroutine's
            // frame lives on through the awaited wait.
            int most = 0;
            std::function<bool()> running = [&pass, &engine, &most] {
                most = std::max(most, engine.passTotal());
                return pass.running();
            };
            co_await waitOnEngine(std::move(running), std::chrono::milliseconds(200), kWorkLimit,
                                  "the pass to end", engine);
            // Rows with no clip value, or with one of another length, are left out: length() of
            // NULL is NULL and matches nothing.
            const auto counting = [](LocalDB &d) {
                qint64 count = 0;
                d.query(QStringLiteral("SELECT COUNT(*) FROM pics WHERE length(clip) = 2048"), {},
                        [&count](const LocalDB::Row &row) { count = row.int64(0); });
                return count;
            };
            const qint64 vectors = co_await library.db().on(std::cref(counting));
            print(QString::asprintf("PASS done in %.1f s: %d pictures had work, %lld have vectors now", since(start), most,
                                    static_cast<long long>(vectors)));
            print(heart.report(QStringLiteral("pass")));
            ++i;
        } else {
            // The walk goes on with the next word and the exit code is unaffected. An option such
            // as drop@5 met where a step is expected lands here as well.
            print(QStringLiteral("unknown step ") + word);
            ++i;
        }
    }
}
