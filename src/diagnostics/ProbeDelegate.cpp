/*
 * Turns the command line into one search, starts it and prints engine states as they arrive.
 * query() reads the arguments, selection() narrows the engine table to the rows that fit, and the
 * launch method hooks the shared WebSearch's callbacks to this object before starting it. From
 * then on hits pile up in m_found and the latest state lands in m_states, both under the engine's
 * key. The all-done callback or the watchdog, whichever comes first, runs report(), which reads
 * those two maps. The launch method returns at once, so the rest happens in callbacks, timers and
 * coroutines.
 */
#include "diagnostics/ProbeDelegate.h"

#include "engines/Engines.h"
#include "fetch/Picture.h"
#include "model/SearchModel.h"
#include "platform/widgets/EngineHost.h"
#include "runtime/EngineDriver.h"
#include "runtime/EngineInfo.h"
#include "runtime/Log.h"
#include "runtime/Meaning.h"
#include "runtime/Query.h"
#include "runtime/WebSearch.h"

#include <QCoro/QCoroTask>
#include <QFile>
#include <QPointer>
#include <QTimer>

const QString ProbeDelegate::kUsage = QStringLiteral(
    "--probe words \"<words>\" | --probe photo <file>  [--engines a,b] [--logos] [--more] [--download]");

const QString ProbeDelegate::kVisibility =
    QStringLiteral("document.visibilityState + ' ' + innerWidth + 'x' + innerHeight");

ProbeDelegate::ProbeDelegate(QStringList args, double timeout)
    : DiagnosticDelegate(std::move(args))
    , m_timeout(timeout)
{
}

QString ProbeDelegate::quoted(const QString &text)
{
    QString out = QStringLiteral("\"");
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'"':
            out += QStringLiteral("\\\"");
            break;
        case u'\\':
            out += QStringLiteral("\\\\");
            break;
        case u'\0':
            out += QStringLiteral("\\0");
            break;
        case u'\t':
            out += QStringLiteral("\\t");
            break;
        case u'\n':
            out += QStringLiteral("\\n");
            break;
        case u'\r':
            out += QStringLiteral("\\r");
            break;
        default:
            if (c.category() == QChar::Other_Control)
                out += QStringLiteral("\\u{%1}").arg(c.unicode(), 0, 16);
            else
                out += c;
        }
    }
    return out + u'"';
}

QString ProbeDelegate::stateText(const EngineState &state)
{
    switch (state.state()) {
    case EngineState::Case::waiting:
        return QStringLiteral("waiting");
    case EngineState::Case::searching:
        return QStringLiteral("searching");
    case EngineState::Case::robot:
        return QStringLiteral("robot");
    case EngineState::Case::paused:
        return QStringLiteral("paused");
    // Only this state goes on below the switch, because its text also depends on the error; the
    // others have already returned.
    case EngineState::Case::finished:
        break;
    }
    if (!state.error())
        return QStringLiteral("finished(nil)");
    const EngineError &error = *state.error();
    QString what;
    switch (error.kind()) {
    // The first three kinds carry a text, which is quoted so that brackets inside it can't be
    // taken for the end of the case. A time-out with the text slow gives
    // finished(Optional(MirvoImages.EngineError.timeout("slow"))).
    case EngineError::Kind::timeout:
        what = QStringLiteral("timeout(") + quoted(error.text()) + u')';
        break;
    case EngineError::Kind::page:
        what = QStringLiteral("page(") + quoted(error.text()) + u')';
        break;
    case EngineError::Kind::script:
        what = QStringLiteral("script(") + quoted(error.text()) + u')';
        break;
    case EngineError::Kind::robot:
        what = QStringLiteral("robot");
        break;
    case EngineError::Kind::signIn:
        what = QStringLiteral("signIn");
        break;
    }
    return QStringLiteral("finished(Optional(MirvoImages.EngineError.") + what + QStringLiteral("))");
}

QString ProbeDelegate::meaningLine(const Query &query)
{
    QStringList excluded;
    // Quoting keeps one excluded word that holds a comma apart from two words: "a, b" against "a",
    // "b". The find and ask texts are single values and go in as they are.
    for (const QString &word : query.not_)
        excluded << quoted(word);
    return QStringLiteral("meaning: find=[") + query.find + QStringLiteral("] ask=[") + query.ask +
           QStringLiteral("] not=[") + excluded.join(QStringLiteral(", ")) + QStringLiteral("] big=") +
           (query.big ? QStringLiteral("true") : QStringLiteral("false"));
}

QList<EngineInfo> ProbeDelegate::selection(const QList<EngineInfo> &table, const Query &query,
                                           const std::optional<QSet<QString>> &keys)
{
    QList<EngineInfo> chosen;
    for (const EngineInfo &row : table) {
        // No set means no filter, while an empty set lets no row through.
        if (keys && !keys->contains(row.key))
            continue;
        // A picture in the query decides first: with b64 set only the photo column counts,
        // whatever videos says. Otherwise the row must serve videos or words, as the query asks.
        const bool serves = !query.b64.isEmpty() ? row.photo : (query.videos ? row.videos : row.words);
        if (!serves || (row.logosOnly && !query.logos))
            continue;
        chosen << row;
    }
    return chosen;
}

