/*
 * Turns an engine's JSON answer into RawHit rows and derives the key that identifies each. list()
 * parses the text and checks its shape, readRow() fills one hit through the lenient value readers,
 * and showable() then drops hits with nothing to open or show. The readers give empty text or 0
 * for a value they can't read, so one odd field doesn't cost the whole row.
 */
#include "runtime/RawHit.h"

#include "runtime/Net.h"
#include "runtime/Numbers.h"
#include "runtime/Text.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QRegularExpression>
#include <QTimeZone>

#include <cmath>

namespace {
// The 500px picture host signs the same picture with changing query parameters.
const QString k500pxPictureHost = QStringLiteral("drscdn.500px.org");

bool isNumberOrBool(const QJsonValue &value)
{
    return value.isDouble() || value.isBool();
}

// The integer value of a JSON number or boolean, truncated toward zero.
qint64 wholeNumber(const QJsonValue &value)
{
    if (value.isBool())
        return value.toBool() ? 1 : 0;
    const QVariant variant = value.toVariant();
    if (variant.typeId() == QMetaType::LongLong)
        return variant.toLongLong();
    return Numbers::clamp(value.toDouble());
}

// An address starting with "//" leaves its scheme to the page it came from; there is no page here,
// so https is supplied.
QString withScheme(const QString &address)
{
    return address.startsWith(QStringLiteral("//")) ? QStringLiteral("https:") + address : address;
}

bool allObjects(const QJsonArray &array)
{
    for (const QJsonValue &element : array) {
        if (!element.isObject())
            return false;
    }
    return true;
}

RawHit readRow(const QJsonObject &row, qint64 rank, std::optional<HitKind> kind)
{
    RawHit hit;
    hit.page = RawHit::str(row.value(u"page"));
    hit.full = withScheme(RawHit::str(row.value(u"full")));
    hit.thumb = withScheme(RawHit::str(row.value(u"thumb")));
    hit.goto_ = RawHit::str(row.value(u"goto"));
    hit.title = RawHit::str(row.value(u"title")).trimmed();
    hit.site = RawHit::str(row.value(u"site"));
    hit.format = RawHit::str(row.value(u"fmt"));
    hit.width = RawHit::int_(row.value(u"w"));
    hit.height = RawHit::int_(row.value(u"h"));
    hit.bytes = RawHit::int_(row.value(u"bytes"));
    hit.kind = kind ? *kind : hitKind(RawHit::str(row.value(u"kind")));
    hit.by = RawHit::str(row.value(u"by")).trimmed();
    hit.date = RawHit::str(row.value(u"date")).trimmed();
    hit.duration = RawHit::seconds(row.value(u"dur"));
    hit.views = RawHit::count(row.value(u"views"));
    const QJsonValue nsfw = row.value(u"nsfw");
    // Only true or a non-zero number sets the flag; a text such as "true" leaves it false.
    hit.nsfw = nsfw.isBool() ? nsfw.toBool() : nsfw.isDouble() && nsfw.toDouble() != 0;
    // A number here is used as it stands. Otherwise the time is worked out from hit.date, which
    // must therefore be filled before this step.
    const QJsonValue when = row.value(u"when");
    if (when.isBool())
        hit.when = when.toBool() ? 1 : 0;
    else if (when.isDouble())
        hit.when = when.toDouble();
    else
        hit.when = RawHit::time(hit.date);
    hit.rank = rank;
    return hit;
}

// A video is kept for its page alone, even without a picture. Other kinds need a thumbnail or a
// full picture, even when they have a page.
bool showable(const RawHit &hit)
{
    if (hit.kind == HitKind::video)
        return !hit.page.isEmpty();
    return !hit.thumb.isEmpty() || !hit.full.isEmpty();
}
} // namespace

