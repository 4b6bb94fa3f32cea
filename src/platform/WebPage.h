#pragma once

#include <QCoro/QCoroTask>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QHash>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <chrono>
#include <functional>
#include <optional>

class QTimer;
class QWebEnginePage;
class QWebEngineProfile;

// One web page with the operations the engines are written in: load, evaluate a snippet,
// and an asynchronous script call with named arguments that awaits a promise. It refuses
// file pickers and new windows, and reports finished and failed navigations and the end of
// its content process. Arguments reach the page only as JSON literals, never as script text.
class WebPage final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WebPage)
public:
    struct Failure {
        QString domain;
        int code = 0;
        QString description;
    };

    // Where an asynchronous call stands when it is looked at; unanswered when the page gave no
    // answer to the look in time, so how the call stands isn't known.
    struct Call {
        enum class State { pending, ok, error, gone, unanswered };
        State state = State::pending;
        QString value; // the answer when ok, the message when error
    };
    // How a call's start went: its id to look it up with, or the reason it didn't start; not
    // answered when the page gave no answer in time.
    struct Started {
        QString id;
        QString problem;
        bool answered = true;
    };

    // How long a look into a page may wait for the page's answer. A page answers at once unless
    // its own script holds its one thread, and one that hasn't answered in this time is stuck:
    // its answer may never come.
    static constexpr std::chrono::milliseconds kAnswerLimit{10000};
    // The name of a look's time-out timer, a child of the application from the look until
    // the page answers or the time is up.
    static constexpr const char *kAnswerTimer = "WebPage answer time-out";

    explicit WebPage(QWebEngineProfile *profile, QObject *parent = nullptr);
    ~WebPage() override;

    [[nodiscard]] QWebEnginePage *page() const;

    void load(const QUrl &url);
    void setHtml(const QString &html, const QUrl &base = {});
    void stop();
    [[nodiscard]] QUrl url() const;
    [[nodiscard]] QString title() const;
    [[nodiscard]] bool isLoading() const;
    // The error status (400 and up) the last finished navigation's page was served with, 0
    // for a page served without one.
    [[nodiscard]] int errorStatus() const { return m_errorStatus; }

    // A discarded page has given up its content process: it keeps its address, title and
    // history, runs nothing, and loads its last page anew once it is live again.
    [[nodiscard]] bool discarded() const;
    // Discards the page, quietly: a load it ends is reported to nobody. The web engine keeps a
    // page that is seen live, so only a page out of sight can be: answers whether it is now.
    bool discard();
    // Takes the page out of the host's sight and discards it, then gives the heap back what its
    // process left: answers whether it is discarded now.
    bool putAway();
    // Puts the page back in the host's sight, the other half of putAway(). Made live first
    // (revive(), load() or setHtml()), it loads nothing more for being shown.
    void backInSight();
    // How a discarded page is made live again: loading its last page anew, quietly (a load
    // that isn't reported as a navigation, with isLoading() true until it ends), or for another
    // load that takes the last one's place at once (load() and setHtml() wake a page so).
    enum class Revival { lastPage, replaced };
    // Makes a discarded page live again (showing its view does too, loading its last page).
    void revive(Revival revival = Revival::lastPage);

    // Evaluates a snippet in the page's own world: its value (an invalid one for an error or
    // a page that went away), or none when the page didn't answer within `limit`.
    QCoro::Task<std::optional<QVariant>> evaluate(QString script, std::chrono::milliseconds limit = kAnswerLimit);

    // Starts `body` as the body of an async function whose parameters are the named
    // arguments, waiting at most `limit` for the page to take it.
    QCoro::Task<Started> startCall(QString body, QList<QPair<QString, QJsonValue>> arguments,
                                   std::chrono::milliseconds limit = kAnswerLimit);
    // Looks at a started call once, waiting at most `limit` for the page's answer. A settled
    // call is forgotten by the page after it is read.
    QCoro::Task<Call> lookAt(QString id, std::chrono::milliseconds limit = kAnswerLimit);

    // Whether a look into the page is still waiting for its answer, or was given up on unanswered
    // and the page hasn't answered it since.
    [[nodiscard]] bool owing() const { return !m_owed.isEmpty(); }

    // The same operations on a page of another owner, such as a browser tab, each waiting at most
    // kAnswerLimit for the page's answer. A page that goes away or doesn't answer in time ends
    // them: an invalid value, no id, a call that is gone or unanswered.
    static QCoro::Task<QVariant> evaluateIn(QPointer<QWebEnginePage> page, QString script);
    // The id of the started call, or "" when it didn't start.
    static QCoro::Task<QString> startCallIn(QPointer<QWebEnginePage> page, QString body,
                                            QList<QPair<QString, QJsonValue>> arguments);
    static QCoro::Task<Call> lookAtIn(QPointer<QWebEnginePage> page, QString id);
    // Starts the call and looks at it until it settles: its answer, or none when it didn't
    // start, threw, lost its page or outlasted `limit` (it is then left running, and its late
    // answer is never collected).
    static QCoro::Task<std::optional<QString>> answerIn(QPointer<QWebEnginePage> page, QString body,
                                                        QList<QPair<QString, QJsonValue>> arguments,
                                                        std::chrono::milliseconds limit);

Q_SIGNALS:
    void navigationFinished();
    void navigationFailed(const WebPage::Failure &failure);
    void processEnded();
    // The page stopped loading, however its load ended.
    void settled();
    // A look into the page has had no answer for kAnswerLimit: the page's own script holds it.
    // It is told once for the looks owed then.
    void stuck();

private:
    class Page;
    // Asks the page to evaluate `script` and waits at most `limit` for its answer; `heard` is
    // told when the page answers or goes away, however late.
    static QCoro::Task<std::optional<QVariant>> ask(QPointer<QWebEnginePage> page, QString script,
                                                    std::chrono::milliseconds limit, std::function<void()> heard);
    // A look of this page's own: owed until the page answers it.
    QCoro::Task<std::optional<QVariant>> look(QString script, std::chrono::milliseconds limit);
    static QString startScript(const QString &id, const QString &body, const QList<QPair<QString, QJsonValue>> &arguments);
    static QString lookScript(const QString &id);
    static Call called(const std::optional<QVariant> &answer);

    // Tells stuck() once the oldest look still owed is kAnswerLimit old.
    void watchOwed();

    Page *m_page;
    // The looks not yet answered, with when each was asked.
    QHash<quint64, std::chrono::steady_clock::time_point> m_owed;
    QTimer *m_watch;
    quint64 m_looks = 0;
    bool m_loading = false;
    int m_errorStatus = 0;
    bool m_quiet = false;
    bool m_waking = false;
};
