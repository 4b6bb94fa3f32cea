/*
 * Makes whole engine folders, describes them as a table of names, sizes and SHA-256 digests, and
 * starts an engine from them. makeFullEngine() fills a folder, tableOf() turns its files into
 * JSON, and piecesOf() gives that text to the application's own parser. readyEngine() copies such
 * a folder, hands the engine the table of the original and waits for a pass to end. They all go by
 * engineNames(), so a new piece has to be listed there and also made in makeFullEngine().
 */
#include "support/EngineTable.h"

#include "clip/ClipPass.h"
#include "clip/PhotoEngine.h"
#include "support/ClipEngine.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <cstdio>

namespace test {

QStringList engineNames()
{
    return {QStringLiteral("libonnxruntime.so"), QStringLiteral("clip_vocab.bin"),
            QStringLiteral("bpe_simple_vocab_16e6.txt.gz"), QStringLiteral("clip_text.onnx"),
            QStringLiteral("clip_image.onnx")};
}

const QString &fullEngine()
{
    // Both statics are set up on the first call, the folder before the path that needs it. A
    // failure is kept as an empty path and not tried again; the folder is removed when the program
    // ends.
    static const QTemporaryDir dir;
    static const QString made = dir.isValid() && makeFullEngine(dir.path()) ? dir.path() : QString();
    return made;
}

std::unique_ptr<PhotoEngine> readyEngine(const QString &made, const QString &dir, std::function<LocalLibrary &()> library,
                                         int ms)
{
    QDir().mkpath(dir);
    for (const QString &name : engineNames()) {
        // copy() doesn't overwrite, so `dir` must not hold any of the pieces yet.
        if (!QFile::copy(made + u'/' + name, dir + u'/' + name)) {
            std::fprintf(stderr, "couldn't copy %s into the engine folder\n", qPrintable(name));
            return nullptr;
        }
    }
    auto engine = std::make_unique<PhotoEngine>(PhotoEngine::Setup{piecesOf(made, {}), dir, std::move(library)});
    engine->setPassDelays(0, 0);
    // The spy has to be connected before prepare() starts the work. wait() runs the event loop for
    // up to `ms`; the end of a job alone doesn't prove success, so installed() is asked as well.
    QSignalSpy ended(&engine->pass(), &ClipPass::jobEnded);
    engine->prepare();
    if (!ended.wait(ms) || !engine->installed()) {
        std::fprintf(stderr, "the engine didn't become ready\n");
        return nullptr;
    }
    return engine;
}

bool makeFullEngine(const QString &dir)
{
    if (!haveMerges())
        return false;
    QDir().mkpath(dir);
    QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (!makeModels(dir) || !QFile::copy(ortLibrary(), dir + QStringLiteral("/libonnxruntime.so"))
        || !QFile::copy(mergesFile(), dir + QStringLiteral("/bpe_simple_vocab_16e6.txt.gz")))
        return false;
    QFile vocab(dir + QStringLiteral("/clip_vocab.bin"));
    if (!vocab.open(QIODevice::WriteOnly))
        return false;
    // Filler rather than a real vocabulary: 20000 equal bytes give the piece a size and a digest.
    vocab.write(QByteArray(20000, 'v'));
    vocab.close();
    // QFile::copy() takes the source's permissions along, so the library and the merges file would
    // otherwise keep theirs.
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
    // The base goes to the parser as an argument; the one inside the text is left empty.
    return EnginePieces::parse(tableOf(dir, {}), base);
}

QByteArray tableOf(const QString &dir, const QString &base)
{
    QJsonArray pieces;
    for (const QString &name : engineNames()) {
        QFile file(dir + u'/' + name);
        // A piece that can't be read is still listed, with size 0 and the digest of no bytes.
        QByteArray bytes;
        if (file.open(QIODevice::ReadOnly))
            bytes = file.readAll();
        // "clip_vocab.bin" gets the download name "mvm-clip_vocab.bin.bin". JSON numbers are
        // doubles, which hold whole sizes exactly up to 2^53.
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
