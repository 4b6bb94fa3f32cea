#include "platform/WebPage.h"

#include "platform/Cancel.h"
#include "platform/HeapTrim.h"
#include "platform/PageHost.h"
#include "platform/TestNetwork.h"
#include "platform/WebSetup.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPromise>
#include <QScopedValueRollback>
#include <QTimer>
#include <QWebEngineCertificateError>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineSettings>

#include <algorithm>
#include <memory>
#include <utility>

using namespace std::chrono_literals;

namespace {
constexpr auto kCallPoll = 50ms;

QString domainName(QWebEngineLoadingInfo::ErrorDomain domain)
{
    switch (domain) {
    case QWebEngineLoadingInfo::NoErrorDomain:
        return QStringLiteral("NoError");
    case QWebEngineLoadingInfo::InternalErrorDomain:
        return QStringLiteral("Internal");
    case QWebEngineLoadingInfo::ConnectionErrorDomain:
        return QStringLiteral("Connection");
    case QWebEngineLoadingInfo::CertificateErrorDomain:
        return QStringLiteral("Certificate");
    case QWebEngineLoadingInfo::HttpErrorDomain:
        return QStringLiteral("Http");
    case QWebEngineLoadingInfo::FtpErrorDomain:
        return QStringLiteral("Ftp");
    case QWebEngineLoadingInfo::DnsErrorDomain:
        return QStringLiteral("Dns");
    case QWebEngineLoadingInfo::HttpStatusCodeDomain:
        return QStringLiteral("HttpStatus");
    }
    return QStringLiteral("Unknown");
}

// A look into a page has two ends, its answer and its time-out: whichever comes first resumes
// the caller, and the other finds it done and does nothing.
struct Wait {
    bool done = false;
    QPromise<std::optional<QVariant>> promise;
    std::function<void()> heard;
    // The time-out's timer: stopped by an answer, so quick answers leave no timers behind.
    QTimer *timer = nullptr;

    void end(std::optional<QVariant> value)
    {
        if (std::exchange(done, true))
            return;
        if (timer) {
            timer->stop();
            std::exchange(timer, nullptr)->deleteLater();
        }
        promise.addResult(std::move(value));
        promise.finish();
    }
    void hear()
    {
        if (heard)
            std::exchange(heard, {})();
    }
};

// Ends a look whose page went away without answering: no value, and nothing owed.
struct Gone {
    explicit Gone(std::shared_ptr<Wait> wait)
        : wait(std::move(wait))
    {
    }
    ~Gone()
    {
        wait->hear();
        wait->end(QVariant());
    }
    Q_DISABLE_COPY_MOVE(Gone)
    std::shared_ptr<Wait> wait;
};

QString callId()
{
    static quint64 calls = 0;
    return QStringLiteral("c%1").arg(++calls);
}

QString literal(const QJsonValue &value)
{
    // Wrapping in an array gives valid JSON for every value, strings and numbers included.
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}
} // namespace

class WebPage::Page final : public QWebEnginePage
{
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    // Engine pages open no windows or pop-ups and never show a file picker.
    QWebEnginePage *createWindow(WebWindowType) override { return nullptr; }
    QStringList chooseFiles(FileSelectionMode, const QStringList &, const QStringList &) override { return {}; }
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override
    {
        return !refusing && QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
    }
    // A script that doesn't even parse leaves only its console message behind.
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message, int, const QString &) override
    {
        if (level == ErrorMessageLevel)
            lastError = message;
    }

public:
    QString lastError;
    // Set while a discarded page is made live only to load another page at once: the load of
    // its last page that waking starts is refused before it asks the site for anything.
    bool refusing = false;
};

