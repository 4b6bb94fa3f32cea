/*
 * Plays a result's video in a web view by trying its sources one after another. play starts
 * gather, which waits for the source list, and next takes the first one left and shows it as a
 * video element, an embedded frame or the site's own page. Scripts injected into the documents
 * report over a web channel to receive, which accepts only messages with the current document's
 * token and calls next when a file fails. m_task numbers the requests, so a late list for an
 * earlier result is dropped. Mouse and wheel events are filtered on the view's child widgets.
 */
#include "video/PlayerWebView.h"

#include "platform/TestNetwork.h"
#include "platform/WebSetup.h"
#include "runtime/Hit.h"
#include "runtime/Log.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QChildEvent>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QRandomGenerator>
#include <QTimer>
#include <QWebChannel>
#include <QWebEngineDownloadRequest>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWheelEvent>

namespace {

std::function<void(const QUrl &)> &opener()
{
    // A static inside the function is built on first use, whatever the order in which other files'
    // statics are built. All players share it.
    static std::function<void(const QUrl &)> open;
    return open;
}

std::function<void(Hit *)> &blockedHandler()
{
    static std::function<void(Hit *)> blocked;
    return blocked;
}

QString resource(const QString &path)
{
    QFile file(path);
    // A resource that can't be opened reads as an empty text, so a missing script is injected as
    // nothing rather than reported.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QString script(const QString &name);

// The hosts of YouTube, the only site whose "blocked" report counts.
bool youtube(const QString &origin)
{
    const QString host = QUrl(origin).host().toLower();
    for (const QLatin1String own : {QLatin1String(VideoSource::kYouTubeHost), QLatin1String(VideoSource::kYouTubeNoCookieHost)}) {
        // The dot keeps out a host that merely ends in the same letters: a subdomain matches, a
        // longer name without the dot doesn't.
        if (host == own || host.endsWith(u'.' + own))
            return true;
    }
    return false;
}

// The result's property that says it plays only on its own page.
constexpr const char *kOnItsPage = "mvPlaysOnItsPage";

QWebEngineScript userScript(const QString &name, const QString &source, bool subFrames)
{
    QWebEngineScript one;
    one.setName(name);
    one.setSourceCode(source);
    // This must be the world the web channel is set up in, or the script couldn't reach the bridge
    // object. Creation time puts it ahead of the page's own scripts.
    one.setWorldId(PlayerWebView::kWorld);
    one.setInjectionPoint(QWebEngineScript::DocumentCreation);
    one.setRunsOnSubFrames(subFrames);
    return one;
}

// The object the top frame's scripts reach over the web channel.
class PlayerBridge final : public QObject
{
    Q_OBJECT
public:
    explicit PlayerBridge(PlayerWebView *player)
        : QObject(player)
        , m_player(player)
    {
    }
    Q_INVOKABLE void post(const QVariantMap &message)
    {
        // The guarded pointer reads null once the player is gone, so a late message is dropped.
        if (m_player)
            m_player->receive(message);
    }

private:
    QPointer<PlayerWebView> m_player;
};

} // namespace

// Outside any namespace, as the resource initialiser must be.
static void loadScripts()
{
    // Resources linked in from a static library may not register themselves, so this asks for it
    // by name. Repeating the call does no harm.
    Q_INIT_RESOURCE(video);
}

namespace {
QString script(const QString &name)
{
    loadScripts();
    return resource(QStringLiteral(":/video/scripts/") + name);
}
} // namespace

// The player's page: its own navigation policy, the test authority trusted in test homes.
class PlayerWebView::Page final : public QWebEnginePage
{
public:
    explicit Page(QObject *parent)
        : QWebEnginePage(WebSetup::profile(), parent)
    {
        WebSetup::track(this);
        connect(this, &QWebEnginePage::certificateError, this, &TestNetwork::judge);
    }

protected:
    // The frame flag is ignored, so the same rule holds for the main frame and for frames inside
    // it.
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool) override { return PlayerWebView::allowed(url); }
};

