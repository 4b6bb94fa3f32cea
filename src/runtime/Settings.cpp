#include "runtime/Settings.h"

#include "platform/Paths.h"
#include "runtime/SetAside.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>

#include <limits>
#include <optional>

// The store is JSON rather than INI so a value comes back with the type it was written with:
// a Boolean stays a Boolean and a number a number, and readers can tell a stored "true" text
// from a stored true. Bytes and dates, which JSON lacks, travel as one-key tagged objects.
namespace {

const QString kBytesTag = QStringLiteral("$bytes");
const QString kDateTag = QStringLiteral("$date");

QJsonValue toJson(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return value.toLongLong();
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return value.toDouble();
    case QMetaType::QString:
        return value.toString();
    case QMetaType::QByteArray:
        return QJsonObject{{kBytesTag, QString::fromLatin1(value.toByteArray().toBase64())}};
    case QMetaType::QDateTime:
        return QJsonObject{{kDateTag, value.toDateTime().toUTC().toString(Qt::ISODateWithMs)}};
    case QMetaType::QStringList: {
        QJsonArray array;
        for (const QString &text : value.toStringList())
            array.append(text);
        return array;
    }
    case QMetaType::QVariantList: {
        QJsonArray array;
        for (const QVariant &item : value.toList())
            array.append(toJson(item));
        return array;
    }
    case QMetaType::QVariantMap: {
        QJsonObject object;
        const QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            object.insert(it.key(), toJson(it.value()));
        return object;
    }
    default:
        if (!value.isValid())
            return QJsonValue::Null;
        return value.toString();
    }
}

QVariant fromJson(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        return value.toBool();
    case QJsonValue::Double: {
        const double number = value.toDouble();
        const qint64 whole = value.toInteger(std::numeric_limits<qint64>::min());
        if (whole != std::numeric_limits<qint64>::min() && double(whole) == number)
            return whole;
        return number;
    }
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Array: {
        QVariantList list;
        for (const QJsonValue &item : value.toArray())
            list.append(fromJson(item));
        return list;
    }
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        if (object.size() == 1 && object.contains(kBytesTag))
            return QByteArray::fromBase64(object.value(kBytesTag).toString().toLatin1());
        if (object.size() == 1 && object.contains(kDateTag))
            return QDateTime::fromString(object.value(kDateTag).toString(), Qt::ISODateWithMs);
        QVariantMap map;
        for (auto it = object.begin(); it != object.end(); ++it)
            map.insert(it.key(), fromJson(it.value()));
        return map;
    }
    default:
        return {};
    }
}

// An empty file is an empty store; anything else must be one JSON object.
bool readable(const QByteArray &body)
{
    if (body.trimmed().isEmpty())
        return true;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    return error.error == QJsonParseError::NoError && document.isObject();
}

bool readJson(QIODevice &device, QSettings::SettingsMap &map)
{
    const QByteArray body = device.readAll();
    if (!readable(body))
        return false;
    const QJsonObject object = QJsonDocument::fromJson(body).object();
    for (auto it = object.begin(); it != object.end(); ++it)
        map.insert(it.key(), fromJson(it.value()));
    return true;
}

bool writeJson(QIODevice &device, const QSettings::SettingsMap &map)
{
    QJsonObject object;
    for (auto it = map.begin(); it != map.end(); ++it)
        object.insert(it.key(), toJson(it.value()));
    return device.write(QJsonDocument(object).toJson(QJsonDocument::Indented)) >= 0;
}

QSettings::Format jsonFormat()
{
    static const QSettings::Format format = QSettings::registerFormat(QStringLiteral("json"), readJson, writeJson);
    return format;
}

} // namespace

