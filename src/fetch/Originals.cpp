/*
 * Gets from a small picture, or a page showing it, to the full-size one. bigger() only rewrites
 * text: it splits an address into parts, applies rules for known hosts and joins the changed parts
 * again. match() and picture() use the network: both send through send(), take addresses out of
 * HTML with pictures(), and try a limited number of them one after another. match() goes through
 * its whole share and keeps the largest picture whose hash is close to the thumbnail's, while
 * picture() stops at the first one large enough and turns to the browser last.
 */
#include "fetch/Originals.h"

#include "fetch/Downloads.h"
#include "fetch/Picture.h"
#include "runtime/Bounded.h"
#include "runtime/BrowserFetch.h"
#include "runtime/EngineError.h"
#include "runtime/Net.h"
#include "runtime/Numbers.h"
#include "runtime/Pool.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QThreadPool>
#include <QUrl>

#include <bit>
#include <memory>

const QByteArray Originals::kPageAccept = "text/html,application/xhtml+xml,*/*;q=0.8";
const QByteArray Originals::kLinkAccept = "image/*,text/html;q=0.9,*/*;q=0.8";
const QString Originals::kNoPictureAtLink = QStringLiteral("There's no picture at that link");

namespace {

using Pattern = QRegularExpression;

Pattern pattern(const QString &text)
{
    return Pattern(text, Pattern::CaseInsensitiveOption);
}

// ---- Address rules.

struct Parts {
    QString host; // lower-cased
    QString path; // percent-encoded
    QString query; // percent-encoded, "" when none
};

// The address again with other parts; none when it doesn't come together.
std::optional<QString> rebuilt(QUrl url, const Parts &parts)
{
    url.setHost(parts.host);
    // The parts are already percent-encoded, and tolerant mode leaves "%20" as it is; the default
    // decoded mode would turn it into "%2520".
    url.setPath(parts.path, QUrl::TolerantMode);
    // A null query removes the "?" too.
    if (parts.query.isEmpty())
        url.setQuery(QString());
    else
        url.setQuery(parts.query, QUrl::TolerantMode);
    if (!url.isValid())
        return std::nullopt;
    return url.toString(QUrl::FullyEncoded);
}

QString replaced(QString text, const Pattern &find, const QString &with)
{
    return text.replace(find, with);
}

// The query without its size parameters, when it has one; "" when it has none to drop.
std::optional<QString> unsizedQuery(const QString &query)
{
    static const Pattern sizing = pattern(QStringLiteral("^(w|h|width|height|resize|size)="));
    // These go only when a parameter of the narrower list above is there as well, since "q" alone
    // may be a search term: "w=300&q=80&id=7" becomes "id=7", but "q=80&id=7" is left alone.
    static const Pattern dropped = pattern(QStringLiteral("^(w|h|width|height|resize|fit|size|crop|dpr|quality|q)="));
    const QStringList pieces = query.split(u'&', Qt::SkipEmptyParts);
    bool sized = false;
    for (const QString &piece : pieces)
        sized = sized || sizing.match(piece).hasMatch();
    if (!sized)
        return std::nullopt;
    QStringList kept;
    for (const QString &piece : pieces) {
        if (!dropped.match(piece).hasMatch())
            kept << piece;
    }
    return kept.join(u'&');
}

// Every rule in its order, each starting again from the address's own parts.
QList<Parts> ruleCandidates(const Parts &original)
{
    QList<Parts> out;
    const QString &host = original.host;
    const QString &path = original.path;
    // A pattern that doesn't match leaves its text unchanged, so comparing with the original parts
    // is what drops a rule that had nothing to do.
    const auto add = [&](Parts parts) {
        if (parts.host != original.host || parts.path != original.path || parts.query != original.query)
            out << std::move(parts);
    };
    const auto withPath = [&](const QString &changed) { return Parts{host, changed, original.query}; };

    if (host.contains(u"upload.wikimedia.org") && path.contains(u"/thumb/")) {
        // "/commons/thumb/a/ab/X.jpg/300px-X.jpg" becomes "/commons/a/ab/X.jpg": the last segment
        // names the scaled copy, the one before it the file.
        static const Pattern thumb = pattern(QStringLiteral("/thumb/(.+?)/[^/]+$"));
        add(Parts{host, replaced(path, thumb, QStringLiteral("/\\1")), QString()});
    }
    if (host.contains(u"pinimg.com")) {
        // "/236x/ab/c.jpg" becomes "/originals/ab/c.jpg"; the height after the "x" may be missing.
        static const Pattern sized = pattern(QStringLiteral("^/\\d+x\\d*/"));
        add(withPath(replaced(path, sized, QStringLiteral("/originals/"))));
    }
    if (host.contains(u"twimg.com")) {
        // The size stands either in the query ("name=small") or at the end of the path (":large"),
        // so both are rewritten in one candidate.
        static const Pattern name = pattern(QStringLiteral("name=\\w+"));
        static const Pattern suffix = pattern(QStringLiteral(":(small|medium|large|thumb)$"));
        add(Parts{host, replaced(path, suffix, QStringLiteral(":orig")), replaced(original.query, name, QStringLiteral("name=orig"))});
    }
    if (host.contains(u"googleusercontent.com") || host.contains(u"bp.blogspot.com") || host.contains(u"ggpht.com")) {
        // The size is either a tail, "=s220-c", or a segment of its own, "/s320/" or
        // "/w640-h480/"; both become "s0".
        static const Pattern tail = pattern(QStringLiteral("=[swh]\\d+[^/]*$"));
        static const Pattern segment = pattern(QStringLiteral("/(s\\d+(-c)?|w\\d+-h\\d+[^/]*)/"));
        add(withPath(replaced(replaced(path, tail, QStringLiteral("=s0")), segment, QStringLiteral("/s0/"))));
    }
    if (host.contains(u"media-amazon.com") || host.contains(u"images-amazon.com")) {
        // "71abc._SX300_.jpg" becomes "71abc.jpg"; the captured extension is put back.
        static const Pattern code = pattern(QStringLiteral("\\._[^/]*_(\\.\\w+)$"));
        add(withPath(replaced(path, code, QStringLiteral("\\1"))));
    }
    if (host.contains(u"ebayimg.com")) {
        static const Pattern size = pattern(QStringLiteral("s-l\\d+\\."));
        add(withPath(replaced(path, size, QStringLiteral("s-l1600."))));
    }
    if (host.contains(u"res.cloudinary.com")) {
        // Takes out whole runs of transformation segments: "/upload/w_300,c_fill/v12/a.jpg"
        // becomes "/upload/v12/a.jpg". "v12" stays because no underscore follows its letter.
        static const Pattern steps = pattern(QStringLiteral("/upload/(?:[a-z]{1,2}_[^/]+/)+"));
        add(withPath(replaced(path, steps, QStringLiteral("/upload/"))));
    }
    if (host.contains(u"cdn.shopify.com") || path.contains(u"/cdn/shop/")) {
        static const Pattern size = pattern(QStringLiteral("_(\\d+x\\d*|\\d*x\\d+)(@\\dx)?(?=\\.\\w+$)"));
        add(withPath(replaced(path, size, QString())));
    }
    if (host.contains(u"staticflickr.com")) {
        // "1_ab_m.jpg" becomes "1_ab_b.jpg". An address already ending in "_b" comes out
        // unchanged, and add() drops it.
        static const Pattern letter = pattern(QStringLiteral("_[a-z]\\.(jpg|png)$"));
        add(withPath(replaced(path, letter, QStringLiteral("_b.\\1"))));
    }
    if ((host.contains(u"redd.it") || host.contains(u"redditmedia.com")) && host.startsWith(u"preview."))
        add(Parts{QStringLiteral("i.redd.it"), path, QString()});
    if (host.contains(u"cdninstagram.com") || host.contains(u"fbcdn.net")) {
        static const Pattern size = pattern(QStringLiteral("/[sp]\\d+x\\d+/"));
        add(withPath(replaced(path, size, QStringLiteral("/"))));
    }
    {
        // Asks for no host, as these file names occur on many sites: "a-300x200.jpg" and
        // "a-scaled.jpg" both become "a.jpg". Two to four digits a side are needed, so "a-1x2.jpg"
        // is kept.
        static const Pattern size = pattern(QStringLiteral("-\\d{2,4}x\\d{2,4}(\\.(?:jpe?g|png|webp))$"));
        static const Pattern scaled = pattern(QStringLiteral("-scaled(\\.(?:jpe?g|png|webp))$"));
        add(withPath(replaced(replaced(path, size, QStringLiteral("\\1")), scaled, QStringLiteral("\\1"))));
    }
    if (const std::optional<QString> query = unsizedQuery(original.query))
        add(Parts{host, path, *query});
    return out;
}

// ---- Pages.

const Pattern &sharingTag()
{
    // Matches the whole tag, not its content, so the "content" attribute may stand before or after
    // the property name.
    static const Pattern tag = pattern(QStringLiteral(
        "<meta[^>]+(?:property|name)=[\"'](?:og:image(?::secure_url)?|twitter:image(?::src)?)[\"'][^>]*>"));
    return tag;
}

// Gathers addresses as written, by kind and not by place: sharing tags, then the image link, then
// picture tags. The order matters, because match() and picture() try only the first few.
// Resolving, filtering and removing repeats is left to pictures().
QStringList rawValues(const QString &html)
{
    static const Pattern imageLink = pattern(QStringLiteral("<link[^>]+rel=[\"']image_src[\"'][^>]*>"));
    static const Pattern image = pattern(QStringLiteral("<img\\b[^>]*>"));
    QStringList values;
    const auto each = [&](const Pattern &tags, auto take) {
        for (auto it = tags.globalMatch(html); it.hasNext();)
            take(it.next().captured(0));
    };
    each(sharingTag(), [&](const QString &tag) {
        if (auto content = Originals::value(tag, QStringLiteral("content")))
            values << *content;
    });
    each(imageLink, [&](const QString &tag) {
        if (auto href = Originals::value(tag, QStringLiteral("href")))
            values << *href;
    });
    each(image, [&](const QString &tag) {
        // Lazy-loading pages keep the real address in a data attribute and a placeholder in "src",
        // so "src" is asked last. Inline "data:" values are passed over and the next name is
        // tried.
        for (const char *name : {"data-src", "data-original", "data-lazy-src", "src"}) {
            const auto source = Originals::value(tag, QString::fromLatin1(name));
            if (source && !source->startsWith(u"data:")) {
                values << *source;
                break;
            }
        }
        if (const auto srcset = Originals::value(tag, QStringLiteral("srcset"))) {
            // The last candidate is taken, by position and without comparing descriptors: "a.jpg
            // 1x, b.jpg 2x" gives "b.jpg". It is added after the tag's own source, so one tag can
            // give two addresses.
            const QStringList candidates = srcset->split(u',', Qt::SkipEmptyParts);
            if (!candidates.isEmpty()) {
                QString last = candidates.last();
                // The blank left after the comma would otherwise make the first field empty in
                // section() below.
                while (!last.isEmpty() && (last.front() == u' ' || last.front() == u'\t'))
                    last.remove(0, 1);
                while (!last.isEmpty() && (last.back() == u' ' || last.back() == u'\t'))
                    last.chop(1);
                values << last.section(u' ', 0, 0);
            }
        }
    });
    return values;
}

QString trimmedBlanks(QString text)
{
    qsizetype start = 0;
    while (start < text.size() && (text[start] == u' ' || text[start] == u'\t'))
        ++start;
    qsizetype end = text.size();
    while (end > start && (text[end - 1] == u' ' || text[end - 1] == u'\t'))
        --end;
    return text.mid(start, end - start);
}

// ---- Requests.

struct ReplyDeleter {
    // The reply may still be emitting a signal when its owner lets go, so it is deleted once
    // control is back in the event loop.
    void operator()(QNetworkReply *reply) const { reply->deleteLater(); }
};

bool transportFailure(QNetworkReply::NetworkError error)
{
    // Qt's codes below ContentAccessDenied are network and proxy errors. Those from there on
    // mostly reflect an HTTP status, such as 404, and such an answer still counts as received.
    return (error > QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied)
        || error == QNetworkReply::ProtocolFailure;
}

// A default Reply means nothing was sent. With "sent" but not "http" only the error fields are
// filled; status, body and content type are set together with "http", which says nothing of
// success: a 404 has it too.
struct Reply {
    bool sent = false;
    bool http = false;
    int status = 0;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString errorText;
    QByteArray body;
    QString contentType; // lower-cased, "" when absent
    [[nodiscard]] bool ok() const { return http && status >= 200 && status <= 299; }
};

std::optional<QNetworkRequest> prepare(const QString &address, const QString &referer, int timeoutMs, const QByteArray &accept)
{
    std::optional<QNetworkRequest> request = Downloads::request(address, referer, timeoutMs);
    if (request)
        request->setRawHeader("Accept", accept);
    return request;
}

// Sends the request and collects the answer within a full picture's bound; an HTML answer
// stops being read after the page's first bytes.
QCoro::Task<Reply> send(QNetworkRequest request)
{
    std::unique_ptr<QNetworkReply, ReplyDeleter> reply(Net::session()->get(request));
    QNetworkReply *raw = reply.get();
    // Shared with the handler, which can outlive this coroutine's frame: the reply exists until
    // its deferred deletion.
    auto capped = std::make_shared<bool>(false);
    QObject::connect(raw, &QNetworkReply::downloadProgress, raw, [raw, capped](qint64 received, qint64) {
        if (!*capped && received >= Originals::kPageBytes && raw->rawHeader("Content-Type").toLower().contains("html")) {
            *capped = true;
            // The flag has to be set before this call, because abort() emits finished() and the
            // code waiting for the reply may look at the flag.
            raw->abort();
        }
    });
    auto reading = Bounded::read(raw, Bounded::kPicture);
    Bounded::Body body = co_await reading;

    Reply answer;
    answer.sent = true;
    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    answer.error = raw->error();
    answer.errorText = raw->errorString();
    // Stopping a long page on purpose leaves a cancellation error, which transportFailure() would
    // count as a broken transfer; the flag tells the two apart.
    if (!status.isValid() || !body.whole(Bounded::kPicture) || (transportFailure(raw->error()) && !*capped))
        co_return answer;
    answer.http = true;
    answer.status = status.toInt();
    answer.body = std::move(body.bytes);
    answer.contentType = QString::fromLatin1(raw->rawHeader("Content-Type")).toLower();
    co_return answer;
}

// Parameters are taken by value since the coroutine's frame must own them across suspensions. An
// address that can't be made into a request gives a Reply whose ok() is false, so callers skip it
// like a failed one.
QCoro::Task<Reply> get(QString address, QString referer, int timeoutMs, QByteArray accept)
{
    const std::optional<QNetworkRequest> request = prepare(address, referer, timeoutMs, accept);
    if (!request)
        co_return Reply{};
    auto sending = send(*request);
    co_return co_await sending;
}

struct Seen {
    std::optional<quint64> hash;
    qint64 area = 0;
};

Seen look(const QByteArray &bytes)
{
    return {Picture::dhash(bytes), Originals::area(Picture::size(bytes))};
}

// The work runs on another thread, so it should capture its data by value, as the callers here do;
// copying a QByteArray only shares its buffer.
template<typename Work>
auto offThread(Work work)
{
    return Pool::run(*QThreadPool::globalInstance(), std::move(work));
}

} // namespace

