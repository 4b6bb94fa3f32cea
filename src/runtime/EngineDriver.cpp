#include "runtime/EngineDriver.h"

#include "platform/WebPage.h"
#include "platform/WebSetup.h"
#include "runtime/Log.h"
#include "runtime/Net.h"
#include "runtime/SignIn.h"
#include "runtime/SiteFault.h"
#include "runtime/WebRows.h"

#include <QCoro/QCoroTimer>
#include <QJsonValue>
#include <QRegularExpression>
#include <QTimer>
#include <QWebEnginePage>

#include <algorithm>

using namespace std::chrono_literals;

namespace {
constexpr auto kLoadPoll = 100ms;
constexpr auto kWaitPoll = 500ms;
constexpr auto kAddressPoll = 250ms;
constexpr auto kScrollPause = 1400ms;
constexpr auto kRobotPoll = 500ms;
// How long a page that is to rest may go on loading (the placeholder takes a moment) before it
// rests all the same, and how long a page made live again may take to load its last page.
constexpr auto kRestWait = 5s;
constexpr auto kReviveWait = 10s;
// Script answers are collected from the page; a short poll keeps quick scripts quick.
constexpr auto kScriptPoll = 20ms;
constexpr double kRobotReloadTimeout = 45;
constexpr int kRobotAddressChars = 160;
// Chromium's code for a navigation that was cancelled or replaced by another.
constexpr int kAborted = -3;

std::chrono::milliseconds millis(double seconds)
{
    return std::chrono::milliseconds(qint64(std::max(0.0, seconds) * 1000.0));
}

QString hostOf(const QUrl &url)
{
    return url.host().isEmpty() ? QStringLiteral("the page") : url.host();
}

const QStringList &titleWords()
{
    static const QStringList words{QStringLiteral("just a moment"), QStringLiteral("are you a robot"),
                                   QStringLiteral("unusual traffic"), QStringLiteral("attention required")};
    return words;
}

const QRegularExpression &probedHosts()
{
    static const QRegularExpression expression(QStringLiteral(
        "(^|\\.)(yandex|google|youtube|tineye|duckduckgo|saucenao|naver|x|twitter|pinterest|reddit|instagram|facebook|"
        "flickr|tumblr|tiktok|vimeo|dailymotion|bilibili|vk|vkvideo|rumble|twitch|brave|daum|so|sogou|baidu|copyseeker)\\."));
    return expression;
}

const QRegularExpression &signInAddress()
{
    static const QRegularExpression expression(
        QStringLiteral("/login|/i/flow/|/accounts/login|signin|sign_in|/auth\\b"));
    return expression;
}

// Reads the start of the page's visible text for the phrases of robot-check pages.
const QString kBodyProbe = QStringLiteral(
    "(function () {"
    " const text = document.body ? (document.body.innerText || '') : '';"
    " return /solve the challenge|unusual traffic|not a robot|verify you are (a )?human|are you a robot|"
    "security check to access|checking your browser|confirm you're not a robot|not a bot/"
    ".test(text.slice(0, 3000).toLowerCase()) ? 'robot' : 'ok';"
    "})()");

const QString kFrameHead = QStringLiteral("const __v = await (async () => {\n");
const QString kFrameTail = QStringLiteral(
    "\n})();\n"
    "return (__v === undefined || __v === null) ? '' : (typeof __v === 'string' ? __v : JSON.stringify(__v));");

const QStringList &liveSignInKeys()
{
    static const QStringList keys{QStringLiteral("x"), QStringLiteral("instagram"), QStringLiteral("pinterest"),
                                  QStringLiteral("facebook")};
    return keys;
}
} // namespace

EngineDriver::EngineDriver(EngineInfo engine, QObject *parent)
    : QObject(parent)
    , m_engine(std::move(engine))
    , m_page(new WebPage(WebSetup::profile(), this))
    , m_restTimer(new QTimer(this))
{
    m_restTimer->setSingleShot(true);
    m_restTimer->setInterval(kRestWait);
    connect(m_restTimer, &QTimer::timeout, this, &EngineDriver::restNow);
    // A load that ends because the next one replaced it leaves the page loading still, once
    // what the replacing call set off has been heard of.
    connect(m_page, &WebPage::settled, this, [this] {
        if (m_restWanted)
            QTimer::singleShot(0, this, [this] {
                if (m_restWanted && !m_page->isLoading())
                    restNow();
            });
    });
    connect(m_page, &WebPage::navigationFinished, this, [this] { ++m_finished; });
    connect(m_page, &WebPage::navigationFailed, this, [this](const WebPage::Failure &failure) {
        failed(failure.domain, failure.code, failure.description);
    });
    // A page whose own script never lets go answers nothing more: its process is ended, and
    // the next run starts on a fresh one.
    connect(m_page, &WebPage::stuck, this, &EngineDriver::stoppedAnswering);
    connect(m_page, &WebPage::processEnded, this, [this] {
        m_failure = EngineError::page(QStringLiteral("the page stopped working"));
        m_failureNamed = false;
        ++m_finished;
    });
    idle();
}