void PlayerWebView::setBrowserOpener(std::function<void(const QUrl &)> open)
{
    opener() = std::move(open);
}

void PlayerWebView::setBlockedHandler(std::function<void(Hit *)> blocked)
{
    blockedHandler() = std::move(blocked);
}

PlayerWebView::PlayerWebView(bool muted, QWidget *parent)
    : QWebEngineView(parent)
    , m_page(new Page(this))
    , m_channel(new QWebChannel(this))
    , m_bridge(new PlayerBridge(this))
    , m_clicked(QDateTime::fromMSecsSinceEpoch(0))
    , m_pageTimer(new QTimer(this))
{
    // An empty clock means the system's UTC time. m_clicked starts at 1970, so a pop-up asked for
    // before any click counts as far too late.
    setClock({});
    // Lets the autoplay of the written pages start without a click inside the page.
    m_page->settings()->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
    m_page->setBackgroundColor(Qt::black);

    // The three sources run as one script in this order, so a later one can use what an earlier
    // one defines. The text is kept as a template, in which newDocument fills in the token.
    m_watch = resource(QStringLiteral(":/qtwebchannel/qwebchannel.js")) + u'\n' + script(QStringLiteral("bridge.js")) + u'\n'
            + script(QStringLiteral("watch.js"));
    newDocument();
    QWebEngineScriptCollection &scripts = m_page->scripts();
    // The fill script runs in the top frame only. The mute script also runs in subframes, because
    // an embedded player's video lives inside its iframe.
    scripts.insert(userScript(QStringLiteral("mvPlayer-fill"), script(QStringLiteral("fill.js")), false));
    if (muted)
        scripts.insert(userScript(QStringLiteral("mvPlayer-mute"), script(QStringLiteral("mute.js")), true));

    m_channel->registerObject(QStringLiteral("mvPlayer"), m_bridge);
    m_page->setWebChannel(m_channel, kWorld);
    setPage(m_page);
    resize(960, 540);

    // The player's zoom is off: the page stays at its own size whatever the view is sent.
    m_page->setZoomFactor(1);
    m_pageTimer->setSingleShot(true);
    connect(m_pageTimer, &QTimer::timeout, this, [this] {
        // A page whose video already plays, or that was brought to the front, is alive.
        if (m_source && m_source->which() == VideoSource::Kind::page && m_media.isEmpty() && !m_focused)
            m_page->triggerAction(QWebEnginePage::Stop);
    });
    // The timer only limits the loading: a page that finishes in time is never stopped by it.
    connect(m_page, &QWebEnginePage::loadFinished, m_pageTimer, &QTimer::stop);

    connect(m_page, &QWebEnginePage::newWindowRequested, this,
            [this](QWebEngineNewWindowRequest &request) { newWindow(request.requestedUrl()); });
    connect(m_page, &QWebEnginePage::renderProcessTerminated, this, [this] {
        // Handled once the engine has finished with the dead renderer.
        QTimer::singleShot(0, this, &PlayerWebView::crashed);
    });
    connect(m_page->profile(), &QWebEngineProfile::downloadRequested, this, [this](QWebEngineDownloadRequest *download) {
        // Other pages can use the same profile and their downloads arrive here too, so only this
        // page's own are cancelled.
        if (download->page() == m_page)
            download->cancel();
    });
    // Children added while the base class was being built never reached this class's childEvent,
    // so they are picked up here.
    for (QObject *child : children())
        watchChild(child);
}

PlayerWebView::~PlayerWebView() = default;

