/*
 * Downloads one video over HTTP into a file on disk, for results whose page lies on a fixed list
 * of sites, and tells the caller each stage in a line of text. The static entry point checks site
 * and address, then creates an object that nobody else owns. The reply's signals drive that
 * object: the headers choose and open the target file, arriving data is appended under a size
 * limit, and the end of the reply closes or removes the file. Refusals and limits abort the reply
 * through the event loop, so the object is deleted only once the reply has finished.
 */
#include "video/VideoSaver.h"

#include "fetch/Actions.h"
#include "platform/CookieMirror.h"
#include "platform/Paths.h"
#include "runtime/Hit.h"
#include "runtime/Net.h"
#include "runtime/Sizes.h"
#include "runtime/Web.h"
#include "video/PlayerWebView.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTimer>

namespace {

// Entries are bare lower-case domains, because freeToSave() compares them with a lower-cased host
// and adds the dot for sub-domains itself.
const char *const kFreeSites[] = {"pexels.com", "pixabay.com", "mixkit.co", "coverr.co", "archive.org", "wikimedia.org", "wikipedia.org"};
const char *const kVideoExtensions[] = {"mp4", "webm", "mov", "m4v", "ogv", "mkv"};

// A jar filled with the web profile's cookies, to pick those a request would carry.
class ProfileJar final : public QNetworkCookieJar
{
public:
    ProfileJar() { setAllCookies(CookieMirror::shared().cookies()); }
};

// The address's own suffix wins when it is a known one: a path ending in "clip.MOV" gives "mov",
// whatever the query says. Otherwise the type decides, with mp4 for anything unrecognised. `mime`
// must be lower case, as headers() makes it; `full` is empty when the file came from the player.
QString extensionFor(const QString &full, const QString &mime)
{
    const QString own = QFileInfo(QUrl(full).path()).suffix().toLower();
    for (const char *known : kVideoExtensions) {
        if (own == QLatin1String(known))
            return own;
    }
    if (mime.startsWith(u"video/webm"))
        return QStringLiteral("webm");
    if (mime.startsWith(u"video/quicktime"))
        return QStringLiteral("mov");
    if (mime.startsWith(u"video/ogg"))
        return QStringLiteral("ogv");
    return QStringLiteral("mp4");
}

} // namespace

bool VideoSaver::freeToSave(const Hit &hit)
{
    const QUrl page(hit.page);
    const QString host = page.host().toLower();
    if (!page.isValid() || host.isEmpty())
        return false;
    for (const char *site : kFreeSites) {
        const QLatin1String own(site);
        if (host == own || host.endsWith(u'.' + own))
            return true;
    }
    return false;
}

QString VideoSaver::file(const Hit &hit, const PlayerWebView *player)
{
    if (hit.full.startsWith(u"http"))
        return hit.full;
    const QString playing = player ? player->playingFile() : QString();
    if (playing.isEmpty())
        return {};
    const QUrl url(playing);
    // Only the path is searched, so the word "playlist" in a query doesn't rule a file out; an
    // address that doesn't parse is searched whole.
    const QString path = url.isValid() ? url.path() : playing;
    static const QRegularExpression kManifest(QStringLiteral(R"(\.m3u8|\.mpd|/manifest|playlist)"), QRegularExpression::CaseInsensitiveOption);
    return kManifest.match(path).hasMatch() ? QString() : playing;
}

// Each check that fails here reports its text as the last one, before this call returns and
// without creating a saver.
void VideoSaver::save(Hit *hit, PlayerWebView *player, Report report, Bounded::Limit limit)
{
    if (!hit || !report)
        return;
    if (!freeToSave(*hit)) {
        report(QStringLiteral("Videos from this site can be watched here, not saved."), true);
        return;
    }
    const QUrl address(Net::prepared(file(*hit, player)));
    if (address.isEmpty() || !address.isValid() || !address.scheme().startsWith(u"http")) {
        // Media without a usable file means the player has something but only in pieces; no media
        // means nothing has played yet. The two need different advice.
        if (player && !player->media().isEmpty())
            report((hit->site.isEmpty() ? QStringLiteral("This site") : hit->site)
                       + QStringLiteral(" streams this video in pieces and gives no file to save. Open Page has the site's own options."),
                   true);
        else
            report(QStringLiteral("Downloading needs the video playing first (only its file can be saved)."), true);
        return;
    }
    // The referrer must fit where the address came from: the result's page for the result's own
    // file, the player's frame for a file the player found.
    const QString referrer = hit->full.startsWith(u"http") ? hit->page
                           : player ? player->media().value(QStringLiteral("frame")).toString()
                                    : QString();
    auto *saver = new VideoSaver(hit, std::move(report), limit);
    saver->m_silent = address.path().toLower().contains(u"muted");
    saver->start(address, referrer);
}

