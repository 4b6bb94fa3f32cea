// The outside services asked when a video result itself gives no playable address.
#include "video/VideoSource.h"

#include "engines/Engines.h"
#include "runtime/Bounded.h"
#include "runtime/Net.h"
#include "runtime/RawHit.h"

#include <QCoro/QCoroNetworkReply>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>

#include <cmath>
#include <limits>
#include <memory>

namespace {

constexpr int kLookupTimeoutMs = 25'000;

// Only an http(s) address may become a source: a service's answer is outside input.
std::optional<QUrl> web(const QString &text)
{
    // Strict parsing refuses a malformed address instead of mending it. A relative one has no host
    // and fails below.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != u"http" && scheme != u"https")
        return std::nullopt;
    return url;
}

// Joins the variants of all media items into one list. An item without them, such as a photo, adds
// nothing, because Qt's toObject() and toArray() give empty values for a missing or mistyped
// field.
QJsonArray variantsOf(const QJsonArray &media)
{
    QJsonArray all;
    for (const QJsonValue &item : media) {
        const QJsonArray variants = item.toObject().value(QStringLiteral("video_info")).toObject().value(QStringLiteral("variants")).toArray();
        for (const QJsonValue &variant : variants)
            all.append(variant);
    }
    return all;
}

// The embed markup of an oEmbed answer; none on any failure.
QCoro::Task<std::optional<QString>> oembed(QString endpoint, QString page)
{
    const QString address = endpoint + Engines::enc(page);
    try {
        const QJsonObject answer = co_await Net::json(address);
        const QJsonValue html = answer.value(QStringLiteral("html"));
        if (!html.isString())
            co_return std::nullopt;
        co_return html.toString();
    } catch (const std::exception &) {
        // Exceptions end here, so that rumble() and vimeo() have one kind of failure to handle: no
        // markup.
        co_return std::nullopt;
    }
}

} // namespace