QString RawHit::key() const
{
    // A video goes by its page; other hits, and videos without one, go by the full picture and
    // then the thumbnail.
    const QString &address = kind == HitKind::video && !page.isEmpty() ? page : (full.isEmpty() ? thumb : full);
    // A data: address carries the picture itself, so a hash keeps the key short. It is taken
    // before lower-casing, because base-64 text differs by case.
    if (address.startsWith(QStringLiteral("data:")))
        return QStringLiteral("data:") + Net::hash(address);
    QString key = address.toLower();
    for (const QString &prefix : {QStringLiteral("https://"), QStringLiteral("http://"), QStringLiteral("www.")}) {
        if (key.startsWith(prefix))
            key.remove(0, prefix.size());
    }
    // The host can be looked for at the front only because the scheme is already gone.
    if (key.startsWith(k500pxPictureHost)) {
        const qsizetype query = key.indexOf(u'?');
        if (query >= 0)
            key.truncate(query);
    }
    return key;
}

QList<RawHit> RawHit::list(const QString &text, qint64 offset, std::optional<HitKind> kind)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        return {};
    QJsonArray rows;
    if (document.isArray()) {
        rows = document.array();
    } else if (document.isObject()) {
        const QJsonValue hits = document.object().value(u"hits");
        if (!hits.isArray())
            return {};
        rows = hits.toArray();
    } else {
        return {};
    }
    // One element that isn't an object rejects the whole answer, not just that row.
    if (!allObjects(rows))
        return {};

    QList<RawHit> out;
    out.reserve(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // The rank follows the row's place in the answer, so dropped rows leave gaps: with offset
        // 20 the third row gets 22 even if the second was dropped.
        RawHit hit = readRow(rows.at(i).toObject(), Numbers::saturatingAdd(offset, i), kind);
        if (showable(hit))
            out.append(std::move(hit));
    }
    return out;
}

QString RawHit::str(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isBool())
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    if (value.isDouble()) {
        const QVariant variant = value.toVariant();
        if (variant.typeId() == QMetaType::LongLong)
            return QString::number(variant.toLongLong());
        const double number = value.toDouble();
        // Below 1e15 a whole double converts exactly and is written as plain digits; the rest use
        // the shortest form that reads back as the same number.
        if (number == std::trunc(number) && std::abs(number) < 1e15)
            return QString::number(qint64(number));
        return QString::number(number, 'g', QLocale::FloatingPointShortest);
    }
    return {};
}

qint64 RawHit::int_(const QJsonValue &value)
{
    if (isNumberOrBool(value))
        return wholeNumber(value);
    if (!value.isString())
        return 0;
    // Keep every numeric character (so "1,920" and "1920px" read), then insist on ASCII digits.
    QString digits;
    for (const char32_t c : value.toString().toUcs4()) {
        if (QChar::isNumber(c))
            digits += QString::fromUcs4(&c, 1);
    }
    // Characters such as "²" pass isNumber() but are refused here, which makes the whole value 0,
    // as does text without digits.
    return Numbers::readInteger(digits).value_or(0);
}

qint64 RawHit::seconds(const QJsonValue &value)
{
    if (isNumberOrBool(value))
        return wholeNumber(value);
    if (!value.isString())
        return 0;
    const QString text = Text::trimSpacesTabs(value.toString());
    if (text.isEmpty())
        return 0;

    // Digits build up a number until a letter turns it into seconds: "PT1H2M3S" is 3600 + 120 + 3
    // = 3723. Digits with no letter after them add nothing.
    if (text.startsWith(QStringLiteral("PT"))) {
        qint64 total = 0;
        qint64 number = 0;
        for (const char32_t c : text.mid(2).toUcs4()) {
            const int digit = QChar::digitValue(c);
            if (digit >= 0) {
                number = Numbers::saturatingAdd(Numbers::saturatingMul(number, 10), digit);
                continue;
            }
            const qint64 unit = c == U'H' ? 3600 : c == U'M' ? 60 : 1;
            total = Numbers::saturatingAdd(total, Numbers::saturatingMul(number, unit));
            number = 0;
        }
        return total;
    }

    QList<qint64> parts;
    for (const QStringView piece : QStringView(text).split(u':', Qt::SkipEmptyParts)) {
        if (const auto number = Numbers::readInteger(piece))
            parts.append(*number);
    }
    if (parts.size() >= 2) {
        qint64 total = 0;
        // Each step multiplies the total so far by 60, so "1:02:03" runs 1, 62, 3723 and "2:05"
        // gives 125.
        for (const qint64 part : parts)
            total = Numbers::saturatingAdd(Numbers::saturatingMul(total, 60), part);
        return total;
    }
    // With fewer than two clock parts the text is read as plain seconds, the fraction cut off:
    // "95.7" gives 95.
    const auto number = Numbers::readDouble(text);
    return number ? Numbers::clamp(*number) : 0;
}

