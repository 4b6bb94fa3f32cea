#pragma once

#include "platform/Cancel.h"
#include "runtime/EngineError.h"
#include "runtime/EngineInfo.h"
#include "runtime/Query.h"
#include "runtime/RawHit.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QTimer;
class WebPage;

// One engine's hidden page with the operations every engine is written in: load and wait,
// evaluate, run a scraper script with the query, wait for an answer or an address, scroll,
// pause and report. One driver per engine, kept for the life of the process, so the page and
// its scripts' globals carry over from search to search. Main thread only.
class EngineDriver final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EngineDriver)
public:
    using Clock = std::chrono::steady_clock;

    explicit EngineDriver(EngineInfo engine, QObject *parent = nullptr);
    ~EngineDriver() override;

    [[nodiscard]] const EngineInfo &engine() const { return m_engine; }
    [[nodiscard]] WebPage &webView() const { return *m_page; }

    // Opens an address and returns once it has loaded and any robot check on it is settled.
    QCoro::Task<> load(QString address, double timeout);
    // The value of a snippet when it is a string, else ""; during a run whose page stopped
    // answering it throws the run's failure (see runFailure()), as every operation below does.
    QCoro::Task<QString> eval(QString snippet);
    // Runs a scraper script as the body of an async function that sees B64, W, H and Q.
    QCoro::Task<QString> run(QString script, Query query, double timeout);
    // Evaluates the snippet every 500 ms until it answers something; "" at the deadline.
    QCoro::Task<QString> wait(QString snippet, double timeout);
    // Waits until the page's address matches the pattern and the page has stopped loading.
    QCoro::Task<QString> waitURL(QString pattern, double timeout);
    QCoro::Task<> scrolls(int count);
    QCoro::Task<> pause(double seconds);
    // Hands results on through onFound, after the `only` filter; never hands on nothing.
    void report(const QList<RawHit> &hits);
    // Shows the quiet placeholder page.
    void idle();
    // Lets the idle page give up its content process: once it has stopped loading (the
    // placeholder it was just sent to, say) it is taken out of sight and discarded, unless a run,
    // the engine pages window or a robot check wanted it meanwhile. It keeps its address and
    // history, and the next operation that needs the page makes it live again.
    void rest();
    // Whether the page has given up its process.
    [[nodiscard]] bool resting() const;
    // Keeps the page live, whoever asks it to rest, until the next run: it was left at a robot
    // check or sign-in wall for the user to answer.
    void holdForUser();

    // Whether the page shows a robot check now.
    QCoro::Task<bool> isRobot();
    // Throws the sign-in error when the page is a sign-in wall, or, when forced, when a site
    // that needs a live sign-in isn't signed in.
    void checkSignedIn(bool force) const;
    // Whether the page is the site's sign-in wall, where the user would sign in.
    [[nodiscard]] bool atSignInWall() const;

    [[nodiscard]] int finished() const { return m_finished; }
    [[nodiscard]] const std::optional<EngineError> &failure() const { return m_failure; }
    // The failure of the run whose page stopped answering and was given up: every operation
    // the run still makes throws it, and the run ends with it, whatever its flow made of it.
    // It ends with the run; the next one starts on a fresh page.
    [[nodiscard]] const std::optional<EngineError> &runFailure() const { return m_runFailure; }
    [[nodiscard]] bool waitingUser() const { return m_waitingUser; }
    // A wait for the user to answer a robot check on this page, as the engine pages window
    // shows it: begin sets the waiting state and its deadline (the long one while the page is
    // watched) and tells onRobot; end clears the state and tells onRobot it is over.
    void beginUserWait();
    void endUserWait();
    [[nodiscard]] static QString placeholder(const EngineInfo &engine);
    // The error of a script run whose page navigated away under it: the expected end of a
    // run that submits a form or lets the site leave for its results.
    [[nodiscard]] static EngineError pageChanged();

    // Set by the scheduler for each run.
    std::function<void(const QList<RawHit> &)> onFound;
    std::function<void(bool)> onRobot;
    CancelToken token;
    // When set, report() passes on only what it accepts; a flow sets it for its own reports.
    std::function<bool(const RawHit &)> only;
    // True while the user looks at this page; such a page keeps its page after a run and
    // gets the long robot wait.
    bool watched = false;
    // When the current robot wait gives up; the engine pages window may move it.
    Clock::time_point userDeadline{};

    // A run on this driver at a time: a cancelled run ends before the next one starts, so
    // nothing of it can reach the next search.
    [[nodiscard]] bool busy() const { return m_busy; }
    void setBusy(bool busy);

    static constexpr auto kUserWait = std::chrono::seconds(45);
    static constexpr auto kWatchedWait = std::chrono::seconds(600);

Q_SIGNALS:
    void released();

private:
    // Makes a resting page live again before an operation on it; the page may move, so it is no
    // longer known to show the placeholder.
    // `replaced`: a load takes the place of the page's last one at once, which isn't asked for.
    void wake(bool replaced);
    // The same, and waits (until `until` at the latest) while the page loads its last page anew:
    // a script then runs where it would have run had the page never rested.
    QCoro::Task<> live(Clock::time_point until);
    // Ends the page's content process, whatever wants it live: its own script holds it, so it
    // answers nothing. It keeps its address, and only a load or the placeholder wakes it.
    void giveUp();
    // The page held a look past the answer limit: the run on it ends with its engine's failure,
    // and the page is given up.
    void stoppedAnswering();
    // Throws the run's failure once its page stopped answering.
    void checkAnswering() const;
    [[nodiscard]] EngineError tooLong() const;
    // Whether the page was given up and nothing has replaced it yet.
    [[nodiscard]] bool givenUp() const;
    void restNow();
    void failed(const QString &domain, int code, const QString &description);
    QCoro::Task<> settleRobot(std::optional<QUrl> reload);
    [[nodiscard]] bool captchaAddress(const QString &address) const;
    [[nodiscard]] QString address() const;

    const EngineInfo m_engine;
    WebPage *m_page;
    bool m_waitingUser = false;
    int m_finished = 0;
    std::optional<EngineError> m_failure;
    std::optional<EngineError> m_runFailure;
    // The failure reads as every layer says it, without the host it was at.
    bool m_failureNamed = false;
    // The host of the page being loaded: a failure names its site.
    QString m_loadHost;
    bool m_busy = false;
    bool m_restWanted = false;
    bool m_heldForUser = false;
    bool m_atPlaceholder = false;
    bool m_givenUp = false;
    QTimer *m_restTimer;
};