// Takes the post number from the address, asks for the post's data and picks the mp4 with the
// highest bit rate; a step that fails gives none. `page` is taken by value because the coroutine
// can outlive the caller's string.
QCoro::Task<std::optional<QUrl>> VideoSource::xVideo(QString page)
{
    static const QRegularExpression kPost(QStringLiteral(R"((?:x\.com|twitter\.com)/[^/]+/status/\d+)"),
                                          QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = kPost.match(page);
    if (!match.hasMatch())
        co_return std::nullopt;
    // "x.com/user/status/12345" gives "12345". The digits stay text for the request, since a
    // double can't hold every number above 2^53 exactly; only the token is worked out from the
    // rounded number.
    const QString digits = match.captured(0).split(u'/', Qt::SkipEmptyParts).constLast();
    bool ok = false;
    const double number = digits.toDouble(&ok);
    if (!ok)
        co_return std::nullopt;
    const QString token = xToken(number);
    if (token.isEmpty())
        co_return std::nullopt;
    const QUrl url(Net::prepared(QStringLiteral("https://") + QLatin1String(kSyndicationHost) + QStringLiteral("/tweet-result?id=")
                                 + digits + QStringLiteral("&lang=en&token=") + token));
    if (!url.isValid() || !url.scheme().startsWith(QStringLiteral("http")))
        co_return std::nullopt;

    QNetworkRequest request(url);
    request.setTransferTimeout(kLookupTimeoutMs);
    request.setRawHeader("Accept", "application/json");
    // The coroutine may be resumed from one of the reply's own signals, where deleting it at once
    // would pull it from under its caller; deleteLater() waits for the event loop.
    const std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(Net::session()->get(request),
                                                                           [](QNetworkReply *r) { r->deleteLater(); });
    auto reading = Bounded::read(reply.get(), Bounded::kInterface);
    const Bounded::Body body = co_await reading;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A request that got no answer has no status, reads as 0 and fails here too. A body that isn't
    // whole is not parsed.
    if (status < 200 || status > 299 || !body.whole(Bounded::kInterface))
        co_return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(body.bytes);
    if (!document.isObject())
        co_return std::nullopt;
    const QJsonObject post = document.object();
    QJsonArray variants = variantsOf(post.value(QStringLiteral("mediaDetails")).toArray());
    // Videos of a quoted post compete in the same list. They come second, so at equal bit rates
    // the post's own wins.
    const QJsonArray quoted = variantsOf(post.value(QStringLiteral("quoted_tweet")).toObject().value(QStringLiteral("mediaDetails")).toArray());
    for (const QJsonValue &variant : quoted)
        variants.append(variant);

    std::optional<QJsonObject> best;
    qint64 bestRate = 0;
    for (const QJsonValue &value : std::as_const(variants)) {
        const QJsonObject variant = value.toObject();
        if (RawHit::str(variant.value(QStringLiteral("content_type"))) != u"video/mp4")
            continue;
        const qint64 rate = RawHit::int_(variant.value(QStringLiteral("bitrate")));
        // The first mp4 is taken whatever its rate, so one with rate 0 isn't lost. After that only
        // a higher rate replaces it: of 256000, 2176000 and 832000 the second stays.
        if (!best || rate > bestRate) {
            best = variant;
            bestRate = rate;
        }
    }
    if (!best)
        co_return std::nullopt;
    co_return web(RawHit::str(best->value(QStringLiteral("url"))));
}

QCoro::Task<std::optional<QUrl>> VideoSource::rumble(QString page)
{
    const std::optional<QString> html = co_await oembed(QStringLiteral("https://rumble.com/api/Media/oembed.json?url="), page);
    if (!html)
        co_return std::nullopt;
    static const QRegularExpression kPlayer(QStringLiteral(R"(https://rumble\.com/embed/[\w.]+/?)"));
    const QRegularExpressionMatch match = kPlayer.match(*html);
    if (!match.hasMatch())
        co_return std::nullopt;
    // The pattern can't match a question mark, so the parameter always begins the query.
    co_return web(match.captured(0) + QStringLiteral("?autoplay=2"));
}

QCoro::Task<std::optional<QUrl>> VideoSource::vimeo(QString page)
{
    const std::optional<QString> html = co_await oembed(QStringLiteral("https://vimeo.com/api/oembed.json?url="), page);
    if (!html)
        co_return std::nullopt;
    // Matching up to the closing quote keeps the query that the service put into the player's
    // address.
    static const QRegularExpression kPlayer(QStringLiteral(R"(https://player\.vimeo\.com/video/\d+[^"]*)"));
    const QRegularExpressionMatch match = kPlayer.match(*html);
    if (!match.hasMatch())
        co_return std::nullopt;
    QString text = match.captured(0);
    // In HTML an ampersand is written as an entity; left so, the parameters after the first would
    // get names beginning with "amp;".
    text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    text += (text.contains(u'?') ? u'&' : u'?') + QStringLiteral("autoplay=1");
    co_return web(text);
}

// The service's rule: the post number divided by 10^15, times pi, written in base 36 as a
// script engine writes a number, with every run of zeros and the point taken out. The
// digits follow the shortest-round-trip writing of the number, as the script engine does.
QString VideoSource::xToken(double post)
{
    static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    constexpr int kRadix = 36;
    // For post 1500000000000000000 this is 1500 times pi, about 4712.389. 4712 is 3, 22, 32 in
    // base 36, so "3mw"; the fraction begins 14, 0, 4, so "e04". With the zeros out the token
    // starts "3mwe4".
    const double value = std::abs(post / 1e15 * M_PI);
    if (!std::isfinite(value))
        return {};
    double integer = std::floor(value);
    double fraction = value - integer;
    // Half the gap to the next double: a remainder smaller than this can't tell the value from its
    // neighbour, so no more digits are needed. The lower bound keeps it above zero, so that a
    // fraction of 0 ends the loop.
    double delta = std::max(0.5 * (std::nextafter(value, std::numeric_limits<double>::infinity()) - value),
                            std::nextafter(0.0, 1.0));
    QString fractionText;
    if (fraction >= delta) {
        do {
            fraction *= kRadix;
            // Grows with the fraction, so that both stay in the scale of the current digit.
            delta *= kRadix;
            const int digit = int(fraction);
            fractionText += QLatin1Char(kDigits[digit]);
            fraction -= digit;
            if (fraction > 0.5 || (fraction == 0.5 && (digit & 1))) {
                // Rounds up only where the rounded digits still lie within the allowed error;
                // otherwise further digits follow. An exact half goes up only from an odd digit.
                if (fraction + delta > 1) {
                    // Round up, carrying into the integer part when every digit was the last.
                    while (true) {
                        if (fractionText.isEmpty()) {
                            integer += 1;
                            break;
                        }
                        const QChar last = fractionText.back();
                        // A last digit "z" is dropped and the carry moves left: "az" becomes "b".
                        fractionText.chop(1);
                        const int d = last.isDigit() ? last.digitValue() : last.unicode() - 'a' + 10;
                        if (d + 1 < kRadix) {
                            fractionText += QLatin1Char(kDigits[d + 1]);
                            break;
                        }
                    }
                    break;
                }
            }
        } while (fraction >= delta);
    }
    // Beyond 2^53 a number has no fractional digits and its integer digits lose meaning: the
    // service issues no such post numbers, and none is answered for them.
    if (integer >= 9007199254740992.0)
        return {};
    QString integerText;
    // The body runs once even for 0, and the lowest digit comes first, hence prepend(). Taking the
    // remainder off before dividing keeps the quotient whole.
    do {
        const double remainder = std::fmod(integer, kRadix);
        integerText.prepend(QLatin1Char(kDigits[int(remainder)]));
        integer = (integer - remainder) / kRadix;
    } while (integer > 0);
    QString token = integerText + fractionText;
    // A post number of 0 leaves "" here, which xVideo() takes as no token.
    token.remove(u'0');
    return token;
}
