/*
 * Builds two lists of videos to go with the one playing: look-alikes picked at once from results
 * already at hand, and rows that one engine finds on the video's own site. load() drives both: it
 * fills the first list directly, then starts the search, whose answers come back through callbacks
 * into found(), engineState() and allDone(). m_forID ties them together: a callback carries the id
 * it was started for and does nothing once another id, or none, is current. Listeners hear
 * changed() and read the lists again.
 */
#include "video/RelatedVideos.h"

#include "engines/Engines.h"
#include "runtime/EngineState.h"
#include "runtime/Hit.h"
#include "runtime/RawHit.h"
#include "runtime/WebRows.h"
#include "runtime/WebSearch.h"

#include <QRegularExpression>
#include <QUrl>

#include <algorithm>

namespace {

struct SiteRow {
    const char *fragment;
    const char *key;
};

// The sites whose own engine searches their videos, tried in order. A fragment is a
// registered host name, matched on whole labels (the host itself or a sub-domain of it), so
// that netflix.com is no X and sidekick.com no Kick; "pinterest." stands for every country
// domain of Pinterest.
constexpr SiteRow kSites[] = {
    {"youtube.com", "youtube"},     {"youtu.be", "youtube"},         {"tiktok.com", "tiktok"},
    {"dailymotion.com", "dailymotion"}, {"vimeo.com", "vimeo"},      {"bilibili.com", "bilibili"},
    {"vkvideo.ru", "vkvideo"},      {"vk.com", "vkvideo"},           {"rutube.ru", "rutube"},
    {"nicovideo.jp", "niconico"},   {"rumble.com", "rumble"},        {"twitch.tv", "twitch"},
    {"kick.com", "kick"},           {"coub.com", "coub"},            {"archive.org", "archive"},
    {"pexels.com", "pexels"},       {"pixabay.com", "pixabay"},      {"magnific.com", "magnific"},
    {"vecteezy.com", "vecteezy"},   {"mixkit.co", "mixkit"},         {"coverr.co", "coverr"},
    {"x.com", "x"},                 {"twitter.com", "x"},            {"instagram.com", "instagram"},
    {"facebook.com", "facebook"},   {"reddit.com", "reddit"},        {"tumblr.com", "tumblr"},
    {"pinterest.", "pinterest"},    {"flickr.com", "flickr"},        {"wikimedia.org", "commons"},
    {"naver.com", "naver"},
};

// The dot put before the fragment makes a match begin at a label: "m.youtube.com" ends in
// ".youtube.com", "notyoutube.com" doesn't. The test is case-sensitive, so the host must come in
// lower case.
bool onSite(const QString &host, const QString &fragment)
{
    if (fragment.endsWith(u'.'))
        return host.startsWith(fragment) || host.contains(u'.' + fragment);
    return host == fragment || host.endsWith(u'.' + fragment);
}

// Everything that is no letter or digit, in any script, separates words.
QStringList pieces(const QString &text, qsizetype shortest)
{
    QStringList list;
    QString word;
    const auto end = [&] {
        if (word.size() >= shortest)
            list << word;
        // Cleared for a word that was too short as well, else its letters would run into the next
        // word.
        word.clear();
    };
    for (const QChar c : text) {
        if (c.isLetterOrNumber())
            word += c;
        else
            end();
    }
    // The last word has no separator behind it, so it is ended here.
    end();
    return list;
}

// The key of a video row that carries only `page`.
QString pageKey(const QString &page)
{
    // Only the kind and the page are filled in, so that the playing video and the site's rows
    // compare by page, whatever title or author a row carries.
    RawHit row;
    row.kind = HitKind::video;
    row.page = page;
    return row.key();
}

const QString kRobotQuestion = QStringLiteral("\"are you a robot?\"");

} // namespace

// The runtime is held by reference: one handed in must outlive the model, whose destructor may
// still cancel its search.
RelatedVideos::RelatedVideos(WebSearch *web, QObject *parent)
    : QObject(parent)
    , m_web(web ? *web : sharedWeb())
{
}

RelatedVideos::~RelatedVideos()
{
    // A model that holds no result leaves the runtime alone, since another model sharing it may be
    // searching.
    if (m_forID)
        m_web.cancel();
}