// Gives nothing when the arguments don't form a search, which the caller answers with the usage
// text. An unreadable photo is a different case: it names the file and ends with kRefused.
std::optional<Query> ProbeDelegate::query()
{
    if (args().size() < 2)
        return std::nullopt;
    const QString &kind = args().at(0);
    const QString &argument = args().at(1);
    Query query;
    query.more = flag(QStringLiteral("--more"));
    query.logos = flag(QStringLiteral("--logos"));
    if (kind == u"photo") {
        QFile file(argument);
        // Stays empty both when the file can't be opened and when its bytes give no picture, so
        // one check below covers both.
        std::optional<Picture::QueryPicture> picture;
        if (file.open(QIODevice::ReadOnly))
            picture = Picture::query(file.readAll());
        // The picture is dereferenced right after this block, so end() has to leave here for good.
        if (!picture) {
            print(QStringLiteral("can't read ") + argument);
            end(kRefused);
        }
        // Base64 is plain ASCII, so reading it as Latin-1 loses nothing. A filled b64 is also what
        // marks the query as a photo search for selection().
        query.b64 = QString::fromLatin1(picture->jpeg.toBase64());
        query.width = picture->width;
        query.height = picture->height;
        return query;
    }
    if (kind != u"words" && kind != u"videos")
        return std::nullopt;
    query.text = argument;
    query.videos = kind == u"videos";
    const Meaning meaning = Meaning::of(argument);
    query.find = meaning.find;
    query.ask = meaning.ask();
    query.not_ = meaning.not_;
    // Either source is enough: the flag or the words themselves.
    query.big = flag(QStringLiteral("--big")) || meaning.big;
    print(meaningLine(query));
    return query;
}

void ProbeDelegate::applicationDidFinishLaunching()
{
    Log::setEcho(true);
    EngineHost::shared();
    const std::optional<Query> asked = query();
    // The query is dereferenced from here on, so usage() must not come back.
    if (!asked)
        usage(kUsage);

    std::optional<QSet<QString>> keys;
    // The set stays absent without the option, which selection() reads as no restriction.
    if (const std::optional<QString> value = option(QStringLiteral("--engines")))
        keys = engineKeys(*value);
    const QList<EngineInfo> engines = selection(Engines::all(), *asked, keys);

    WebSearch &search = WebSearch::shared();
    search.setFlowPicker(&SearchModel::dispatch);
    // Set before the search starts. Under the same flag reportEngine() asks an engine's existing
    // driver for a summary of its page.
    WebSearch::keepPages = flag(QStringLiteral("--dump"));
    // The three callbacks are in place before start(), so no hit, state or ending can be missed.
    // They capture this object, which therefore has to outlive the search.
    search.onFound = [this](const QString &key, const QList<RawHit> &hits) { found(key, hits); };
    search.onState = [this](const QString &key, const EngineState &state) { changed(key, state); };
    search.onAllDone = [this] { finish(); };

    // Restarts the clock set at construction, so the printed times count from the search and not
    // from the set-up before it.
    m_started = Clock::now();
    search.start(*asked, engines);

    // first() needs a filled list. The key is captured by value because the local list is gone
    // when the timer fires, 6 × 1000 = 6000 ms later.
    if (!engines.isEmpty()) {
        QTimer::singleShot(int(kVisibilityDelay * 1000), this,
                           [this, key = engines.first().key] { checkVisibility(key); });
    }
    // The report still runs when the search outlives its time: a nested loop lets it await
    // page summaries and downloads, and a final report that ends first ends the process.
    watchdog(m_timeout, [this] { QCoro::waitFor(report()); });
}

// Appends, so an engine may deliver its hits in several batches; they keep their order of arrival
// and repeated ones stay.
void ProbeDelegate::found(const QString &key, const QList<RawHit> &hits)
{
    m_found[key].append(hits);
}

void ProbeDelegate::changed(const QString &key, const EngineState &state)
{
    // Keeps only the latest state. Having an entry here is also what makes report() print a block
    // for the engine.
    m_states.insert_or_assign(key, state);
    // Only the number goes through the format, so a percent sign in a key does no harm. After 12.5
    // seconds the line begins with "  12.5s  ".
    print(QString::asprintf("%6.1fs  ", elapsed()) + key + QStringLiteral(": ") + stateText(state));
}

double ProbeDelegate::elapsed() const
{
    return std::chrono::duration<double>(Clock::now() - m_started).count();
}

QCoro::Task<> ProbeDelegate::finish()
{
    // Waits for the whole report, including its page summaries and downloads, before the process
    // ends.
    co_await report();
    end(kDone);
}

EngineDriver *ProbeDelegate::existingDriver(const QString &key)
{
    // Looks only at direct children of the search, so drivers nested deeper would not be found.
    const auto drivers = WebSearch::shared().findChildren<EngineDriver *>(Qt::FindDirectChildrenOnly);
    for (EngineDriver *driver : drivers) {
        if (driver->engine().key == key)
            return driver;
    }
    return nullptr;
}

// The key is taken by value, since a reference could dangle once the coroutine has suspended.
QCoro::Task<> ProbeDelegate::checkVisibility(QString key)
{
    // The engine may have no driver at this point; then nothing is printed.
    QPointer<EngineDriver> driver = existingDriver(key);
    if (!driver)
        co_return;
    // A page that rests since its engine ended wakes to answer.
    QString answer;
    try {
        answer = co_await driver->eval(kVisibility);
    } catch (const EngineError &) {
        // The page stopped answering, and its run ends with that: it shows nothing now.
    }
    // An empty answer and a failed one look alike here: both print a question mark.
    print(QStringLiteral("page ") + key + QStringLiteral(": ") + (answer.isEmpty() ? QStringLiteral("?") : answer));
}