WebPage::WebPage(QWebEngineProfile *profile, QObject *parent)
    : QObject(parent)
    , m_page(new Page(profile, this))
    , m_watch(new QTimer(this))
{
    m_watch->setSingleShot(true);
    connect(m_watch, &QTimer::timeout, this, &WebPage::watchOwed);
    WebSetup::track(m_page);
    // Hidden pages have no use for site icons; not asking keeps their traffic to what they need.
    m_page->settings()->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
    connect(m_page, &QWebEnginePage::loadStarted, this, [this] {
        if (!m_quiet)
            m_loading = true;
    });
    connect(m_page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo &info) {
        if (m_quiet)
            return;
        if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus) {
            m_loading = true;
            return;
        }
        m_loading = false;
        // A woken page loading its last page anew is where it was before it rested, as far as
        // anyone using it can tell: that load is no navigation of theirs.
        if (std::exchange(m_waking, false)) {
            Q_EMIT settled();
            return;
        }
        switch (info.status()) {
        case QWebEngineLoadingInfo::LoadStartedStatus:
        case QWebEngineLoadingInfo::LoadStoppedStatus:
            break;
        case QWebEngineLoadingInfo::LoadSucceededStatus:
            m_errorStatus = 0;
            Q_EMIT navigationFinished();
            break;
        case QWebEngineLoadingInfo::LoadFailedStatus:
            // A page served with an error status still loaded: sites answer robot checks
            // with 403 and 429 pages, and those must be looked at before the status counts.
            if (info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain && !info.isErrorPage()) {
                m_errorStatus = info.errorCode();
                Q_EMIT navigationFinished();
            } else {
                Q_EMIT navigationFailed({domainName(info.errorDomain()), info.errorCode(), info.errorString()});
            }
            break;
        }
        Q_EMIT settled();
    });
    connect(m_page, &QWebEnginePage::renderProcessTerminated, this, [this] {
        // The process a discarded page gave up ends as it should.
        if (m_quiet || discarded())
            return;
        m_loading = false;
        m_owed.clear();
        Q_EMIT processEnded();
    });
    connect(m_page, &QWebEnginePage::certificateError, this, [](const QWebEngineCertificateError &error) {
        auto copy = error;
        if (TestNetwork::trusts(copy.certificateChain(), copy.url().host()))
            copy.acceptCertificate();
        else
            copy.rejectCertificate();
    });
}

WebPage::~WebPage() = default;

QWebEnginePage *WebPage::page() const
{
    return m_page;
}

void WebPage::load(const QUrl &url)
{
    revive(Revival::replaced);
    m_loading = true;
    m_page->load(url);
}

void WebPage::setHtml(const QString &html, const QUrl &base)
{
    revive(Revival::replaced);
    m_loading = true;
    m_page->setHtml(html, base);
}

void WebPage::stop()
{
    m_page->triggerAction(QWebEnginePage::Stop);
}

QUrl WebPage::url() const
{
    return m_page->url();
}

QString WebPage::title() const
{
    return m_page->title();
}

bool WebPage::isLoading() const
{
    return m_loading;
}

bool WebPage::discarded() const
{
    return m_page->lifecycleState() == QWebEnginePage::LifecycleState::Discarded;
}

bool WebPage::discard()
{
    if (discarded())
        return true;
    if (m_page->isVisible())
        return false;
    const QScopedValueRollback quiet(m_quiet, true);
    m_page->setLifecycleState(QWebEnginePage::LifecycleState::Discarded);
    m_loading = false;
    // Nothing is owed by a process that has gone; its answers will never come.
    if (discarded())
        m_owed.clear();
    return discarded();
}

bool WebPage::putAway()
{
    // Out of the host's sight first: the web engine discards only a page nobody sees.
    if (PageHost *host = PageHost::current())
        host->rest(page());
    if (!discard())
        return false;
    HeapTrim::soon();
    return true;
}

void WebPage::backInSight()
{
    if (PageHost *host = PageHost::current())
        host->wake(page());
}

void WebPage::revive(Revival revival)
{
    if (!discarded())
        return;
    if (revival == Revival::replaced) {
        m_waking = false;
        const QScopedValueRollback quiet(m_quiet, true);
        const QScopedValueRollback refusing(m_page->refusing, true);
        m_page->setLifecycleState(QWebEnginePage::LifecycleState::Active);
        return;
    }
    m_waking = true;
    m_loading = true;
    m_page->setLifecycleState(QWebEnginePage::LifecycleState::Active);
}

