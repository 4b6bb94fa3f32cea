#include "clip/EnginePiece.h"

#include "platform/Environment.h"
#include "platform/Paths.h"
#include "runtime/Settings.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <mutex>

const QString EnginePieces::kBaseKey = QStringLiteral("engineBase");

// The resources sit in the static core library, whose registration object the linker would
// drop as unreferenced; initialising them by name keeps them in. Outside any namespace, as the
// macro declares the registration function where it stands.
static void registerEngine()
{
    Q_INIT_RESOURCE(engine);
}

void EnginePieces::registerResources()
{
    static std::once_flag registered;
    std::call_once(registered, registerEngine);
}

namespace {

bool isDigest(const QString &text)
{
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{64}$"));
    return hex.match(text).hasMatch();
}

QByteArray resourceTable()
{
    EnginePieces::registerResources();
    QFile file(QStringLiteral(":/clip/engine-pieces.json"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

QList<EnginePiece> EnginePieces::parse(const QByteArray &json, const QString &base)
{
    const QJsonObject table = QJsonDocument::fromJson(json).object();
    const QString root = base.isEmpty() ? table.value(QStringLiteral("base")).toString() : base;
    // Only an address that ends in a slash is a base: the download name is appended to it.
    const bool usable = root.endsWith(u'/') && QUrl(root).isValid() && !QUrl(root).host().isEmpty();
    QList<EnginePiece> pieces;
    for (const QJsonValue &entry : table.value(QStringLiteral("pieces")).toArray()) {
        const QJsonObject piece = entry.toObject();
        const QString download = piece.value(QStringLiteral("download")).toString();
        EnginePiece made;
        made.name = piece.value(QStringLiteral("name")).toString();
        made.bytes = piece.value(QStringLiteral("bytes")).toInteger();
        const QString digest = piece.value(QStringLiteral("sha256")).toString();
        made.sha256 = isDigest(digest) ? digest : QString();
        // A download name is a plain file name; anything that could climb out of the base is
        // refused.
        if (usable && !download.isEmpty() && !download.contains(u'/') && !download.contains(u'?')
            && !download.contains(u'#'))
            made.url = QUrl(root + download);
        pieces.append(made);
    }
    return pieces;
}

QList<EnginePiece> EnginePieces::load()
{
    const bool testHome = Paths::home().has_value();
    QByteArray json = resourceTable();
    if (testHome && Environment::isSet("MVM_ENGINE_PIECES"))
        json = Environment::value("MVM_ENGINE_PIECES").toUtf8();
    QString base;
    if (testHome && Environment::isSet("MVM_ENGINE_BASE")) {
        base = Environment::value("MVM_ENGINE_BASE");
    } else {
        const QString setting = Settings::value(kBaseKey).toString();
        const QString chosen = setting.isEmpty() ? QJsonDocument::fromJson(json)[QStringLiteral("base")].toString() : setting;
        // The engine runs code from what it downloads: only an https service is trusted to
        // deliver it, whatever the setting says.
        base = QUrl(chosen).scheme() == QLatin1String("https") ? chosen : QStringLiteral("-");
    }
    return parse(json, base);
}

bool EnginePieces::published(const QList<EnginePiece> &pieces)
{
    if (pieces.isEmpty())
        return false;
    for (const EnginePiece &piece : pieces) {
        if (!piece.url.isValid() || piece.url.isEmpty() || piece.bytes <= 0 || piece.sha256.isEmpty())
            return false;
    }
    return true;
}

qint64 EnginePieces::total(const QList<EnginePiece> &pieces)
{
    qint64 sum = 0;
    for (const EnginePiece &piece : pieces)
        sum += piece.bytes;
    return sum;
}
