#pragma once

#include "diagnostics/DiagnosticDelegate.h"
#include "runtime/EngineState.h"
#include "runtime/RawHit.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <map>
#include <optional>

class EngineDriver;
struct EngineInfo;
struct Query;

// "--probe words|videos <words>" or "--probe photo <file>": runs one search through the real
// engine runtime with no window, prints how the words were read and every state change of
// every engine as it happens, and when all engines are done (or the time is up) a report of
// what each engine found and why the others failed.
class ProbeDelegate final : public DiagnosticDelegate
{
    Q_OBJECT
public:
    using Clock = std::chrono::steady_clock;

    // `timeout`: how long the search may take before the time-out's report; the mode table
    // gives every run kTimeout, a test a shorter one.
    explicit ProbeDelegate(QStringList args, double timeout = kTimeout);

    void applicationDidFinishLaunching() override;

    static constexpr double kTimeout = 420;
    static constexpr double kVisibilityDelay = 6;
    static constexpr qint64 kDefaultShow = 3;

    // What follows "usage: " when the arguments don't make a search.
    static const QString kUsage;
    // Asked of the first selected engine's page a few seconds in: whether the hidden page
    // believes itself visible and the size it lays out at.
    static const QString kVisibility;

    // The state as the state lines and the report write it: "waiting", …, "finished(nil)" or
    // "finished(Optional(MirvoImages.EngineError.<case>))".
    [[nodiscard]] static QString stateText(const EngineState &state);
    // The text in double quotes, with double quotes and backslashes escaped and control
    // characters written as backslash escapes.
    [[nodiscard]] static QString quoted(const QString &text);
    // "meaning: find=[…] ask=[…] not=[…] big=…" for the query of a search by words.
    [[nodiscard]] static QString meaningLine(const Query &query);
    // The rows of `table`, in order, that this query asks: those named in `keys` when given,
    // serving its kind of search, and logos-only rows only in a logo search.
    [[nodiscard]] static QList<EngineInfo> selection(const QList<EngineInfo> &table, const Query &query,
                                                     const std::optional<QSet<QString>> &keys);

    // The first `count` user-perceived characters of the text, or all of it when shorter.
    [[nodiscard]] static QString first(const QString &text, qsizetype count);
    // The hit's format, or failing that the one its full address shows; may be "".
    [[nodiscard]] static QString formatWord(const RawHit &hit);
    // "<word> <count>" per format word ("?" for none), sorted as texts.
    [[nodiscard]] static QStringList formatEntries(const QList<RawHit> &hits);
    // How many hits per engine the report lists: a whole number of 64 bits, 3 when there is
    // none, and 0 for a negative one.
    [[nodiscard]] static qint64 showCount(const std::optional<QString> &value);
    // The report's line for one hit: the video form for a video, the picture form otherwise.
    [[nodiscard]] static QString hitLine(const RawHit &hit);
    [[nodiscard]] static QString vectorLine(const RawHit &hit);
    [[nodiscard]] static QString matchLine(const RawHit &hit);
    // The hits whose page address holds a match of `pattern`; none for an invalid pattern.
    [[nodiscard]] static QList<RawHit> matching(const QList<RawHit> &hits, const QString &pattern);

    // Prints what the search found: its time, then a block per engine that took part.
    QCoro::Task<> report();

private:
    void found(const QString &key, const QList<RawHit> &hits);
    void changed(const QString &key, const EngineState &state);
    [[nodiscard]] double elapsed() const;
    [[nodiscard]] std::optional<Query> query();

    QCoro::Task<> finish();
    QCoro::Task<> checkVisibility(QString key);
    QCoro::Task<> reportEngine(EngineInfo row, QList<RawHit> hits, EngineState state);
    QCoro::Task<> download(RawHit raw);

    // The driver the search made for the engine, if any. Asking the runtime for one would
    // make it, and load a page the search never asked for.
    [[nodiscard]] static EngineDriver *existingDriver(const QString &key);

    QHash<QString, QList<RawHit>> m_found;
    std::map<QString, EngineState> m_states;
    const double m_timeout;
    Clock::time_point m_started = Clock::now();
};
