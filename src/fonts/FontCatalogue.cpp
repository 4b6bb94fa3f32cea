// The web catalogue's families: read from a cache file while it is at most a week old, else
// asked of the catalogue, and listed after this machine's families in popularity order.
#include "fonts/FontLibrary.h"

#include "runtime/Net.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSaveFile>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
const QString kNoConnection = QStringLiteral("Google's fonts couldn't be listed (no connection?).");
const QString kUnreadable = QStringLiteral("Google's font list couldn't be read.");
// Ranks sort upwards, so a family without a usable rank comes after those ranked below 9999
// instead of being dropped.
constexpr int kNoPopularity = 9999;

// Anything but an array gives an empty list, and items that are not strings are skipped: ["a", 3,
// "b"] gives a and b.
QStringList texts(const QJsonValue &value, bool *isList = nullptr)
{
    if (isList)
        *isList = value.isArray();
    QStringList result;
    const QJsonArray list = value.toArray();
    for (const QJsonValue &item : list) {
        if (item.isString())
            result << item.toString();
    }
    return result;
}

// The catalogue's rank as a whole number: a rank beyond the range of int is the first or
// the last there is, and one that is no number at all is unknown.
int popularityOf(const QJsonValue &value)
{
    if (!value.isDouble() || std::isnan(value.toDouble()))
        return kNoPopularity;
    // Clamped while still a double, because converting an out-of-range double to int is undefined:
    // 3e9 becomes 2147483647. NaN has to be turned away before this, since a clamp lets it
    // through.
    constexpr double kLeast = std::numeric_limits<int>::min();
    constexpr double kMost = std::numeric_limits<int>::max();
    return int(std::clamp(value.toDouble(), kLeast, kMost));
}

FontLibrary::Face face(const QJsonObject &entry)
{
    FontLibrary::Face face;
    face.family = entry.value(QStringLiteral("family")).toString();
    face.source = QStringLiteral("google");
    face.arabic = texts(entry.value(QStringLiteral("subsets"))).contains(QStringLiteral("arabic"));
    // The style names are the keys of the "fonts" object; sorted as text, "400" comes before
    // "400i" and that before "700".
    QStringList styles = entry.value(QStringLiteral("fonts")).toObject().keys();
    std::sort(styles.begin(), styles.end());
    face.styles = styles;
    face.category = entry.value(QStringLiteral("category")).toString();
    face.popularity = popularityOf(entry.value(QStringLiteral("popularity")));
    face.designers = texts(entry.value(QStringLiteral("designers"))).join(QStringLiteral(", "));
    return face;
}
} // namespace

// Nothing means the answer is not a catalogue, while an empty list is a valid one without
// families. An entry that is not an object rejects the whole answer; an object without a family
// name is only skipped.
std::optional<QList<FontLibrary::Face>> FontLibrary::catalogue(const QByteArray &answer)
{
    // The catalogue guards its JSON with a few characters and a line break before it.
    const qsizetype brace = answer.indexOf('{');
    const QJsonDocument document = QJsonDocument::fromJson(brace < 0 ? answer : answer.mid(brace));
    if (!document.isObject())
        return std::nullopt;
    const QJsonValue list = document.object().value(QStringLiteral("familyMetadataList"));
    if (!list.isArray())
        return std::nullopt;
    const QJsonArray entries = list.toArray();
    QList<Face> faces;
    for (const QJsonValue &entry : entries) {
        if (!entry.isObject())
            return std::nullopt;
        if (!entry.toObject().value(QStringLiteral("family")).isString())
            continue;
        faces << face(entry.toObject());
    }
    // Stable, so families of equal rank, the unranked ones included, keep the catalogue's order.
    std::stable_sort(faces.begin(), faces.end(), [](const Face &a, const Face &b) { return a.popularity < b.popularity; });
    return faces;
}

// Parses before touching the list, so unreadable bytes set the problem text and leave the present
// faces as they were.
bool FontLibrary::readCatalogue(const QByteArray &bytes)
{
    std::optional<QList<Face>> google = catalogue(bytes);
    if (!google) {
        setProblem(kUnreadable);
        return false;
    }
    // Only this machine's faces are carried over, so a repeated load replaces the web families
    // instead of listing them twice.
    QList<Face> faces;
    for (const Face &face : std::as_const(m_faces)) {
        if (face.source == u"mac")
            faces << face;
    }
    faces << *google;
    setFaces(std::move(faces));
    return true;
}

QCoro::Task<> FontLibrary::loadGoogle()
{
    // The library may be destroyed while the download is suspended; this pointer is tested before
    // any member is used again.
    QPointer<FontLibrary> self(this);
    setLoadingGoogle(true);
    const QString path = cacheFile();
    std::optional<QByteArray> cached;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        cached = file.readAll();
    file.close();
    const QDateTime modified = QFileInfo(path).fileTime(QFileDevice::FileModificationTime);
    if (cached && modified.isValid() && modified.secsTo(QDateTime::currentDateTimeUtc()) <= kFreshSeconds) {
        readCatalogue(*cached);
        setLoadingGoogle(false);
        co_return;
    }

    // Stays empty when the download throws, which leads to the stale cache below, or to the
    // connection message when there is none.
    std::optional<QByteArray> answer;
    try {
        answer = co_await download(catalogueAddress(), kMaxCatalogueBytes);
    } catch (const std::exception &) {
    }
    if (!self)
        co_return;
    if (answer) {
        // The old cache file is replaced only by a successful commit. A failed save doesn't matter
        // to this run, which reads the answer from memory.
        QSaveFile save(path);
        if (save.open(QIODevice::WriteOnly)) {
            save.write(*answer);
            save.commit();
        }
        readCatalogue(*answer);
    } else if (cached) {
        readCatalogue(*cached);
    } else {
        setProblem(kNoConnection);
    }
    setLoadingGoogle(false);
}