WebSearch &RelatedVideos::sharedWeb()
{
    // Made once and never deleted, so that it outlasts the models that refer to it. The flow
    // picker is set before the first caller can start a search.
    static WebSearch *web = [] {
        auto *made = new WebSearch;
        made->setFlowPicker(&RelatedVideos::siteFlow);
        return made;
    }();
    return *web;
}

std::optional<EngineFlow> RelatedVideos::siteFlow(const QString &key, const Query &, bool)
{
    std::optional<EngineFlow> flow = Engines::videoFlow(key);
    if (!flow)
        return std::nullopt;
    return Engines::asking(std::move(*flow), key);
}

int RelatedVideos::nextID()
{
    static int next = -1;
    return next--;
}

const QStringList &RelatedVideos::common()
{
    static const QStringList words{
        "the",  "and",  "for", "with", "from", "this", "that",  "you", "your",     "are",  "was",
        "how",  "what", "why", "who",  "her",  "his",  "its",   "our", "not",      "but",  "all",
        "new",  "video", "videos", "official", "full", "part", "best", "les", "des", "del", "con",
        "por",  "para", "una", "que",  "los",  "las",  "der",   "die", "das",      "und",  "mit",
    };
    return words;
}

// "The Best of Jazz Piano, part 2" gives jazz and piano: "of" and "2" are too short, the others
// are stop words. As a set it counts a repeated word once.
QSet<QString> RelatedVideos::words(const QString &text)
{
    static const QSet<QString> stop(common().cbegin(), common().cend());
    QSet<QString> set;
    for (const QString &word : pieces(text.toLower(), 3)) {
        if (!stop.contains(word))
            set.insert(word);
    }
    return set;
}

QList<Hit *> RelatedVideos::similar(const Hit &hit, const QList<Hit *> &list)
{
    const QSet<QString> own = words(hit.title);
    const QString author = hit.by.toLower();
    struct Scored {
        Hit *hit;
        int score;
    };
    QList<Scored> scored;
    for (Hit *each : list) {
        if (!each || each->kind != HitKind::video || each->id() == hit.id())
            continue;
        int score = int((words(each->title) & own).size());
        // Without the test for an empty author, all results that name none would pass as works of
        // the same one. Two shared words by the same author score 2 + 10 = 12.
        if (!author.isEmpty() && each->by.toLower() == author)
            score += kSameAuthor;
        if (score > 0)
            scored.append({each, score});
    }
    // Equal scores keep the order of the user's results.
    std::stable_sort(scored.begin(), scored.end(), [](const Scored &a, const Scored &b) { return a.score > b.score; });
    QList<Hit *> best;
    for (const Scored &each : std::as_const(scored)) {
        if (best.size() == kMaxResults)
            break;
        best << each.hit;
    }
    return best;
}

Query RelatedVideos::query(const Hit &hit)
{
    static const QRegularExpression address(QStringLiteral("https?://\\S+"));
    QString title = hit.title;
    title.replace(address, QStringLiteral(" "));
    // Addresses are gone by now, else pieces such as "https" and "com" would use up places among
    // the eight words. Stop words and two-character pieces stay, unlike in words(), since this
    // text is searched for and not compared.
    const QStringList kept = pieces(title, 2).mid(0, kQueryWords);
    Query query;
    query.more = false;
    query.videos = true;
    // A title of symbols alone leaves no words. With no author either the text is empty, and
    // load() starts no search.
    query.text = kept.isEmpty() ? hit.by : kept.join(u' ');
    return query;
}

QString RelatedVideos::siteKey(const QString &host)
{
    for (const SiteRow &row : kSites) {
        if (onSite(host, QString::fromLatin1(row.fragment)))
            return QString::fromLatin1(row.key);
    }
    return {};
}

std::optional<EngineInfo> RelatedVideos::engine(const Hit &hit, const QSet<QString> &off)
{
    // A page without a host gives "", which no table row matches, so the choice falls to the
    // result's own engines.
    QString key = siteKey(QUrl(hit.page).host().toLower());
    if (key.isEmpty()) {
        for (const QString &each : hit.engines()) {
            const std::optional<EngineInfo> row = Engines::byKey(each);
            if (row && row->videos) {
                key = each;
                break;
            }
        }
    }
    // Only the first key chosen is tried: another engine of the result would search
    // another site.
    if (key.isEmpty() || off.contains(key))
        return std::nullopt;
    // A key from the site table hasn't been checked yet: its engine may be unknown or have no
    // video search.
    const std::optional<EngineInfo> row = Engines::byKey(key);
    if (!row || !row->videos || !Engines::videoFlow(key))
        return std::nullopt;
    return row;
}