EngineDriver::~EngineDriver() = default;

void EngineDriver::setBusy(bool busy)
{
    m_busy = busy;
    // A run's failure is its own: what looks at the page between runs is told what it shows.
    m_runFailure.reset();
    // A new run may take the page anywhere.
    if (busy)
        m_heldForUser = false;
    if (!busy)
        Q_EMIT released();
}

QString EngineDriver::address() const
{
    return m_page->url().toString(QUrl::FullyEncoded);
}

void EngineDriver::failed(const QString &domain, int code, const QString &description)
{
    Log::write(QStringLiteral("%1: page error %2 %3 %4").arg(m_engine.name, domain).arg(code).arg(description));
    if (code == kAborted)
        return;
    const SiteFault fault = SiteFault::ofPage(m_loadHost, domain, code, description);
    m_failure = EngineError::page(fault.words(m_engine));
    m_failureNamed = fault.known();
    ++m_finished;
}

QCoro::Task<> EngineDriver::load(QString address, double timeout)
{
    const QUrl url(Net::prepared(address));
    if (!url.isValid() || url.scheme().isEmpty())
        throw EngineError::page(QStringLiteral("bad address"));
    const CancelToken run = token;
    run.check();
    checkAnswering();

    // A page that still owes an answer may be held by its own script, and a held page can't
    // take a load: the load goes to a fresh one.
    if (m_page->owing())
        giveUp();
    // A resting page wakes without asking for its last page: this load takes its place.
    wake(true);
    const int before = m_finished;
    m_failure.reset();
    m_loadHost = url.host();
    m_page->load(url);
    const auto deadline = Clock::now() + millis(timeout);
    // A failure every layer knows reads as they say it; any other names the host it was at.
    const auto pageError = [&] {
        if (m_failureNamed)
            return *m_failure;
        return EngineError::page(QStringLiteral("couldn't open %1: %2").arg(hostOf(url), m_failure->errorDescription()));
    };
    for (;;) {
        checkAnswering();
        if (m_finished != before && !m_page->isLoading())
            break;
        if (m_failure)
            throw pageError();
        if (Clock::now() > deadline) {
            if (m_finished > before)
                break;
            throw EngineError::timeout(hostOf(url) + QStringLiteral(" took too long"));
        }
        co_await run.sleep(kLoadPoll);
    }
    if (m_failure)
        throw pageError();
    co_await settleRobot(url);
    // A page served with an error status is a failure once it is no robot check (answered
    // above) and no sign-in wall, which the engine answers itself.
    if (const int status = m_page->errorStatus(); status >= 400 && !atSignInWall())
        throw EngineError::page(SiteFault::ofStatus(status, url.host()).words(m_engine));
}

QCoro::Task<QString> EngineDriver::eval(QString snippet)
{
    checkAnswering();
    if (givenUp())
        co_return QString();
    co_await live(Clock::now() + kReviveWait);
    auto asking = m_page->evaluate(snippet, WebPage::kAnswerLimit);
    const std::optional<QVariant> value = co_await asking;
    if (!value)
        stoppedAnswering();
    checkAnswering();
    co_return value && value->typeId() == QMetaType::QString ? value->toString() : QString();
}

