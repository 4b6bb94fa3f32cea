#pragma once

#include "runtime/RawHit.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

// The frame every command-line diagnostic mode runs in. A mode is one subclass, made only by
// the mode table with the arguments that follow its switch; the event loop calls
// applicationDidFinishLaunching() once, and from then on the mode drives the application's
// services on the main thread, reports on standard output and ends the process itself.
//
// Exit codes, the same in every mode: 0 done, 1 failure or time-out, 2 usage error or refusal,
// 3 the simulated quit of the photo-engine download test.
class DiagnosticDelegate : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DiagnosticDelegate)
public:
    static constexpr int kDone = 0;
    static constexpr int kFailed = 1;
    static constexpr int kRefused = 2;
    static constexpr int kSimulatedQuit = 3;

    ~DiagnosticDelegate() override;

    // Checks the arguments and starts the mode's work; called once, when launching has finished.
    virtual void applicationDidFinishLaunching() = 0;

    // The command-line arguments after the mode's switch, in their order.
    [[nodiscard]] const QStringList &args() const { return m_args; }

    // The element after the first one equal to `name`; none when `name` is absent or last.
    [[nodiscard]] std::optional<QString> option(const QString &name) const;
    // Whether any argument equals `name`, wherever it stands.
    [[nodiscard]] bool flag(const QString &name) const;

    // The comma-separated keys of an "--engines" value, empty pieces dropped, nothing trimmed.
    [[nodiscard]] static QSet<QString> engineKeys(const QString &value);
    // The hits whose key is not in `seen` yet, in order; their keys are added to `seen`.
    [[nodiscard]] static QList<RawHit> newHits(const QList<RawHit> &hits, QSet<QString> &seen);

    // One line of the mode's report on standard output.
    static void print(const QString &line);
    // Prints "usage: " and the text, and ends with kRefused.
    [[noreturn]] static void usage(const QString &text);
    // Ends the process at once with `code`: output is flushed, nothing else is torn down
    // (windows, pages and running tasks are left as they are).
    [[noreturn]] static void end(int code);
    // Whether the process runs in a test home (MVI_HOME).
    [[nodiscard]] static bool inTestHome();

    // Prints "TIMEOUT waiting for " and `what`, and ends with kFailed.
    [[noreturn]] static void gaveUp(const QString &what);
    // Tests `holds` first and sleeps `step` while it holds. Every wait of a mode has an end:
    // once `limit` has passed with `holds` still true, it gives up on `awaited()` (asked then,
    // so it can tell the state at that moment) rather than hang without a word.
    static QCoro::Task<> waitWhile(std::function<bool()> holds, std::chrono::milliseconds step,
                                   std::chrono::milliseconds limit, std::function<QString()> awaited);

    // After `seconds`, prints "TIMEOUT", runs `before` when given and ends with kFailed,
    // whatever the mode is doing then. Never cancelled: a mode that finishes first has ended
    // the process before it fires.
    void watchdog(double seconds, std::function<void()> before = {});

protected:
    explicit DiagnosticDelegate(QStringList args);

private:
    const QStringList m_args;
};