void RelatedVideos::load(Hit *hit, const QList<Hit *> &shown, const QSet<QString> &off)
{
    // After forget() no id is held, so the same result loads afresh.
    if (!hit || m_forID == hit->id())
        return;
    const int id = hit->id();
    m_forID = id;
    m_results = similar(*hit, shown);
    // The site rows of the video before go, except the one that plays now.
    for (Hit *made : std::as_const(m_made)) {
        // `hit` may itself be a site row of the last load and must survive. For the others
        // deleteLater() waits for the event loop, so a listener can drop its old pointers when
        // changed() comes.
        if (made != hit)
            made->deleteLater();
    }
    // A kept row stays listed here so that a later load can still delete it.
    m_made = m_made.contains(hit) ? QList<Hit *>{hit} : QList<Hit *>{};
    m_site.clear();
    m_siteProblem.clear();
    // Starting with the playing video's own key keeps it out of the list of its site's videos.
    m_keys = {pageKey(hit->page)};
    m_web.cancel();

    const Query asked = query(*hit);
    const std::optional<EngineInfo> row = engine(*hit, off);
    if (row && !asked.text.isEmpty()) {
        m_siteName = row->name;
        m_siteBusy = true;
        // The runtime may outlive this model: the pointer turns null when the model goes, and the
        // id, held by value, tells a late answer from a current one.
        QPointer<RelatedVideos> self(this);
        const QString name = row->name;
        m_web.onFound = [self, id](const QString &, const QList<RawHit> &rows) {
            if (self && self->m_forID == id)
                self->found(rows);
        };
        m_web.onState = [self, id, name](const QString &, const EngineState &state) {
            if (self && self->m_forID == id)
                self->engineState(name, state);
        };
        m_web.onAllDone = [self, id] {
            if (self && self->m_forID == id)
                self->allDone();
        };
        // Sent before the search starts, so that listeners see the emptied list and the busy flag
        // ahead of the first answer.
        emit changed();
        m_web.start(asked, {*row});
        return;
    }
    m_siteName.clear();
    m_siteBusy = false;
    emit changed();
}

void RelatedVideos::forget()
{
    if (!m_forID)
        return;
    // The id goes first, so that whatever the runtime reports while cancelling is ignored. The
    // lists stay readable.
    m_forID.reset();
    m_web.cancel();
}

void RelatedVideos::found(const QList<RawHit> &rows)
{
    bool added = false;
    // The site's rows become results of their own here, outside the search model.
    for (const RawHit &row : WebRows::kept(rows)) {
        if (row.kind != HitKind::video)
            continue;
        const QString key = pageKey(row.page);
        if (m_keys.contains(key))
            continue;
        // Keys last for the whole search, so a page that comes again in a later batch is dropped
        // too.
        m_keys.insert(key);
        if (m_site.size() >= kMaxSite)
            continue;
        // The model is the parent and frees the row at the latest when it goes; m_made lets the
        // next load do so earlier.
        auto *made = new Hit(nextID(), row, this);
        m_made << made;
        m_site << made;
        added = true;
    }
    if (added)
        emit changed();
}

void RelatedVideos::engineState(const QString &name, const EngineState &state)
{
    switch (state.state()) {
    case EngineState::Case::waiting:
    case EngineState::Case::searching:
    case EngineState::Case::paused:
        return;
    case EngineState::Case::robot:
        // The busy flag stays up, since the engine hasn't finished.
        m_siteProblem = name + QStringLiteral(" asks ") + kRobotQuestion + QStringLiteral(": answer it in the Browser.");
        emit changed();
        return;
    case EngineState::Case::finished:
        m_siteBusy = false;
        // An error is told only when the list is empty; rows already found stand without it.
        if (state.error() && m_site.isEmpty())
            m_siteProblem = name + QStringLiteral(": ") + state.error()->errorDescription();
        emit changed();
        return;
    }
}

// Ends the busy state also when no finished state came. After one that did, the flag is already
// down and no second signal goes out.
void RelatedVideos::allDone()
{
    setSiteBusy(false);
}

void RelatedVideos::setSiteBusy(bool busy)
{
    if (m_siteBusy == busy)
        return;
    m_siteBusy = busy;
    emit changed();
}