// Takes guarded pointers instead of using this, because the player or the result can be deleted
// while the coroutine waits.
QCoro::Task<> PlayerWebView::gather(QPointer<PlayerWebView> self, QPointer<Hit> hit, quint64 task, int id)
{
    const QList<VideoSource> list = co_await VideoSource::all(hit);
    // After the wait everything is checked again. If task 3 is waiting and play starts task 4, the
    // list that arrives for 3 is dropped here; stop raises the number too.
    if (!self || self->m_task != task || !self->m_hit || self->m_hitId != id)
        co_return;
    self->m_later = list;
    self->next();
}

void PlayerWebView::play(Hit *hit, double from)
{
    // Asking for the result that is already on doesn't restart it.
    if (!hit || (m_hit && m_hitId == hit->id()))
        return;
    // The mark of a crash restart belongs to one result, so another result gets a restart of its
    // own. The replay from crashed has the same id and keeps the mark.
    if (m_restarted && *m_restarted != hit->id())
        m_restarted.reset();
    // The page of the result before stays until this one's first source replaces it, and
    // what it reports meanwhile is no news of this one.
    m_token.clear();
    m_hit = hit;
    m_hitId = hit->id();
    m_startAt = from;
    m_media.clear();
    // Raising the number makes any gather still waiting throw its list away.
    const quint64 task = ++m_task;
    gather(this, hit, task, hit->id());
}

void PlayerWebView::next()
{
    // Reached when a result has no sources, and also when the last one was a file that failed.
    // Listeners then get an empty source and the page shows a message.
    if (m_later.isEmpty()) {
        m_source.reset();
        if (onSource)
            onSource(std::nullopt);
        showPage(QStringLiteral("strict-origin-when-cross-origin"), {},
             QStringLiteral("<p>This video can't be played here: use Open Page.</p>"));
        emit sourceShown();
        return;
    }
    // Taking the source off the list is what makes the next failure move on to the one after it.
    const VideoSource source = m_later.takeFirst();
    m_source = source;
    m_media.clear();
    if (onSource)
        onSource(source);
    switch (source.which()) {
    case VideoSource::Kind::file: {
        const QString poster = m_hit && m_hit->thumb.startsWith(QStringLiteral("http")) ? m_hit->thumb : QString();
        QString address = source.url().toString(QUrl::FullyEncoded);
        // A media fragment sets the start in whole seconds: 75.6 gives #t=75. Below one second
        // nothing is added, and an address with a fragment of its own keeps it.
        if (m_startAt >= 1 && !source.url().hasFragment())
            address += QStringLiteral("#t=") + QString::number(qint64(m_startAt));
        const QString body = QStringLiteral("<video src=\"") + escaped(address) + QStringLiteral("\" poster=\"") + escaped(poster)
                           + QStringLiteral("\" controls autoplay playsinline></video>");
        const QString &page = source.referrer();
        // Without a referrer page the policy makes the video request carry none. With one, that
        // page becomes the base address, so the request appears to come from it; a base that isn't
        // http(s) falls back to the default origin.
        if (page.isEmpty()) {
            showPage(QStringLiteral("no-referrer"), VideoSource::origin(), body);
        } else {
            const QUrl base(page);
            const bool web = base.isValid() && base.scheme().startsWith(QStringLiteral("http"));
            showPage(QStringLiteral("strict-origin-when-cross-origin"), web ? base : VideoSource::origin(), body);
        }
        break;
    }
    case VideoSource::Kind::embed:
        // The base address gives the frame's request its referrer, so it is the one the source
        // names.
        showPage(QStringLiteral("strict-origin-when-cross-origin"), source.from(),
             QStringLiteral("<iframe src=\"") + escaped(starting(source.url(), m_startAt))
                 + QStringLiteral("\" allow=\"autoplay; fullscreen; encrypted-media; picture-in-picture\" allowfullscreen "
                                  "referrerpolicy=\"strict-origin-when-cross-origin\"></iframe>"));
        break;
    case VideoSource::Kind::page: {
        // Cleared before loading, so a focus report from an earlier page doesn't count as a sign
        // of life for this one.
        m_focused = false;
        newDocument();
        m_page->load(source.url());
        m_pageTimer->start(m_pageTimeoutMs);
        // The delayed check isn't cancelled when the result changes; it carries the id it was set
        // for, and pageCheck compares that with the current one.
        const std::optional<int> id = m_hit ? std::optional<int>(m_hitId) : std::nullopt;
        QTimer::singleShot(m_stillAfterMs, this, [this, id] { pageCheck(id); });
        break;
    }
    }
    emit sourceShown();
}