QStringList Originals::bigger(const QString &address)
{
    const QUrl url(address);
    if (!url.isValid() || url.host().isEmpty())
        return {};
    const Parts original{url.host().toLower(), url.path(QUrl::FullyEncoded), url.query(QUrl::FullyEncoded)};
    QStringList candidates;
    for (const Parts &parts : ruleCandidates(original)) {
        const std::optional<QString> candidate = rebuilt(url, parts);
        // Different rules can lead to the same address; the first one keeps its place.
        if (candidate && *candidate != address && !candidates.contains(*candidate))
            candidates << *candidate;
    }
    return candidates;
}

std::optional<QString> Originals::value(const QString &tag, const QString &name)
{
    // The name must stand alone: "src" inside "data-src" or "srcset" is another attribute.
    const Pattern attribute = pattern(QStringLiteral("(?<![\\w:-])") + QRegularExpression::escape(name)
                                      + QStringLiteral("\\s*=\\s*[\"']([^\"']+)[\"']"));
    // The pattern wants at least one character between the quotes, so an empty attribute counts as
    // absent and rawValues() goes on to the next name.
    const QRegularExpressionMatch found = attribute.match(tag);
    if (!found.hasMatch())
        return std::nullopt;
    return found.captured(1);
}

QStringList Originals::pictures(const QString &html, const QString &page)
{
    // The words are looked for anywhere in the absolute address, so "/icons/a.png" is left out;
    // ".svg" counts only at the end or before a query.
    static const Pattern ornament = pattern(QStringLiteral("\\.svg(\\?|$)|logo|icon|sprite|avatar"));
    const QUrl base(page);
    const bool resolvable = base.isValid() && !base.isRelative();
    QStringList addresses;
    for (QString raw : rawValues(html)) {
        // HTML writes "&" in attributes as "&amp;"; left so, the query's parameter names would be
        // wrong.
        raw.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        const QString text = trimmedBlanks(raw);
        const QString absolute = resolvable ? base.resolved(QUrl(text)).toString(QUrl::FullyEncoded) : text;
        if (!absolute.startsWith(u"http") || ornament.match(absolute).hasMatch() || addresses.contains(absolute))
            continue;
        addresses << absolute;
    }
    return addresses;
}