QCoro::Task<std::optional<QVariant>> WebPage::ask(QPointer<QWebEnginePage> page, QString script,
                                                  std::chrono::milliseconds limit, std::function<void()> heard)
{
    if (!page)
        co_return QVariant();
    auto wait = std::make_shared<Wait>();
    wait->heard = std::move(heard);
    QFuture<std::optional<QVariant>> future = wait->promise.future();
    wait->promise.start();
    // The callback never comes while the page's own script runs without end: the wait has a
    // timer of its own, apart from the page, so it ends even when the page has gone. It runs
    // before the page is asked, as a page may answer inside the call (a discarded one does):
    // the answer then stops it at once instead of leaving it, and the wait, for `limit`.
    wait->timer = new QTimer(QCoreApplication::instance());
    wait->timer->setObjectName(QLatin1String(kAnswerTimer));
    wait->timer->setSingleShot(true);
    QObject::connect(wait->timer, &QTimer::timeout, wait->timer, [wait] { wait->end(std::nullopt); });
    wait->timer->start(limit);
    // A page that goes away drops the callback uncalled, and with it the last copy of `gone`.
    auto gone = std::make_shared<Gone>(wait);
    page->runJavaScript(script, QWebEngineScript::MainWorld, [wait, gone](const QVariant &value) {
        wait->hear();
        wait->end(value);
    });
    co_await future;
    co_return future.result();
}

QCoro::Task<std::optional<QVariant>> WebPage::look(QString script, std::chrono::milliseconds limit)
{
    const quint64 look = ++m_looks;
    m_owed.insert(look, std::chrono::steady_clock::now());
    // Watched even when the caller gave up sooner: a page whose answer is this late is stuck,
    // whoever asked.
    if (!m_watch->isActive())
        m_watch->start(kAnswerLimit);
    const QPointer<WebPage> self(this);
    auto asking = ask(QPointer<QWebEnginePage>(m_page), std::move(script), limit, [self, look] {
        if (self)
            self->m_owed.remove(look);
    });
    co_return co_await asking;
}

void WebPage::watchOwed()
{
    if (m_owed.isEmpty())
        return;
    const auto oldest = *std::min_element(m_owed.cbegin(), m_owed.cend());
    const auto now = std::chrono::steady_clock::now();
    if (now - oldest >= kAnswerLimit) {
        m_owed.clear();
        Q_EMIT stuck();
        return;
    }
    m_watch->start(std::chrono::duration_cast<std::chrono::milliseconds>(oldest + kAnswerLimit - now) + 1ms);
}

QCoro::Task<std::optional<QVariant>> WebPage::evaluate(QString script, std::chrono::milliseconds limit)
{
    return look(std::move(script), limit);
}

QCoro::Task<WebPage::Started> WebPage::startCall(QString body, QList<QPair<QString, QJsonValue>> arguments,
                                                 std::chrono::milliseconds limit)
{
    m_page->lastError.clear();
    // One count for every page: ids never meet, whichever page a call runs in.
    const QString id = callId();
    auto looking = look(startScript(id, body, arguments), limit);
    const std::optional<QVariant> started = co_await looking;
    if (!started)
        co_return Started{QString(), QString(), false};
    if (started->toString() != u"started") {
        const QString reason = m_page->lastError.isEmpty() ? QStringLiteral("the script could not start") : m_page->lastError;
        co_return Started{QString(), reason, true};
    }
    co_return Started{id, QString(), true};
}

QCoro::Task<WebPage::Call> WebPage::lookAt(QString id, std::chrono::milliseconds limit)
{
    auto looking = look(lookScript(id), limit);
    const std::optional<QVariant> answer = co_await looking;
    co_return called(answer);
}