void PlayerWebView::showPage(const QString &policy, const QUrl &base, const QString &body)
{
    // pageCheck shows its cover while the source is still a page, so a timer left running could
    // stop the cover's own load.
    m_pageTimer->stop();
    // Must come before setHtml, so that the new document starts with the new token.
    newDocument();
    m_page->setHtml(playerPage(policy, body), base);
}

void PlayerWebView::newDocument()
{
    // Two 64-bit random numbers written in base 36 make a token that a page can't guess.
    m_token = QString::number(QRandomGenerator::system()->generate64(), 36) + QString::number(QRandomGenerator::system()->generate64(), 36);
    // Writing the token as a one-item JSON array and cutting off the brackets leaves a quoted
    // script literal: ["k3f"] becomes "k3f" with its quotes.
    const QString token = QString::fromUtf8(QJsonDocument(QJsonArray{m_token}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
    QString source = m_watch;
    source.replace(QStringLiteral("__TOKEN__"), token);
    // The web engine hands a changed script to the page's renderer ahead of a navigation asked
    // for after it, and a renderer started for that navigation gets the scripts as they are
    // then: the document the navigation makes is the first to carry the new token.
    QWebEngineScriptCollection &scripts = m_page->scripts();
    // The collection may hold several scripts of one name, so inserting alone would leave the one
    // with the old token running beside the new one.
    for (const QWebEngineScript &old : scripts.find(QStringLiteral("mvPlayer-watch")))
        scripts.remove(old);
    scripts.insert(userScript(QStringLiteral("mvPlayer-watch"), source, true));
}

QString PlayerWebView::playerPage(const QString &policy, const QString &body)
{
    // The body goes in as markup, unchanged, so callers must escape the outside texts they put
    // into it; only the policy is escaped here.
    return QStringLiteral("<!doctype html><html data-mv><head><meta charset=\"utf-8\"><meta name=\"referrer\" content=\"")
         + escaped(policy) + QStringLiteral("\">\n<style>\n")
         + QStringLiteral("html,body{margin:0;height:100%;background:#000;overflow:hidden;color:#bbb;font:15px -apple-system,sans-serif}\n"
                          "video,iframe{position:fixed;inset:0;width:100%;height:100%;border:0;object-fit:contain;background:#000}\n"
                          "p{display:flex;height:100%;align-items:center;justify-content:center;margin:0}\n")
         + QStringLiteral("</style></head><body>") + body + QStringLiteral("</body></html>");
}

QString PlayerWebView::escaped(const QString &text)
{
    QString out = text;
    // The ampersand goes first. Done later, it would escape the other replacements again and turn
    // &lt; into &amp;lt;.
    out.replace(u'&', QStringLiteral("&amp;"));
    out.replace(u'"', QStringLiteral("&quot;"));
    out.replace(u'<', QStringLiteral("&lt;"));
    out.replace(u'>', QStringLiteral("&gt;"));
    return out;
}

QString PlayerWebView::starting(const QUrl &player, double from)
{
    const QString text = player.toString(QUrl::FullyEncoded);
    // The fraction is cut off: 0.9 becomes 0 and leaves the address as it is, 90.7 becomes 90.
    const qint64 second = qint64(from);
    if (second < 1)
        return text;
    const QString host = player.host();
    if (host.isEmpty())
        return text;
    // The start is added with an ampersand, as one more parameter of a query the address must
    // already have: 90 seconds add &start=90. Vimeo takes a fragment instead, #t=90s.
    if (host.endsWith(QLatin1String(VideoSource::kYouTubeHost)))
        return text + QStringLiteral("&start=") + QString::number(second);
    if (host == QLatin1String(VideoSource::kVimeoPlayerHost))
        return text + QStringLiteral("#t=") + QString::number(second) + u's';
    if (host.endsWith(QLatin1String(VideoSource::kDailymotionHost)))
        return text + QStringLiteral("&startTime=") + QString::number(second);
    return text;
}

bool PlayerWebView::allowed(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    // An address without a scheme passes; otherwise only the listed schemes do, so file: and
    // application links such as mailto: are refused.
    if (scheme.isEmpty())
        return true;
    for (const char *ok : {"http", "https", "about", "data", "blob"}) {
        if (scheme == QLatin1String(ok))
            return true;
    }
    return false;
}

bool PlayerWebView::knownOnItsPage(const Hit &hit)
{
    // A result that was never marked has no such property, which reads as false.
    return hit.property(kOnItsPage).toBool();
}

void PlayerWebView::pageCheck(std::optional<int> id)
{
    if (m_stopped)
        return;
    // Compares the result the check was set for with the one on now, so a check left over from an
    // earlier result ends here.
    const std::optional<int> now = m_hit ? std::optional<int>(m_hitId) : std::nullopt;
    if (!id || !now || *id != *now)
        return;
    if (!m_source || m_source->which() != VideoSource::Kind::page)
        return;
    // Any state message kept in m_media shows that the page has a video at work, so the page is
    // left alone.
    if (m_focused || !m_media.isEmpty() || !m_hit)
        return;
    // Every player learns it, so that a viewer opened on the result says so at once; only the
    // small inline player covers the page, which a big one shows as it is.
    // Kept on the result itself, so it goes with it.
    m_hit->setProperty(kOnItsPage, true);
    emit playsOnItsPage();
    // The conditions are tested again because a listener of the signal may have stopped the player
    // or changed its result.
    if (!m_passesScroll || m_stopped || !m_hit)
        return;
    QString style = QStringLiteral("position:fixed;inset:0;");
    // A picture address reaches the style only as http(s), percent-encoded, so it can't
    // close the quotes or the declaration.
    const QUrl thumb(m_hit->thumb, QUrl::StrictMode);
    if (m_hit->thumb.startsWith(QStringLiteral("http")) && thumb.isValid()
        && (thumb.scheme() == u"http" || thumb.scheme() == u"https")) {
        // Percent-encoding can leave quotes and brackets as they are, so they are replaced by
        // hand; a bare closing bracket could end the url( early.
        const QString encoded = QString::fromLatin1(thumb.toEncoded(QUrl::FullyEncoded))
                                    .replace(u'"', QStringLiteral("%22"))
                                    .replace(u'\'', QStringLiteral("%27"))
                                    .replace(u'(', QStringLiteral("%28"))
                                    .replace(u')', QStringLiteral("%29"))
                                    .replace(u'\\', QStringLiteral("%5C"));
        // The attribute's parser turns &quot; into a plain quote, so the style sees a quoted
        // address while the attribute itself stays open.
        style += QStringLiteral("background:url(&quot;") + escaped(encoded) + QStringLiteral("&quot;) center/cover;");
    }
    showPage(QStringLiteral("strict-origin-when-cross-origin"), {},
         QStringLiteral("<div style=\"") + style + QStringLiteral("\"></div><p style=\"position:fixed;inset:0;"
                                                                  "background:rgba(0,0,0,.55);color:#fff;font-weight:600;"
                                                                  "text-align:center;padding:0 12px\">")
             + escaped(m_hit->site) + QStringLiteral(" plays it on its own page: press ⤢</p>"));
}

void PlayerWebView::receive(const QVariantMap &incoming)
{
    // The empty token that play leaves needs its own test: a message without a token also reads as
    // an empty text and would match it.
    if (m_stopped || m_token.isEmpty() || incoming.value(QStringLiteral("token")).toString() != m_token)
        return;
    QVariantMap message = incoming;
    // The token stays between the page and the player; listeners get the message without it.
    message.remove(QStringLiteral("token"));
    const QString ev = message.value(QStringLiteral("ev")).toString();
    const bool top = message.value(QStringLiteral("top")).toBool();
    if (ev == u"focused") {
        // Only the top frame can claim focus; the same report from a subframe is dropped.
        if (top)
            m_focused = true;
        return;
    }
    if (ev == u"blocked") {
        if (m_hit && youtube(message.value(QStringLiteral("origin")).toString()) && blockedHandler())
            blockedHandler()(m_hit);
        return;
    }
    // Only a file's failure leads to the next source, and listeners aren't told of it. An error
    // under an embed or a page goes on to them as an ordinary event.
    if (ev == u"error" && top && m_source && m_source->which() == VideoSource::Kind::file) {
        const QVariant code = message.value(QStringLiteral("code"));
        Log::write(QStringLiteral("player: ") + (m_hit ? m_hit->title : QString()) + QStringLiteral(" file didn't play (code ")
                   + QString::number(code.isValid() ? code.toLongLong() : 0)
                   + (m_source->referrer().isEmpty() ? QStringLiteral(", no referrer") : QStringLiteral(", on its page"))
                   + QStringLiteral("): ") + m_source->url().toString(QUrl::FullyEncoded).left(160));
        next();
        return;
    }
    // These three events don't replace the last state, so position and playingFile still answer
    // from the message before a pause, an end or an error.
    if (ev != u"error" && ev != u"pause" && ev != u"ended")
        m_media = message;
    if (onEvent)
        onEvent(message);
    emit reported(message);
}

double PlayerWebView::position() const
{
    const QVariant t = m_media.value(QStringLiteral("t"));
    bool ok = false;
    const double value = t.toDouble(&ok);
    return ok && (t.typeId() == QMetaType::Double || t.typeId() == QMetaType::Int || t.typeId() == QMetaType::LongLong) ? value : 0;
}

QString PlayerWebView::playingFile() const
{
    const QVariant src = m_media.value(QStringLiteral("src"));
    const QString text = src.typeId() == QMetaType::QString ? src.toString() : QString();
    // A blob: address, which streaming players often use, names no file that can be fetched and
    // gives an empty text.
    return text.startsWith(QStringLiteral("http")) ? text : QString();
}

void PlayerWebView::crashed()
{
    if (m_stopped || !m_hit)
        return;
    // Once per result: a page that kills its renderer every time is not loaded forever.
    if (m_restarted == m_hitId) {
        Log::write(QStringLiteral("player: ") + m_hit->title + QStringLiteral(" crashed its page again; not restarted"));
        return;
    }
    m_restarted = m_hitId;
    Hit *hit = m_hit;
    // play ignores the result that is already on, so the result is cleared first. The mark set
    // above lets the replay happen once, from the start.
    m_hit = nullptr;
    m_hitId = 0;
    play(hit, 0);
}

void PlayerWebView::setClock(Clock clock)
{
    m_now = clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTimeUtc(); });
}