QString Originals::pageText(const QByteArray &body)
{
    return QString::fromUtf8(body.left(kPageBytes));
}

qint64 Originals::area(const Picture::Size &size)
{
    // An SVG's declared size is any number its author wrote.
    return Numbers::saturatingMul(size.width, size.height);
}

bool Originals::same(quint64 a, quint64 b)
{
    // The XOR leaves a one for each bit that differs: 1011 and 0001 give 1010, a distance of 2. Up
    // to 12 of the 64 bits may differ.
    return std::popcount(a ^ b) <= kMatchBits;
}

QCoro::Task<std::optional<QByteArray>> Originals::match(QString page, QByteArray thumb)
{
    const auto hashing = offThread([thumb] { return Picture::dhash(thumb); });
    const std::optional<quint64> wanted = co_await hashing;
    // Hashing comes before any request, so a thumbnail that can't be read costs no traffic.
    if (!wanted)
        co_return std::nullopt;
    auto asking = get(page, page, kPageTimeoutMs, kPageAccept);
    const Reply answer = co_await asking;
    if (!answer.ok())
        co_return std::nullopt;
    const auto reading = offThread([body = answer.body, page] { return pictures(pageText(body), page); });
    const QStringList addresses = co_await reading;

    std::optional<QByteArray> best;
    qint64 bestArea = 0;
    // The limit counts attempts, not matches: a failed download uses up one of the ten.
    for (const QString &address : addresses.mid(0, kMatchPictures)) {
        auto fetching = get(address, page, kPagePictureTimeoutMs, Downloads::kPictureAccept);
        Reply picture = co_await fetching;
        if (!picture.ok())
            continue;
        const auto looking = offThread([body = picture.body] { return look(body); });
        const Seen seen = co_await looking;
        if (!seen.hash || !same(*seen.hash, *wanted))
            continue;
        // An equal area keeps the earlier match; an unreadable size never wins.
        if (seen.area > bestArea) {
            best = std::move(picture.body);
            bestArea = seen.area;
        }
    }
    co_return best;
}