// Title, site and address are copied because the hit may go away while the download runs.
VideoSaver::VideoSaver(Hit *hit, Report report, Bounded::Limit limit)
    : m_hit(hit)
    , m_title(hit->title)
    , m_site(hit->site)
    , m_full(hit->full)
    , m_report(std::move(report))
    , m_limit(limit)
{
}

void VideoSaver::start(const QUrl &address, const QString &referrer)
{
    QNetworkRequest request(address);
    request.setTransferTimeout(kTimeoutMs);
    if (referrer.startsWith(u"http"))
        request.setRawHeader("Referer", referrer.toUtf8());
    // The site's cookies from the web profile, as the page that plays the video has them.
    const ProfileJar jar;
    // The jar matches domain, path and the secure flag, so only cookies meant for this address are
    // sent.
    QStringList cookies;
    for (const QNetworkCookie &cookie : jar.cookiesForUrl(address))
        cookies << QString::fromLatin1(cookie.toRawForm(QNetworkCookie::NameAndValueOnly));
    if (!cookies.isEmpty())
        request.setRawHeader("Cookie", cookies.join(QStringLiteral("; ")).toLatin1());

    m_report(QStringLiteral("Downloading the video…"), false);
    m_reply = Net::session()->get(request);
    m_reply->setParent(this);
    // The network reads no further ahead than this: once the saver stops taking (given up, the
    // abort on its way) the sender is held back instead of filling memory.
    m_reply->setReadBufferSize(kReadAhead);
    connect(m_reply, &QNetworkReply::metaDataChanged, this, &VideoSaver::headers);
    // Data that comes before the file is open stays in the reply's buffer; headers() takes it
    // after opening.
    connect(m_reply, &QNetworkReply::readyRead, this, [this] {
        if (m_file.isOpen())
            take();
    });
    connect(m_reply, &QNetworkReply::downloadProgress, this, &VideoSaver::progress);
    connect(m_reply, &QNetworkReply::finished, this, &VideoSaver::finished);
    // A transfer time-out only ends an answer that goes quiet; this ends one that never stops.
    QTimer::singleShot(m_limit.deadline, m_reply, [this] {
        // An answer that has ended, or was already given up for its size, keeps its own outcome.
        // The timer hangs on the reply, so it can't fire once that is deleted.
        if (m_reply->isFinished() || !m_givenUp.isEmpty())
            return;
        m_givenUp = QStringLiteral("it took too long");
        abort();
    });
}

void VideoSaver::take()
{
    if (!m_givenUp.isEmpty())
        return;
    // One byte more than the room left is asked for, which tells a full file from one too large:
    // with a limit of 100 and 90 written, up to 11 are read; 10 fit exactly, 11 make 101 and end
    // the save.
    const QByteArray data = m_reply->read(std::min(m_reply->bytesAvailable(), m_limit.bytes - m_written + 1));
    if (m_written + data.size() > m_limit.bytes) {
        m_givenUp = QStringLiteral("it is larger than ") + Sizes::mb(m_limit.bytes);
        abort();
        return;
    }
    m_file.write(data);
    m_written += data.size();
}

