#include "support/EngineTable.h"

#include "support/ClipEngine.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace test {

QStringList engineNames()
{
    return {QStringLiteral("libonnxruntime.so"), QStringLiteral("clip_vocab.bin"),
            QStringLiteral("bpe_simple_vocab_16e6.txt.gz"), QStringLiteral("clip_text.onnx"),
            QStringLiteral("clip_image.onnx")};
}

bool makeFullEngine(const QString &dir)
{
    QDir().mkpath(dir);
    QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (!makeModels(dir) || !QFile::copy(ortLibrary(), dir + QStringLiteral("/libonnxruntime.so"))
        || !QFile::copy(mergesFile(), dir + QStringLiteral("/bpe_simple_vocab_16e6.txt.gz")))
        return false;
    QFile vocab(dir + QStringLiteral("/clip_vocab.bin"));
    if (!vocab.open(QIODevice::WriteOnly))
        return false;
    vocab.write(QByteArray(20000, 'v'));
    vocab.close();
    for (const QString &name : engineNames())
        QFile::setPermissions(dir + u'/' + name, QFile::ReadOwner | QFile::WriteOwner);
    // The models the tests don't use as pieces.
    for (const QString &other : QDir(dir).entryList({QStringLiteral("*.onnx")}, QDir::Files))
        if (!engineNames().contains(other))
            QFile::remove(dir + u'/' + other);
    return true;
}

QList<EnginePiece> piecesOf(const QString &dir, const QString &base)
{
    return EnginePieces::parse(tableOf(dir, {}), base);
}

QByteArray tableOf(const QString &dir, const QString &base)
{
    QJsonArray pieces;
    for (const QString &name : engineNames()) {
        QFile file(dir + u'/' + name);
        QByteArray bytes;
        if (file.open(QIODevice::ReadOnly))
            bytes = file.readAll();
        pieces.append(QJsonObject{
            {QStringLiteral("name"), name},
            {QStringLiteral("download"), QStringLiteral("mvm-") + name + QStringLiteral(".bin")},
            {QStringLiteral("bytes"), double(bytes.size())},
            {QStringLiteral("sha256"),
             QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex())}});
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("base"), base}, {QStringLiteral("pieces"), pieces}})
        .toJson(QJsonDocument::Compact);
}

} // namespace test
