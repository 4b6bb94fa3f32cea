#include "runtime/BrowserFetch.h"

#include "platform/Cancel.h"
#include "platform/PageHost.h"
#include "platform/WebPage.h"
#include "platform/WebSetup.h"

#include <QBuffer>
#include <QImageReader>
#include <QJsonValue>
#include <QTimer>
#include <QWebEnginePage>

using namespace std::chrono_literals;

namespace {
using Clock = std::chrono::steady_clock;

constexpr auto kSettlePoll = 50ms;
const QString kBlank = QStringLiteral("<html><body></body></html>");

// Fetches U with the site's cookies and answers its bytes as a data address, or '' for an
// answer that isn't successful or holds more than N bytes. The fetch is aborted after T ms
// whoever waits for it, so a page left behind stops reading too. Whether the bytes are a
// picture is decided outside.
const QString kFetchScript = QStringLiteral(R"(
const stop = new AbortController();
const timer = setTimeout(() => stop.abort(), T);
try {
    const answer = await fetch(U, { credentials: 'include', signal: stop.signal });
    if (!answer.ok || !answer.body || Number(answer.headers.get('content-length')) > N) {
        stop.abort();
        return '';
    }
    const reader = answer.body.getReader();
    const parts = [];
    let size = 0;
    for (;;) {
        const { done, value } = await reader.read();
        if (done)
            break;
        size += value.byteLength;
        if (size > N) {
            stop.abort();
            return '';
        }
        parts.push(value);
    }
    const blob = new Blob(parts, { type: answer.headers.get('content-type') || '' });
    return await new Promise(resolve => {
        const reader = new FileReader();
        reader.onload = () => resolve(typeof reader.result === 'string' ? reader.result : '');
        reader.onerror = () => resolve('');
        reader.readAsDataURL(blob);
    });
} finally {
    clearTimeout(timer);
}
)");

bool defaultPort(const QString &scheme, int port)
{
    return port == -1 || (scheme == u"https" && port == 443) || (scheme == u"http" && port == 80);
}

// What the page's location.origin reads once it stands on `base`.
QString originText(const QUrl &base)
{
    QUrl origin = base;
    if (defaultPort(base.scheme(), base.port()))
        origin.setPort(-1);
    origin.setPath(QString());
    return origin.toString(QUrl::FullyEncoded);
}
} // namespace

BrowserFetch::BrowserFetch()
    : m_page(new WebPage(WebSetup::profile(), this))
    , m_rest(new QTimer(this))
{
    // A page with no view gets its timers throttled; it lives with the engine pages.
    if (PageHost *host = PageHost::current())
        host->place(m_page->page());
    m_rest->setSingleShot(true);
    m_rest->setInterval(kRestAfter);
    connect(m_rest, &QTimer::timeout, this, &BrowserFetch::rest);
}

bool BrowserFetch::resting() const
{
    return m_page->discarded();
}

void BrowserFetch::rest()
{
    if (m_busy)
        return;
    if (m_page->isLoading()) {
        m_rest->start();
        return;
    }
    m_page->putAway();
}

BrowserFetch &BrowserFetch::shared()
{
    static BrowserFetch *instance = new BrowserFetch;
    return *instance;
}

std::optional<QUrl> BrowserFetch::base(const QString &address)
{
    const QUrl url(address);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    const QString scheme = url.scheme().isEmpty() ? QStringLiteral("https") : url.scheme().toLower();
    if (scheme != u"https" && scheme != u"http")
        return std::nullopt;
    QUrl base;
    base.setScheme(scheme);
    base.setHost(url.host());
    // The port stays: without it the picture would be on another origin than the page, and
    // the fetch would be refused.
    base.setPort(url.port());
    base.setPath(QStringLiteral("/"));
    return base;
}

const QString &BrowserFetch::fetchScript()
{
    return kFetchScript;
}

QList<QPair<QString, QJsonValue>> BrowserFetch::fetchArguments(const QString &address, const Bounded::Limit &limit)
{
    return {{QStringLiteral("U"), address},
            {QStringLiteral("N"), double(limit.bytes)},
            {QStringLiteral("T"), double(limit.deadline.count())}};
}

std::optional<QByteArray> BrowserFetch::picture(const QString &answer)
{
    const qsizetype comma = answer.indexOf(u',');
    if (comma < 0)
        return std::nullopt;
    const auto decoded = QByteArray::fromBase64Encoding(answer.mid(comma + 1).toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty())
        return std::nullopt;
    // "data:image/png;base64" → "image/png"
    const QString type = answer.left(comma).mid(5).section(u';', 0, 0).trimmed().toLower();
    if (type.startsWith(u"image/"))
        return decoded.decoded;
    // Servers label pictures loosely; bytes that decode are a picture whatever the label,
    // and an error page or a sign-in page never is.
    QBuffer buffer;
    buffer.setData(decoded.decoded);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    if (reader.read().isNull())
        return std::nullopt;
    return decoded.decoded;
}

QCoro::Task<std::optional<QByteArray>> BrowserFetch::get(QString address, Bounded::Limit limit)
{
    const CancelToken never = CancelToken::none();
    while (m_busy)
        co_await never.sleep(kTurnPoll);
    m_busy = true;
    m_rest->stop();
    const std::optional<QUrl> page = base(address);
    if (!page) {
        m_busy = false;
        co_return std::nullopt;
    }
    QString answer;
    try {
        // Live again before it is in sight, for the blank page that takes the last one's place.
        m_page->setHtml(kBlank, *page);
        m_page->backInSight();
        co_await settle(*page);
        answer = co_await fetch(address, limit);
    } catch (...) {
        answer.clear();
    }
    // Off the site's origin between fetches. (An empty document never commits, so the
    // page is emptied with the blank one on no origin.)
    m_page->setHtml(kBlank);
    m_busy = false;
    m_rest->start();
    co_return picture(answer);
}

QCoro::Task<> BrowserFetch::settle(QUrl base)
{
    // Until the blank page has committed, scripts still run in the one before it.
    const QString wanted = originText(base);
    const auto deadline = Clock::now() + kSettleLimit;
    const CancelToken never = CancelToken::none();
    while (Clock::now() < deadline) {
        auto asking = m_page->evaluate(QStringLiteral("location.origin"));
        const std::optional<QVariant> origin = co_await asking;
        if (!m_page->isLoading() && origin && origin->toString().compare(wanted, Qt::CaseInsensitive) == 0)
            co_return;
        co_await never.sleep(kSettlePoll);
    }
}

QCoro::Task<QString> BrowserFetch::fetch(QString address, Bounded::Limit limit)
{
    const std::optional<QString> answer = co_await WebPage::answerIn(QPointer<QWebEnginePage>(m_page->page()), kFetchScript,
                                                                     fetchArguments(address, limit), limit.deadline);
    co_return answer.value_or(QString());
}
