#include "platform/WebPage.h"

#include "platform/Cancel.h"
#include "platform/TestNetwork.h"
#include "platform/WebSetup.h"

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPromise>
#include <QScopedValueRollback>
#include <QWebEngineCertificateError>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineSettings>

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
{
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
    return discarded();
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

QCoro::Task<QVariant> WebPage::evaluate(QString script)
{
    return evaluateIn(QPointer<QWebEnginePage>(m_page), std::move(script));
}

QCoro::Task<QPair<QString, QString>> WebPage::startCall(QString body, QList<QPair<QString, QJsonValue>> arguments)
{
    m_page->lastError.clear();
    const QString id = co_await startCallIn(QPointer<QWebEnginePage>(m_page), std::move(body), std::move(arguments));
    if (id.isEmpty()) {
        const QString reason = m_page->lastError.isEmpty() ? QStringLiteral("the script could not start") : m_page->lastError;
        co_return qMakePair(QString(), reason);
    }
    co_return qMakePair(id, QString());
}

QCoro::Task<WebPage::Call> WebPage::lookAt(QString id)
{
    return lookAtIn(QPointer<QWebEnginePage>(m_page), std::move(id));
}

QCoro::Task<QVariant> WebPage::evaluateIn(QPointer<QWebEnginePage> page, QString script)
{
    if (!page)
        co_return QVariant();
    auto promise = std::make_shared<QPromise<QVariant>>();
    QFuture<QVariant> future = promise->future();
    promise->start();
    page->runJavaScript(script, QWebEngineScript::MainWorld, [promise](const QVariant &value) {
        promise->addResult(value);
        promise->finish();
    });
    // A page that goes away drops the callback, and with it the promise, which ends the wait.
    promise.reset();
    co_await future;
    co_return future.resultCount() > 0 ? future.result() : QVariant();
}

QCoro::Task<QString> WebPage::startCallIn(QPointer<QWebEnginePage> page, QString body,
                                          QList<QPair<QString, QJsonValue>> arguments)
{
    // One count for every page: ids never meet, whichever page a call runs in.
    static quint64 calls = 0;
    const QString id = QStringLiteral("c%1").arg(++calls);
    QStringList names;
    QStringList values;
    for (const auto &[name, value] : arguments) {
        names << name;
        values << literal(value);
    }
    // The settled value or error waits in a page global until it is looked at.
    const QString script = QStringLiteral(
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
    const QVariant started = co_await evaluateIn(page, script);
    co_return started.toString() == u"started" ? id : QString();
}

QCoro::Task<WebPage::Call> WebPage::lookAtIn(QPointer<QWebEnginePage> page, QString id)
{
    const QString script = QStringLiteral(
        "(function () {\n"
        "  const calls = window.__mvCalls;\n"
        "  const call = calls && calls[%1];\n"
        "  if (!call) return 'gone';\n"
        "  if (call.state === 'pending') return 'pending';\n"
        "  delete calls[%1];\n"
        "  return JSON.stringify(call);\n"
        "})()")
                               .arg(literal(id));
    const QString answer = (co_await evaluateIn(page, script)).toString();
    if (answer == u"pending")
        co_return Call{Call::State::pending, {}};
    const QJsonObject settled = QJsonDocument::fromJson(answer.toUtf8()).object();
    if (settled.isEmpty())
        co_return Call{Call::State::gone, {}};
    const bool ok = settled.value(u"state").toString() == u"ok";
    co_return Call{ok ? Call::State::ok : Call::State::error, settled.value(u"value").toString()};
}

QCoro::Task<std::optional<QString>> WebPage::answerIn(QPointer<QWebEnginePage> page, QString body,
                                                      QList<QPair<QString, QJsonValue>> arguments,
                                                      std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    const QString id = co_await startCallIn(page, std::move(body), std::move(arguments));
    if (id.isEmpty())
        co_return std::nullopt;
    const CancelToken never = CancelToken::none();
    for (;;) {
        const Call call = co_await lookAtIn(page, id);
        switch (call.state) {
        case Call::State::ok:
            co_return call.value;
        case Call::State::error:
        case Call::State::gone:
            co_return std::nullopt;
        case Call::State::pending:
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            co_return std::nullopt;
        co_await never.sleep(kCallPoll);
    }
}