// May run several times, once for a redirect's headers and again for the final ones, or from
// finished(). After a refusal or an opened file it does nothing.
void VideoSaver::headers()
{
    if (m_refused || m_file.isOpen())
        return;
    const QVariant statusValue = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!statusValue.isValid())
        return;
    const int status = statusValue.toInt();
    if (status >= 300 && status <= 399)
        return; // a redirect the session follows
    if (status < 200 || status > 299) {
        // Set before the abort, so that finished() only deletes the saver instead of reporting the
        // cancelled reply as a second failure.
        m_refused = true;
        abort();
        last(QStringLiteral("The video couldn't be downloaded (the site answered ") + QString::number(status) + QStringLiteral(")."));
        return;
    }
    // A declared length only spares a hopeless download; the header may be missing, so take()
    // still counts the real bytes.
    const QVariant declared = m_reply->header(QNetworkRequest::ContentLengthHeader);
    if (declared.isValid() && declared.toLongLong() > m_limit.bytes) {
        m_refused = true;
        abort();
        last(QStringLiteral("The video couldn't be downloaded (it is larger than ") + Sizes::mb(m_limit.bytes) + QStringLiteral(")."));
        return;
    }
    const QString mime = m_reply->header(QNetworkRequest::ContentTypeHeader).toString().toLower();
    if (mime.startsWith(u"text/") || mime.contains(u"mpegurl") || mime.contains(u"dash+xml")) {
        m_refused = true;
        abort();
        last(m_site + QStringLiteral(" gave a playlist, not a video file: this video can't be saved here."));
        return;
    }
    const QString name = Web::safeName(m_title.isEmpty() ? m_site : m_title, QStringLiteral("video"));
    const QString target = QDir(Paths::saved()).filePath(name + u'.' + extensionFor(m_full, mime));
    // Reserved in one step, so two saves of one title at once get two files.
    m_dest = Actions::reserve(QUrl::fromLocalFile(target)).toLocalFile();
    m_file.setFileName(m_dest);
    if (m_dest.isEmpty() || !m_file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        m_refused = true;
        abort();
        Actions::release(m_dest);
        last(QStringLiteral("The video couldn't be downloaded (") + m_file.errorString() + QStringLiteral(")."));
        return;
    }
    take();
}

// The division cuts down: 1 of 300 bytes gives 0 and so no text, 299 of 300 gives 99.
QString VideoSaver::progressText(qint64 received, qint64 total)
{
    if (total <= 0 || received >= total)
        return {};
    // In whole numbers: 29 of 100 bytes read as a fraction and multiplied back cuts to 28.
    const qint64 percent = received * 100 / total;
    if (percent < 1)
        return {};
    return QStringLiteral("Downloading the video… ") + QString::number(percent) + u'%';
}

void VideoSaver::progress(qint64 received, qint64 total)
{
    if (m_refused)
        return;
    const QString text = progressText(received, total);
    // Many chunks fall within one percent; only a changed line is passed on.
    if (text.isEmpty() || text == m_progress)
        return;
    m_progress = text;
    m_report(text, false);
}

void VideoSaver::finished()
{
    if (m_refused) {
        drop();
        return;
    }
    // Our own abort also leaves an error on the reply, so the reason noted in m_givenUp takes
    // precedence over the reply's text.
    if (m_reply->error() != QNetworkReply::NoError || !m_givenUp.isEmpty()) {
        fail(m_givenUp.isEmpty() ? m_reply->errorString() : m_givenUp);
        return;
    }
    if (!m_file.isOpen())
        headers();
    if (m_refused || m_dest.isEmpty()) {
        if (!m_done)
            last(QStringLiteral("The video couldn't be downloaded."));
        drop();
        return;
    }
    // The last bytes may still sit in the reply's buffer and must be written before the file is
    // closed. They can also be the ones that pass the limit, hence the second check.
    take();
    if (!m_givenUp.isEmpty()) {
        fail(m_givenUp);
        return;
    }
    m_file.close();
    const qint64 size = QFileInfo(m_dest).size();
    QString text = QStringLiteral("Saved to Downloads: ") + QFileInfo(m_dest).fileName();
    if (size >= 1)
        text += QStringLiteral(" (") + Sizes::mb(size) + u')';
    text += u'.';
    if (m_silent)
        text += QStringLiteral(" It has no sound: ") + m_site + QStringLiteral(" keeps the sound apart from the picture.");
    last(text);
    drop();
}

void VideoSaver::fail(const QString &reason)
{
    // Closed first, because some platforms won't remove an open file.
    if (m_file.isOpen())
        m_file.close();
    // The half-written file goes; nothing is kept to resume.
    if (!m_dest.isEmpty())
        QFile::remove(m_dest);
    last(QStringLiteral("The video couldn't be downloaded (") + reason + QStringLiteral(")."));
    drop();
}

// Returns before the reply has ended, so callers set m_refused or m_givenUp first; finished()
// reads them later.
void VideoSaver::abort()
{
    // Not from inside the reply's own signal, which the reply does not expect.
    QMetaObject::invokeMethod(m_reply, &QNetworkReply::abort, Qt::QueuedConnection);
}

// The first closing text wins; later ones are dropped, which keeps the `last` flag to a single
// report.
void VideoSaver::last(const QString &text)
{
    if (m_done)
        return;
    m_done = true;
    m_report(text, true);
}

void VideoSaver::drop()
{
    // Deferred because this runs inside a signal of the reply, which is the saver's child and
    // would be destroyed with it.
    deleteLater();
}