QCoro::Task<QVariant> WebPage::evaluateIn(QPointer<QWebEnginePage> page, QString script)
{
    auto asking = ask(std::move(page), std::move(script), kAnswerLimit, {});
    const std::optional<QVariant> value = co_await asking;
    co_return value.value_or(QVariant());
}

QCoro::Task<QString> WebPage::startCallIn(QPointer<QWebEnginePage> page, QString body,
                                          QList<QPair<QString, QJsonValue>> arguments)
{
    const QString id = callId();
    auto asking = ask(std::move(page), startScript(id, body, arguments), kAnswerLimit, {});
    const std::optional<QVariant> started = co_await asking;
    co_return started && started->toString() == u"started" ? id : QString();
}

QCoro::Task<WebPage::Call> WebPage::lookAtIn(QPointer<QWebEnginePage> page, QString id)
{
    auto asking = ask(std::move(page), lookScript(id), kAnswerLimit, {});
    const std::optional<QVariant> answer = co_await asking;
    co_return called(answer);
}

QString WebPage::startScript(const QString &id, const QString &body, const QList<QPair<QString, QJsonValue>> &arguments)
{
    QStringList names;
    QStringList values;
    for (const auto &[name, value] : arguments) {
        names << name;
        values << literal(value);
    }
    // The settled value or error waits in a page global until it is looked at.
    return QStringLiteral(
               "(function () {\n"
               "  const calls = window.__mvCalls || (window.__mvCalls = {});\n"
               "  const id = %1;\n"
               "  calls[id] = { state: 'pending' };\n"
               "  (async function (%2) {\n%3\n})(%4).then(\n"
               "    v => { calls[id] = { state: 'ok', value: typeof v === 'string' ? v : '' }; },\n"
               "    e => { calls[id] = { state: 'error', value: String(e && e.message !== undefined ? e.message : e) }; });\n"
               "  return 'started';\n"
               "})()")
        .arg(literal(id), names.join(u", "), body, values.join(u", "));
}

QString WebPage::lookScript(const QString &id)
{
    return QStringLiteral(
               "(function () {\n"
               "  const calls = window.__mvCalls;\n"
               "  const call = calls && calls[%1];\n"
               "  if (!call) return 'gone';\n"
               "  if (call.state === 'pending') return 'pending';\n"
               "  delete calls[%1];\n"
               "  return JSON.stringify(call);\n"
               "})()")
        .arg(literal(id));
}

WebPage::Call WebPage::called(const std::optional<QVariant> &answer)
{
    if (!answer)
        return Call{Call::State::unanswered, {}};
    const QString text = answer->toString();
    if (text == u"pending")
        return Call{Call::State::pending, {}};
    const QJsonObject settled = QJsonDocument::fromJson(text.toUtf8()).object();
    if (settled.isEmpty())
        return Call{Call::State::gone, {}};
    const bool ok = settled.value(u"state").toString() == u"ok";
    return Call{ok ? Call::State::ok : Call::State::error, settled.value(u"value").toString()};
}

QCoro::Task<std::optional<QString>> WebPage::answerIn(QPointer<QWebEnginePage> page, QString body,
                                                      QList<QPair<QString, QJsonValue>> arguments,
                                                      std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Every look waits only as long as the whole call may still take.
    const auto left = [deadline] {
        return std::max(0ms, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()));
    };
    const QString id = callId();
    auto starting = ask(page, startScript(id, body, arguments), left(), {});
    const std::optional<QVariant> started = co_await starting;
    if (!started || started->toString() != u"started")
        co_return std::nullopt;
    const CancelToken never = CancelToken::none();
    for (;;) {
        auto looking = ask(page, lookScript(id), left(), {});
        const std::optional<QVariant> answer = co_await looking;
        const Call call = called(answer);
        switch (call.state) {
        case Call::State::ok:
            co_return call.value;
        case Call::State::error:
        case Call::State::gone:
        case Call::State::unanswered:
            co_return std::nullopt;
        case Call::State::pending:
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            co_return std::nullopt;
        co_await never.sleep(kCallPoll);
    }
}