void PlayerWebView::newWindow(const QUrl &url)
{
    // Only a pop-up the user's own click asked for: a page can't open windows on its own.
    if (m_clicked.msecsTo(m_now()) >= kPopUpAfterClickMs)
        return;
    if (!url.isValid() || !url.scheme().startsWith(QStringLiteral("http")))
        return;
    // The address goes to the handler, if one is set. The request itself is never given a page, so
    // no window opens here.
    if (opener())
        opener()(url);
}

void PlayerWebView::stop()
{
    if (m_stopped)
        return;
    // A gather still waiting sees the changed number and ends without touching the player.
    ++m_task;
    m_hit = nullptr;
    m_hitId = 0;
    m_later.clear();
    m_pageTimer->stop();
    // The media are paused before the page is replaced by an empty one.
    m_page->runJavaScript(QStringLiteral("document.querySelectorAll('video,audio').forEach((m) => m.pause());"), kWorld);
    m_page->setHtml(QString());
    // From here on receive, pageCheck and crashed return at once, and a second stop does nothing.
    m_stopped = true;
    m_channel->deregisterObject(m_bridge);
    // Clearing the callbacks also releases whatever they captured.
    onEvent = nullptr;
    onSource = nullptr;
}

void PlayerWebView::childEvent(QChildEvent *event)
{
    QWebEngineView::childEvent(event);
    if (event->added())
        watchChild(event->child());
}

