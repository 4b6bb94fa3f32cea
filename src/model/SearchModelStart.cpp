/*
 * Turns words, pictures, links, folders, bookmarks and the home page into a Query for begin(),
 * which saves the visit being left, clears the results and starts the sources that suit the query.
 * Entries set mode, text and photo before calling begin(), because it copies those into the new
 * visit. Each begin() raises m_generation; the coroutines carry the number they were started under
 * and drop what they found if it has moved on. Web engines run in the shared WebSearch, while
 * bookmarks, recent results and local files are added here.
 */
#include "model/SearchModel.h"

#include "engines/Engines.h"
#include "fetch/Originals.h"
#include "fetch/Picture.h"
#include "local/LocalLibrary.h"
#include "model/Sight.h"
#include "runtime/Hit.h"
#include "runtime/Log.h"
#include "runtime/Meaning.h"
#include "runtime/WebSearch.h"
#include "saved/Bookmarks.h"
#include "saved/HomeFeed.h"
#include "saved/RecentResults.h"

#include <QRegularExpression>
#include <QUrl>

// Starting searches: the one begin() every search goes through and the entries around it.

const QString SearchModel::kRefusedNotice =
    QStringLiteral("Mirvo Media doesn't search the web for explicit content. Try other words.");
const QString SearchModel::kUnreadablePictureNotice = QStringLiteral("That isn't a picture Mirvo Media can read.");
const QString SearchModel::kNothingToTakeNotice = QStringLiteral("There's no picture or link to search on the clipboard.");
const QString SearchModel::kNothingDroppedNotice = QStringLiteral("There's no picture or link to search in what was dropped.");
const QString SearchModel::kGettingLinkLine = QStringLiteral("Getting the picture at that link…");

// The first match decides: home, then picture, then videos, then words. With withHome false, a
// home query falls through to the later cases. No flow means the engine has nothing for this kind
// of query.
std::optional<EngineFlow> SearchModel::dispatch(const QString &key, const Query &query, bool withHome)
{
    std::optional<EngineFlow> flow;
    if (withHome && query.home)
        flow = HomeFeed::flow(key);
    else if (!query.b64.isEmpty())
        flow = Engines::flow(key, true);
    else if (query.videos)
        flow = Engines::videoFlow(key);
    else
        flow = Engines::flow(key, false);
    if (!flow)
        return std::nullopt;
    return Engines::asking(std::move(*flow), key);
}

namespace {

// The two prefixes take in whatever value follows the colon. Other sizes, an empty one included,
// don't make begin() ask for big pictures.
bool wantsBig(const QString &size)
{
    return size == u"largest" || size == u"large" || size.startsWith(u"min:") || size.startsWith(u"minb:");
}

QString keysText(const QStringList &keys)
{
    return keys.join(QStringLiteral(", "));
}

} // namespace