QCoro::Task<QByteArray> Originals::picture(QString link)
{
    // Not done through get(), whose empty Reply would hide a bad address; here it must become an
    // error of its own.
    const std::optional<QNetworkRequest> request = prepare(link, Net::origin(link), kLinkTimeoutMs, kLinkAccept);
    if (!request)
        throw Net::Error(Net::Error::Kind::badAddress, QStringLiteral("bad address: %1").arg(link));
    auto sending = send(*request);
    Reply answer = co_await sending;
    if (!answer.http) {
        if (transportFailure(answer.error))
            throw Net::Error(Net::Error::Kind::transport, answer.errorText, answer.error);
        throw Net::Error(Net::Error::Kind::badServerResponse, QStringLiteral("the server's answer was not HTTP"));
    }
    if (!answer.ok())
        throw Net::Failure(answer.status);
    // The declared type is asked first because Picture::format() takes text that starts with
    // "<?xml" and contains "<svg" for an SVG, which an XHTML page with an inline drawing can also
    // be. Anything not recognised as a picture is read as a page.
    if (!answer.contentType.contains(u"html") && !Picture::format(answer.body, answer.contentType).isEmpty())
        co_return std::move(answer.body);

    const auto reading = offThread([body = answer.body, link] { return pictures(pageText(body), link); });
    const QStringList addresses = co_await reading;
    // Unlike match(), this takes the first that passes, so the order given by pictures() decides.
    for (const QString &address : addresses.mid(0, kLinkPictures)) {
        auto fetching = get(address, link, kLinkPictureTimeoutMs, Downloads::kPictureAccept);
        Reply picture = co_await fetching;
        if (!picture.ok())
            continue;
        const auto sizing = offThread([body = picture.body] { return Picture::size(body); });
        const Picture::Size size = co_await sizing;
        // Both sides must reach the minimum: a 600×90 banner is passed over for its height.
        if (size.width < kLinkMinSide || size.height < kLinkMinSide)
            continue;
        co_return std::move(picture.body);
    }
    // Reached when no direct attempt gave a picture. Without addresses there is nothing to hand to
    // the browser, and first() below needs a list that isn't empty.
    if (addresses.isEmpty())
        throw EngineError::page(kNoPictureAtLink);
    // The site may keep its pictures for visitors with its cookies.
    auto browsing = BrowserFetch::shared().get(addresses.first());
    std::optional<QByteArray> fetched = co_await browsing;
    if (!fetched)
        throw EngineError::page(kNoPictureAtLink);
    co_return std::move(*fetched);
}