QCoro::Task<QString> EngineDriver::run(QString script, Query query, double timeout)
{
    const CancelToken run = token;
    run.check();
    // The run's own time-out holds whatever the page does: every wait on the page below ends
    // by this deadline, answered or not.
    const auto deadline = Clock::now() + millis(timeout);
    const auto left = [deadline] {
        return std::max(0ms, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
    };
    // Each look waits for the page's answer at most the answer limit, within the run's own time:
    // a page that holds a look that long has stopped answering, and the run ends then.
    const auto look = [left] { return std::min(left(), WebPage::kAnswerLimit); };
    const auto unanswered = [this](std::chrono::milliseconds limit) {
        if (limit == WebPage::kAnswerLimit)
            stoppedAnswering();
        checkAnswering();
        return tooLong();
    };
    checkAnswering();
    // A page given up as stuck has nothing to run a script in until a load replaces it.
    if (givenUp())
        throw tooLong();
    const QList<QPair<QString, QJsonValue>> arguments{
        {QStringLiteral("B64"), query.b64},
        {QStringLiteral("W"), double(query.width)},
        {QStringLiteral("H"), double(query.height)},
        {QStringLiteral("Q"), query.text},
    };
    co_await live(std::min(deadline, Clock::now() + kReviveWait));
    const auto startLimit = look();
    auto starting = m_page->startCall(kFrameHead + script + kFrameTail, arguments, startLimit);
    const WebPage::Started started = co_await starting;
    if (!started.answered)
        throw unanswered(startLimit);
    if (started.id.isEmpty())
        throw EngineError::script(started.problem);
    for (;;) {
        // A script past its time is left running; its late answer is never collected.
        if (Clock::now() >= deadline)
            throw tooLong();
        const auto lookLimit = look();
        auto looking = m_page->lookAt(started.id, lookLimit);
        const WebPage::Call call = co_await looking;
        checkAnswering();
        switch (call.state) {
        case WebPage::Call::State::ok:
            co_return call.value;
        case WebPage::Call::State::error:
            throw EngineError::script(SiteFault::ofScript(call.value).words(m_engine));
        case WebPage::Call::State::gone:
            throw pageChanged();
        case WebPage::Call::State::unanswered:
            throw unanswered(lookLimit);
        case WebPage::Call::State::pending:
            break;
        }
        co_await run.sleep(std::min<std::chrono::milliseconds>(kScriptPoll, left()));
    }
}

QCoro::Task<QString> EngineDriver::wait(QString snippet, double timeout)
{
    const CancelToken run = token;
    const auto deadline = Clock::now() + millis(timeout);
    run.check();
    for (;;) {
        const QString answer = co_await eval(snippet);
        if (!answer.isEmpty())
            co_return answer;
        co_await run.sleep(kWaitPoll);
        if (Clock::now() >= deadline)
            co_return QString();
        run.check();
    }
}

QCoro::Task<QString> EngineDriver::waitURL(QString pattern, double timeout)
{
    const CancelToken run = token;
    const QRegularExpression expression(pattern);
    auto deadline = Clock::now() + millis(timeout);
    for (;;) {
        checkAnswering();
        const QString current = address();
        if (expression.match(current).hasMatch() && !m_page->isLoading())
            co_return current;
        if (!m_page->isLoading() && captchaAddress(current)) {
            co_await settleRobot(std::nullopt);
            deadline = Clock::now() + millis(timeout);
            continue;
        }
        if (Clock::now() > deadline)
            throw tooLong();
        co_await run.sleep(kAddressPoll);
    }
}

QCoro::Task<> EngineDriver::scrolls(int count)
{
    const CancelToken run = token;
    for (int i = 0; i < count; ++i) {
        co_await eval(QStringLiteral("window.scrollTo(0, document.body.scrollHeight); 'ok'"));
        co_await run.sleep(kScrollPause);
    }
}

QCoro::Task<> EngineDriver::pause(double seconds)
{
    const CancelToken run = token;
    co_await run.sleep(millis(seconds));
}

void EngineDriver::report(const QList<RawHit> &hits)
{
    QList<RawHit> kept;
    // A page's rows never name a file of this machine, whoever shows them next.
    for (const RawHit &hit : WebRows::kept(hits)) {
        if (!only || only(hit))
            kept.append(hit);
    }
    if (!kept.isEmpty() && onFound)
        onFound(kept);
}

EngineError EngineDriver::pageChanged()
{
    return EngineError::script(QStringLiteral("the page changed while the script ran"));
}

QString EngineDriver::placeholder(const EngineInfo &engine)
{
    QStringList uses;
    if (engine.photo)
        uses << QStringLiteral("picture searches");
    if (engine.words)
        uses << QStringLiteral("word searches");
    // Video-only and home-feed engines serve neither; name what they do serve.
    if (uses.isEmpty() && engine.videos)
        uses << QStringLiteral("video searches");
    if (uses.isEmpty() && engine.home)
        uses << QStringLiteral("the home page");
    return QStringLiteral(
               "<!doctype html><html><head><meta charset=\"utf-8\"><style>"
               "body{font:15px system-ui,-apple-system,sans-serif;color:#666;margin:0;"
               "display:flex;align-items:center;justify-content:center;height:90vh}"
               "div{text-align:center}"
               "@media (prefers-color-scheme: dark){body{color:#aaa;background:#2b2b2b}}"
               "</style></head><body><div><b>")
        + engine.name.toHtmlEscaped() + QStringLiteral("</b> isn't searching now.<br>It is used for ")
        + uses.join(QStringLiteral(" and ")) + QStringLiteral("; its page shows here while it searches.</div></body></html>");
}

void EngineDriver::idle()
{
    // A page resting on the placeholder shows it again once it is live.
    if (m_atPlaceholder && m_page->discarded())
        return;
    wake(true);
    m_page->setHtml(placeholder(m_engine));
    m_atPlaceholder = true;
}

bool EngineDriver::resting() const
{
    return m_page->discarded();
}

void EngineDriver::rest()
{
    m_restWanted = true;
    if (m_page->isLoading())
        m_restTimer->start();
    else
        restNow();
}

void EngineDriver::restNow()
{
    if (!m_restWanted)
        return;
    m_restWanted = false;
    m_restTimer->stop();
    // The user looks at the page, or a robot check or sign-in wall on it waits for them.
    if (watched || m_waitingUser || m_heldForUser)
        return;
    m_page->putAway();
}

void EngineDriver::holdForUser()
{
    m_heldForUser = true;
}

void EngineDriver::wake(bool replaced)
{
    // A page given up is woken only to be replaced, never to load the page that held it again.
    if (replaced)
        m_givenUp = false;
    m_restWanted = false;
    m_restTimer->stop();
    m_atPlaceholder = false;
    // Live before it is in sight, so that showing it asks for nothing more.
    m_page->revive(replaced ? WebPage::Revival::replaced : WebPage::Revival::lastPage);
    m_page->backInSight();
}

QCoro::Task<> EngineDriver::live(Clock::time_point until)
{
    const bool resting = m_page->discarded();
    wake(false);
    if (!resting)
        co_return;
    while (m_page->isLoading() && Clock::now() < until)
        co_await QCoro::sleepFor(kLoadPoll);
}

bool EngineDriver::givenUp() const
{
    return m_givenUp && m_page->discarded();
}

void EngineDriver::stoppedAnswering()
{
    if (m_busy && !m_runFailure)
        m_runFailure = tooLong();
    giveUp();
}

void EngineDriver::checkAnswering() const
{
    if (m_runFailure)
        throw *m_runFailure;
}

EngineError EngineDriver::tooLong() const
{
    return EngineError::timeout(m_engine.name + QStringLiteral(" took too long"));
}

void EngineDriver::giveUp()
{
    if (m_page->discarded())
        return;
    Log::write(m_engine.name + QStringLiteral(": the page stopped answering; it is given up"));
    m_restWanted = false;
    m_restTimer->stop();
    if (m_page->putAway())
        m_givenUp = true;
}

bool EngineDriver::captchaAddress(const QString &address) const
{
    const QString lower = address.toLower();
    for (const QString &marker : m_engine.captcha) {
        if (lower.contains(marker))
            return true;
    }
    return false;
}

QCoro::Task<bool> EngineDriver::isRobot()
{
    checkAnswering();
    const QUrl url = m_page->url();
    if (captchaAddress(address()))
        co_return true;
    const QString title = m_page->title().toLower();
    for (const QString &word : titleWords()) {
        if (title.contains(word))
            co_return true;
    }
    if (url.host().isEmpty() || !probedHosts().match(url.host().toLower()).hasMatch())
        co_return false;
    co_return (co_await eval(kBodyProbe)) == u"robot";
}

QCoro::Task<> EngineDriver::settleRobot(std::optional<QUrl> reload)
{
    if (!co_await isRobot())
        co_return;
    const CancelToken run = token;
    Log::write(m_engine.name + QStringLiteral(": robot check at ") + address().left(kRobotAddressChars));
    beginUserWait();
    const auto tell = [this](bool waiting) {
        if (onRobot)
            onRobot(waiting);
    };
    int seen = m_finished;
    // Every way out of the wait ends it: a cancellation, the deadline, and a look at a page
    // that stopped answering meanwhile. A wait left open would keep the engine shown as
    // waiting for the user, and its page from ever resting.
    try {
        for (;;) {
            co_await run.sleep(kRobotPoll);
            if (Clock::now() > userDeadline)
                throw EngineError::robot();
            if (m_finished != seen && !m_page->isLoading()) {
                seen = m_finished;
                if (!co_await isRobot())
                    break;
            }
        }
    } catch (...) {
        endUserWait();
        throw;
    }
    m_waitingUser = false;
    if (!reload) {
        tell(false);
        co_return;
    }
    try {
        co_await load(reload->toString(QUrl::FullyEncoded), kRobotReloadTimeout);
    } catch (...) {
        tell(false);
        throw;
    }
    tell(false);
}

void EngineDriver::beginUserWait()
{
    m_waitingUser = true;
    userDeadline = Clock::now() + (watched ? std::chrono::duration_cast<Clock::duration>(kWatchedWait)
                                           : std::chrono::duration_cast<Clock::duration>(kUserWait));
    if (onRobot)
        onRobot(true);
}

void EngineDriver::endUserWait()
{
    m_waitingUser = false;
    if (onRobot)
        onRobot(false);
}

bool EngineDriver::atSignInWall() const
{
    return !m_engine.signIn.isEmpty() && signInAddress().match(address().toLower()).hasMatch();
}

void EngineDriver::checkSignedIn(bool force) const
{
    if (m_engine.signIn.isEmpty())
        return;
    if (atSignInWall())
        throw EngineError::signIn();
    if (force && liveSignInKeys().contains(m_engine.key) && !SignIn::shared().isSignedIn(m_engine.key))
        throw EngineError::signIn();
}