namespace {

// Counts a handle from store() while it lives; the base before QSettings, so the count drops
// only after the handle has written its changes.
struct Counted {
    Counted();
    ~Counted();
    Q_DISABLE_COPY_MOVE(Counted)
};

// A handle on the store that may be written through: while any is open the remembered values
// are not trusted, and when one closes they are forgotten.
class Handle final : private Counted, public QSettings
{
public:
    using QSettings::QSettings;
};

// The values read so far, so a read (a tile asks for the size unit each time it paints) costs a
// look at the file's stamp instead of a new handle. The file's size and time tell a change made
// outside these functions, the way QSettings itself tells one.
struct Remembered {
    QMutex lock;
    QString path;
    qint64 size = -1;
    QDateTime modified;
    // A key with no value is remembered as none.
    QHash<QString, std::optional<QVariant>> values;
    // The values hold every key of the file, so a key not among them has no value.
    bool whole = false;
    int handles = 0;

    // True when the file is as it was when the values were read; when not, they are forgotten.
    bool current()
    {
        if (path.isEmpty())
            return false;
        const QFileInfo file(path);
        const qint64 nowSize = file.exists() ? file.size() : -1;
        const QDateTime nowModified = file.exists() ? file.lastModified() : QDateTime();
        if (nowSize == size && nowModified == modified)
            return true;
        values.clear();
        whole = false;
        size = nowSize;
        modified = nowModified;
        return false;
    }

    void forget()
    {
        values.clear();
        whole = false;
        size = -1;
        modified = {};
    }
};

Remembered &remembered()
{
    static Remembered cache;
    return cache;
}

Counted::Counted()
{
    Remembered &cache = remembered();
    const QMutexLocker lock(&cache.lock);
    ++cache.handles;
    cache.forget();
}

Counted::~Counted()
{
    Remembered &cache = remembered();
    const QMutexLocker lock(&cache.lock);
    --cache.handles;
    cache.forget();
}

template<typename Made>
std::unique_ptr<Made> openStore()
{
    const auto open = [] {
        if (const auto &home = Paths::home())
            return std::make_unique<Made>(QDir(*home).filePath(QStringLiteral("settings.json")), jsonFormat());
        return std::make_unique<Made>(jsonFormat(), QSettings::UserScope, QStringLiteral("Mirvo"),
                                      QStringLiteral("Mirvo Media"));
    };
    std::unique_ptr<Made> settings = open();
    if (settings->status() != QSettings::FormatError)
        return settings;
    // A store that doesn't read would write its empty map over the file at the next change,
    // and the user's settings would be gone: the file goes aside first, and a fresh store
    // begins in its place. Handles are made on several threads; one of them moves the file.
    static QMutex aside;
    const QMutexLocker lock(&aside);
    const QString path = settings->fileName();
    settings.reset();
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray body = file.readAll();
        file.close();
        if (!readable(body))
            SetAside::damaged(path, body);
    }
    return open();
}

} // namespace

std::unique_ptr<QSettings> Settings::store()
{
    return openStore<Handle>();
}

QVariant Settings::value(const QString &key, const QVariant &fallback)
{
    Remembered &cache = remembered();
    const QMutexLocker lock(&cache.lock);
    if (cache.handles > 0)
        return openStore<QSettings>()->value(key, fallback);
    if (cache.current()) {
        const auto found = cache.values.constFind(key);
        if (found != cache.values.cend())
            return found->value_or(fallback);
        if (cache.whole)
            return fallback;
    }
    const std::unique_ptr<QSettings> settings = openStore<QSettings>();
    if (cache.path.isEmpty()) {
        cache.path = settings->fileName();
        cache.current();
    }
    // The whole file is read for one key: every key of it is kept, so the next is found here.
    for (const QString &each : settings->allKeys())
        cache.values.insert(each, settings->value(each));
    cache.whole = true;
    return cache.values.value(key).value_or(fallback);
}

void Settings::setValue(const QString &key, const QVariant &value)
{
    Remembered &cache = remembered();
    const QMutexLocker lock(&cache.lock);
    openStore<QSettings>()->setValue(key, value);
    cache.forget();
}

void Settings::remove(const QString &key)
{
    Remembered &cache = remembered();
    const QMutexLocker lock(&cache.lock);
    openStore<QSettings>()->remove(key);
    cache.forget();
}

bool Settings::isBool(const QVariant &value)
{
    return value.typeId() == QMetaType::Bool;
}

bool Settings::isNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}