void PlayerWebView::watchChild(QObject *child)
{
    // The web engine draws into a child widget, which gets the mouse and the wheel.
    if (child && child->isWidgetType())
        child->installEventFilter(this);
}

bool PlayerWebView::magnifies(const QEvent &event)
{
    // Qt reports the Command key as ControlModifier on macOS by default, so a wheel turned with
    // that key held counts as zooming there.
    if (event.type() == QEvent::Wheel)
        return static_cast<const QWheelEvent &>(event).modifiers().testFlag(Qt::ControlModifier);
    if (event.type() == QEvent::NativeGesture) {
        const auto type = static_cast<const QNativeGestureEvent &>(event).gestureType();
        return type == Qt::ZoomNativeGesture || type == Qt::SmartZoomNativeGesture;
    }
    return false;
}

bool PlayerWebView::passOn(const QWheelEvent &wheel)
{
    const auto handTo = [&wheel](QWidget *target) {
        const QPointF global = wheel.globalPosition();
        // The position is worked out anew for the target, as each widget has its own coordinates.
        // The constructor takes no timestamp, so that is copied separately.
        QWheelEvent copy(target->mapFromGlobal(global), global, wheel.pixelDelta(), wheel.angleDelta(), wheel.buttons(),
                         wheel.modifiers(), wheel.phase(), wheel.inverted(), wheel.source(), wheel.pointingDevice());
        copy.setTimestamp(wheel.timestamp());
        // The wheel counts as taken only if the target received it and left it accepted.
        return QApplication::sendEvent(target, &copy) && copy.isAccepted();
    };
    for (QWidget *up = parentWidget(); up; up = up->parentWidget()) {
        if (auto *area = qobject_cast<QAbstractScrollArea *>(up)) {
            // The nearest scroll area ends the search even if it ignores the wheel, for example at
            // its end, so the wheel doesn't go to the page instead.
            handTo(area->viewport());
            return true;
        }
    }
    // No scroll area around (the reels pager pages on the wheel itself): the widgets around
    // the player are offered it in turn, as Qt offers a wheel that a widget ignored. The web
    // engine hands back no wheel its page left unused (measured over a page that can't
    // scroll), and Qt passes on no wheel that was sent rather than come from the system.
    for (QWidget *up = parentWidget(); up; up = up->parentWidget()) {
        if (handTo(up))
            return true;
        // The offer stops at the window, or at a widget that keeps mouse events from its parents,
        // as Qt's own passing on does.
        if (up->isWindow() || up->testAttribute(Qt::WA_NoMousePropagation))
            break;
    }
    return false;
}

bool PlayerWebView::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        // Only the time is noted, for newWindow to measure a pop-up against; the press itself
        // still reaches the page.
        m_clicked = m_now();
    } else if (event->type() == QEvent::Wheel && m_passesScroll && passOn(*static_cast<QWheelEvent *>(event))) {
        return true;
    }
    // Zooming is swallowed so that the page keeps its size. The test comes after the handing on,
    // so with m_passesScroll set a Ctrl wheel is first offered to the widgets around.
    if (magnifies(*event))
        return true;
    return QWebEngineView::eventFilter(watched, event);
}

#include "PlayerWebView.moc"
