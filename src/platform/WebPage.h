#pragma once

#include <QCoro/QCoroTask>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <chrono>
#include <optional>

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

    // Where an asynchronous call stands when it is looked at.
    struct Call {
        enum class State { pending, ok, error, gone };
        State state = State::pending;
        QString value; // the answer when ok, the message when error
    };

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
    // How a discarded page is made live again: loading its last page anew, quietly (a load
    // that isn't reported as a navigation, with isLoading() true until it ends), or for another
    // load that takes the last one's place at once (load() and setHtml() wake a page so).
    enum class Revival { lastPage, replaced };
    // Makes a discarded page live again (showing its view does too, loading its last page).
    void revive(Revival revival = Revival::lastPage);

    // Evaluates a snippet in the page's own world; an error gives an invalid value.
    QCoro::Task<QVariant> evaluate(QString script);

    // Starts `body` as the body of an async function whose parameters are the named
    // arguments. Answers an id to look the call up with, or the reason it didn't start.
    QCoro::Task<QPair<QString, QString>> startCall(QString body, QList<QPair<QString, QJsonValue>> arguments);
    // Looks at a started call once. A settled call is forgotten by the page after it is read.
    QCoro::Task<Call> lookAt(QString id);

    // The same operations on a page of another owner, such as a browser tab. A page that
    // goes away meanwhile ends them: an invalid value, no id, a call that is gone.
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

private:
    class Page;
    Page *m_page;
    bool m_loading = false;
    int m_errorStatus = 0;
    bool m_quiet = false;
    bool m_waking = false;
};