// Matches whole words: on either side there must be a non-letter or the end of the text, so
// "Essex" passes. Digits and punctuation count as edges. Entries ending in a wildcard also take
// any word ending.
bool SearchModel::explicitWords(const QString &text)
{
    // Static, so the pattern is built once, at the first call.
    static const QRegularExpression pattern(
        QStringLiteral(
            "(?i)(^|[^\\p{L}])(porn\\w*|xxx|nsfw|nude[sz]?|nudity|naked|sex|sexy|sexual|hentai|boobs?|tits|titties|"
            "nipples?|pussy|penis|vagina|erotic\\w*|onlyfans|milf|blowjob|anal|fetish|topless|bdsm|camgirls?|stripper|"
            "سكس\\p{L}*|إباحي\\p{L}*|اباحي\\p{L}*|عاري\\p{L}*|عراة|جنسي\\p{L}*|بزاز|شرموط\\p{L}*)($|[^\\p{L}])"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return pattern.match(text).hasMatch();
}

// Takes only a single http or https address with a host. A bare domain name has no scheme, so
// searchWords treats it as words.
bool SearchModel::isWebLink(const QString &text)
{
    if (text.contains(u' '))
        return false;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    return (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

void SearchModel::begin(Query query, bool record)
{
    // Splits typed words into what to find, what to ask the engines and what to leave out. Skipped
    // once find is filled, so a query that comes back through reload() isn't split again.
    if (!query.text.isEmpty() && query.b64.isEmpty() && query.find.isEmpty()) {
        const Meaning meaning = Meaning::of(query.text);
        query.find = meaning.find;
        query.ask = meaning.ask();
        query.not_ = meaning.not_;
        if (meaning.big && !query.videos && !query.local)
            query.big = true;
    }
    // The size filter can ask for big pictures too, without a word in the text saying so.
    if (!query.videos && !query.local && query.b64.isEmpty() && wantsBig(m_size))
        query.big = true;
    // Has to run before the fields below are overwritten, since the snapshot is of the search
    // being left.
    if (record)
        remember();
    // A search begun over the fonts page (the bookmarks, a picture opened from the menu) is
    // what the page leaves behind: leaving it is a switch from the mode the search belongs to,
    // and that mode is the one its visit comes back to, not the page.
    const bool overFonts = m_mode == u"fonts";
    if (overFonts)
        m_fontsFrom = modeOf(query, m_fontsFrom);
    // The entries set these before they begin, so by the time the next search is remembered
    // the live fields already belong to that one.
    m_visitMode = overFonts ? m_fontsFrom : m_mode;
    m_visitPhoto = m_photo;
    m_visitText = m_text;
    // From here on, local searches, link fetches and subject checks still running under the old
    // number count as stale.
    ++m_generation;
    m_sightLabels = Sight::labelsFor(query);
    resetPicks();

    // The previous search's results live on in its visit; those no visit holds are deleted
    // once the views have let go of them (the holders' deleter is deleteLater).
    m_held.clear();
    m_gone.clear();
    m_query = query;
    m_hits.clear();
    m_byKey.clear();
    m_byID.clear();
    m_states.clear();
    emit statesChanged();
    m_counts.clear();
    emit countsChanged();
    m_probeQueue.clear();
    m_probed = 0;
    setSelected(std::nullopt);
    setNotice(std::nullopt);
    setInlinePlaying(std::nullopt);
    setStarted(true);
    setBusy(true);
    m_probing = 0;

    WebSearch &web = WebSearch::shared();
    // These two return without reaching web.start(), so a web search still under way has to be
    // ended here.
    if (query.bookmarks || query.local)
        web.cancel();
    if (query.bookmarks) {
        // No engines take part, so the order is empty; the bookmarks are at hand and the search is
        // over at once.
        setOrder({});
        add(QStringLiteral("bookmarks"), Bookmarks::shared().raws());
        setBusy(false);
        rebuild();
        return;
    }
    if (query.home) {
        web.cancel();
        QList<EngineInfo> engines;
        QStringList keys;
        for (const EngineInfo &row : HomeFeed::engines()) {
            // Engines the user switched off are neither asked nor given a place in the order.
            if (m_off.contains(row.key))
                continue;
            engines << row;
            keys << row.key;
        }
        setOrder(keys);
        // What is already stored goes in before the engines start, so the page has something to
        // show while they work.
        add(QStringLiteral("cache"), HomeFeed::cached());
        add(QStringLiteral("bookmarks"), Bookmarks::shared().raws());
        add(QStringLiteral("recent"), RecentResults::shared().raws());
        firstIndexRunIfNeeded();
        homeLocalTask(QPointer<SearchModel>(this), query.kind, m_generation);
        Log::write(QStringLiteral("home: ") + keysText(keys));
        web.start(query, engines);
        rebuild();
        return;
    }
    if (query.local) {
        setOrder({});
        firstIndexRunIfNeeded();
        // Busy stays on here; localTask turns it off when the library has answered.
        localTask(QPointer<SearchModel>(this), query, m_generation);
        rebuild();
        return;
    }
    // Bookmark, home and local queries have returned by now, so the check covers only word and
    // video searches bound for the web. Picture searches carry no typed words and skip it.
    if (query.b64.isEmpty() && explicitWords(query.text)) {
        // The earlier search's engines would otherwise go on filling the cleared grid and
        // be kept as recent results under the refused words.
        web.cancel();
        setOrder({});
        setBusy(false);
        setNotice(kRefusedNotice);
        rebuild();
        return;
    }
    const bool picture = !query.b64.isEmpty();
    QList<EngineInfo> engines;
    QStringList keys;
    for (const EngineInfo &row : Engines::all()) {
        if (m_off.contains(row.key))
            continue;
        // A picture query looks at photo first, whatever videos says. An engine marked logosOnly
        // also needs query.logos.
        const bool serves = picture ? row.photo : query.videos ? row.videos : row.words;
        if (!serves || (row.logosOnly && !query.logos))
            continue;
        engines << row;
        keys << row.key;
    }
    setOrder(keys);
    if (picture)
        Log::write(QStringLiteral("search: picture %1x%2 on %3").arg(query.width).arg(query.height).arg(keysText(keys)));
    else
        Log::write(QStringLiteral("search: ") + (query.videos ? QStringLiteral("videos ") : QString()) + u'"' + query.text
                   + QStringLiteral("\" on ") + keysText(keys));
    web.start(query, engines);
    rebuild();
}

void SearchModel::remember()
{
    // Before the first search there is no visit worth keeping.
    if (!m_started)
        return;
    m_past << snapshot();
    // The oldest visits go first. The forward list is emptied because a new search starts a new
    // branch, as in a web browser.
    while (m_past.size() > kMaxVisits)
        m_past.removeFirst();
    m_ahead.clear();
    historyChanged();
}

// Starts an index run only if none is under way and none has been recorded, so later searches
// don't index again.
void SearchModel::firstIndexRunIfNeeded()
{
    LocalLibrary &library = LocalLibrary::shared();
    if (!library.indexing() && !library.lastUpdate())
        library.update();
}

QCoro::Task<> SearchModel::localTask(QPointer<SearchModel> self, Query query, qint64 generation)
{
    auto search = LocalLibrary::shared().search(query);
    const QList<RawHit> found = co_await search;
    // The model may be gone after the wait, so self is tested before its generation is read. A
    // stale answer must not turn off the busy state of the newer search either.
    if (!self || self->m_generation != generation)
        co_return;
    self->add(QStringLiteral("local"), found);
    self->setBusy(false);
    self->rebuild();
}

// Leaves the busy state alone, unlike localTask, because the home page's web engines may still be
// at work.
QCoro::Task<> SearchModel::homeLocalTask(QPointer<SearchModel> self, QString kind, qint64 generation)
{
    auto search = LocalLibrary::shared().ownSearch({}, kind);
    QList<RawHit> found = co_await search;
    if (!self || self->m_generation != generation)
        co_return;
    // Keeps the first kHomeLocalCap results in the order the library gave them.
    if (found.size() > kHomeLocalCap)
        found.resize(kHomeLocalCap);
    self->add(QStringLiteral("local"), found);
}

// ---- Entries.

void SearchModel::searchWords(const QString &words)
{
    const QString text = words.trimmed();
    // Blank words browse all local pictures in local mode and do nothing in the others.
    if (text.isEmpty()) {
        if (m_mode == u"local")
            browseLocal();
        return;
    }
    // A link typed as words becomes a picture search on what it points to.
    if (isWebLink(text)) {
        searchLink(text);
        return;
    }
    setPhoto({});
    Query query;
    query.text = text;
    query.logos = m_mode == u"logos";
    query.videos = m_mode == u"videos";
    query.local = m_mode == u"local";
    // The kind filter belongs to local searches here; web searches get an empty one.
    query.kind = m_mode == u"local" ? m_kind : QString();
    query.more = m_more;
    begin(query, true);
}

void SearchModel::searchPhoto(const QByteArray &bytes)
{
    const auto picture = Picture::query(bytes);
    // On unreadable bytes only the notice changes; the current search and its photo stay.
    if (!picture) {
        setNotice(kUnreadablePictureNotice);
        return;
    }
    // The preview is made from the same JPEG that goes into the query, so what is shown is what is
    // searched.
    setPhoto(QImage::fromData(picture->jpeg));
    setText(QString());
    Query query;
    query.b64 = QString::fromLatin1(picture->jpeg.toBase64());
    query.width = picture->width;
    query.height = picture->height;
    query.local = m_mode == u"local";
    query.more = m_more;
    begin(query, true);
}

void SearchModel::searchLink(const QString &address)
{
    setPreparing(kGettingLinkLine);
    // The generation is taken now, so that a search begun during the fetch can be noticed.
    linkTask(QPointer<SearchModel>(this), address, m_generation);
}

QCoro::Task<> SearchModel::linkTask(QPointer<SearchModel> self, QString address, qint64 generation)
{
    std::optional<QByteArray> bytes;
    QString problem;
    // Caught here so that the code below runs on failure too and clears the preparing line; the
    // error's text goes into the notice.
    try {
        auto fetching = Originals::picture(address);
        bytes = co_await fetching;
    } catch (const std::exception &error) {
        problem = QString::fromUtf8(error.what());
    }
    if (!self)
        co_return;
    self->setPreparing(std::nullopt);
    if (!bytes) {
        self->setNotice(QStringLiteral("There's no picture at that link (") + problem + QStringLiteral(")."));
        co_return;
    }
    // A search begun while the link was loading wins, and the fetched picture is dropped.
    if (self->m_generation == generation)
        self->searchPhoto(*bytes);
}

void SearchModel::showHome()
{
    setPhoto({});
    setText(QString());
    if (m_mode == u"local")
        setModeQuietly(QStringLiteral("photos"));
    Query query;
    query.home = true;
    query.kind = m_kind;
    query.more = true;
    begin(query, true);
}

void SearchModel::showBookmarks()
{
    setPhoto({});
    setText(QString());
    Query query;
    query.bookmarks = true;
    query.more = true;
    begin(query, true);
}

void SearchModel::run(const Saved &saved)
{
    // The mode must be set first, because searchWords reads it to choose between logos, videos,
    // local and plain words.
    setModeQuietly(saved.mode);
    setText(saved.text);
    searchWords(saved.text);
}

void SearchModel::browseLocal()
{
    if (m_mode != u"local")
        setModeQuietly(QStringLiteral("local"));
    setPhoto({});
    // Every picture shows; the field keeps whatever words it held.
    Query query;
    query.local = true;
    query.kind = m_kind;
    query.more = true;
    begin(query, true);
}

void SearchModel::browseFolder(const QString &path, bool deep)
{
    if (m_mode != u"local")
        setModeQuietly(QStringLiteral("local"));
    setPhoto({});
    setText(QString());
    Query query;
    query.local = true;
    query.folder = path;
    query.deep = deep;
    query.kind = m_kind;
    query.more = true;
    begin(query, true);
}

void SearchModel::leaveLocal()
{
    if (m_mode == u"local")
        setModeQuietly(QStringLiteral("photos"));
}

// Runs the same query again with record off, so the history gains no second visit for it and the
// forward list survives.
void SearchModel::reload()
{
    if (m_started)
        begin(m_query, false);
}