qint64 RawHit::count(const QJsonValue &value)
{
    if (isNumberOrBool(value))
        return wholeNumber(value);
    if (!value.isString())
        return 0;
    const QString text = value.toString().toLower().remove(u',');
    static const QRegularExpression run(QStringLiteral("[\\d.]+"), QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpressionMatch match = run.match(text);
    if (!match.hasMatch())
        return 0;
    // The pattern also matches "1.2.3" and digits of other scripts; readDouble() refuses both, and
    // the count is 0.
    const auto number = Numbers::readDouble(match.capturedView());
    if (!number)
        return 0;
    const QString rest = Text::trimSpacesTabs(text.mid(match.capturedEnd()));
    double multiplier = 1;
    // Only the first letter after the number is looked at, so "1.5M views" is 1.5 times 1e6, or
    // 1500000. The text was lower-cased above, so capitals match too.
    if (rest.startsWith(u'b'))
        multiplier = 1e9;
    else if (rest.startsWith(u'm'))
        multiplier = 1e6;
    else if (rest.startsWith(u'k'))
        multiplier = 1e3;
    return Numbers::clamp(*number * multiplier);
}

double RawHit::time(const QString &text)
{
    if (text.size() < 10)
        return 0;
    static const QRegularExpression internetTime(QStringLiteral(
        "^([0-9]{4})-([0-9]{2})-([0-9]{2})T([0-9]{2}):([0-9]{2}):([0-9]{2})(Z|[+-][0-9]{2}:?[0-9]{2})$"));
    if (const auto m = internetTime.match(text); m.hasMatch()) {
        const QDate day(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        const QTime clock(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
        // An impossible clock time such as 25:00:00 falls through to the day-only reading below,
        // which still gives midnight of that day.
        if (day.isValid() && clock.isValid()) {
            int offset = 0;
            const QString zone = m.captured(7);
            if (zone != u"Z") {
                const QString digits = QString(zone).remove(u':');
                // Without its colon the zone has fixed places: sign, two hour digits, two minute
                // digits. "+02:00" becomes 7200, which is subtracted because that clock runs ahead
                // of UTC.
                offset = (digits.mid(1, 2).toInt() * 3600 + digits.mid(3, 2).toInt() * 60) * (zone[0] == u'-' ? -1 : 1);
            }
            return double(QDateTime(day, clock, QTimeZone::utc()).toSecsSinceEpoch() - offset);
        }
    }
    static const QRegularExpression isoDay(QStringLiteral("^[0-9]{4}-[0-9]{2}-[0-9]{2}$"));
    // Whatever follows the day is ignored, so "2024-01-01 08:30" gives 1704067200, midnight UTC of
    // that day.
    const QString first = text.left(10);
    if (isoDay.match(first).hasMatch()) {
        const QDate day = QDate::fromString(first, QStringLiteral("yyyy-MM-dd"));
        if (day.isValid())
            return double(QDateTime(day, QTime(0, 0), QTimeZone::utc()).toSecsSinceEpoch());
    }
    return 0;
}
