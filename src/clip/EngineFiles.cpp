// The engine folder's files: sizes, digests, the record of checked pieces, what is on disk.

#include "clip/EngineLoader.h"

#include "platform/Environment.h"
#include "platform/Paths.h"
#include "runtime/Log.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStorageInfo>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Maps a piece's name to the size and modification time it had when its digest last matched, which
// lets diskState() skip hashing it again.
const QString kRecord = QStringLiteral("verified.json");

// Guards the read, change and write in remember(), so that two threads adding pieces don't lose
// each other's entry.
QMutex &recordLock()
{
    static QMutex lock;
    return lock;
}

QString in(const QString &dir, const QString &name)
{
    return QDir(dir).filePath(name);
}

QString partOf(const QString &dir, const EnginePiece &piece)
{
    return in(dir, piece.name + QStringLiteral(".part"));
}

// An object whose values are objects of numbers; anything else reads as an empty record.
QJsonObject readRecord(const QString &dir)
{
    // An unreadable or malformed record costs time, not correctness: diskState() finds no entry in
    // it and hashes the files again.
    QFile file(in(dir, kRecord));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    if (!document.isObject())
        return {};
    const QJsonObject record = document.object();
    for (auto it = record.begin(); it != record.end(); ++it) {
        if (!it->isObject())
            return {};
        const QJsonObject entry = it->toObject();
        for (auto field = entry.begin(); field != entry.end(); ++field)
            if (!field->isDouble())
                return {};
    }
    return record;
}

// Seconds since the epoch with a fraction for the milliseconds, or -1 when the file is missing or
// has no valid time.
double modified(const QString &file)
{
    const QFileInfo info(file);
    const QDateTime time = info.exists() ? info.lastModified() : QDateTime();
    return time.isValid() ? double(time.toMSecsSinceEpoch()) / 1000.0 : -1.0;
}

} // namespace

// Returns -1 for a missing path or a folder, which keeps them apart from an empty file's 0.
qint64 EngineLoader::size(const QString &file)
{
    const QFileInfo info(file);
    return info.exists() && info.isFile() ? info.size() : -1;
}

// Reads in chunks so that a large piece is never in memory whole. The result is lower-case hex, or
// empty when the file can't be opened.
QString EngineLoader::sha256(const QString &file)
{
    QFile reading(file);
    if (!reading.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (;;) {
        const QByteArray chunk = reading.read(kHashChunk);
        if (chunk.isEmpty())
            break;
        hash.addData(chunk);
    }
    return QString::fromLatin1(hash.result().toHex());
}

// Call it after the piece's digest has matched and the file has its final name: it stores the
// expected size and the time found on disk, and hashes nothing itself.
void EngineLoader::remember(const EnginePiece &piece, const QString &dir)
{
    const QMutexLocker locked(&recordLock());
    QJsonObject record = readRecord(dir);
    const double date = modified(in(dir, piece.name));
    record.insert(piece.name, QJsonObject{{QStringLiteral("bytes"), double(piece.bytes)},
                                          {QStringLiteral("date"), date < 0 ? 0.0 : date}});
    // The new record replaces the old one on commit, so an interrupted write leaves the old one
    // whole.
    QSaveFile out(in(dir, kRecord));
    if (out.open(QIODevice::WriteOnly)) {
        out.write(QJsonDocument(record).toJson(QJsonDocument::Compact));
        out.commit();
    }
}

// The quick form goes by sizes alone and changes nothing on disk, which makes it cheap enough for
// progress figures. The full form wants a record entry or a matching digest for each piece, may
// read whole files, and deletes those of the wrong size or digest.
EngineLoader::DiskState EngineLoader::diskState(const QList<EnginePiece> &pieces, const QString &dir, bool quick)
{
    const QJsonObject record = quick ? QJsonObject() : readRecord(dir);
    // An empty table describes no engine: nothing is complete.
    DiskState state{!pieces.isEmpty(), 0};
    for (const EnginePiece &piece : pieces) {
        const QString file = in(dir, piece.name);
        const qint64 s = size(file);
        if (s == piece.bytes) {
            if (quick) {
                state.have += s;
                continue;
            }
            const double mtime = modified(file);
            const QJsonObject entry = record.value(piece.name).toObject();
            // Both size and time must agree, the time to within a second. A missing date reads as
            // -9, which is 8 away from the -1 of an unknown time, so two unknowns don't count as a
            // match.
            const bool confirmed = record.contains(piece.name) && entry.value(QStringLiteral("bytes")).toDouble(-1) == double(s)
                                   && std::abs(entry.value(QStringLiteral("date")).toDouble(-9.0) - mtime) < 1.0;
            if (confirmed) {
                state.have += s;
                continue;
            }
            // A piece with no digest in the table can't be confirmed, so it is never taken on
            // trust; nor is it deleted: nothing says it is wrong, and the user may have put it there.
            if (piece.sha256.isEmpty()) {
                Log::write(QStringLiteral("photo search: ") + piece.name
                           + QStringLiteral(" can't be checked: no checksum is published for it; it was left as it is"));
                state.complete = false;
                continue;
            }
            if (sha256(file) == piece.sha256) {
                // Recorded now, the piece passes the next full check without being hashed.
                remember(piece, dir);
                state.have += s;
                continue;
            }
            Log::write(QStringLiteral("photo search: ") + piece.name
                       + QStringLiteral(" on disk didn't match its checksum; it downloads again"));
            QFile::remove(file);
            state.complete = false;
            continue;
        }
        state.complete = false;
        if (!quick && s >= 0)
            QFile::remove(file);
        // A missing part file has size -1 and counts as 0; one of 130 bytes for a piece of 100
        // counts as 100. The total thus can't pass the size of the pieces.
        state.have += std::clamp<qint64>(size(partOf(dir, piece)), 0, piece.bytes);
    }
    return state;
}

// With `partsOnly` the finished pieces and their record stay. Otherwise the record goes too, as it
// would describe files that no longer exist.
void EngineLoader::deleteAll(const QList<EnginePiece> &pieces, const QString &dir, bool partsOnly)
{
    for (const EnginePiece &piece : pieces) {
        QFile::remove(partOf(dir, piece));
        if (!partsOnly)
            QFile::remove(in(dir, piece.name));
    }
    if (!partsOnly)
        QFile::remove(in(dir, kRecord));
}

// The variable counts only when Paths::home() is set. Text that isn't a whole number, or one too
// large for 64 bits, falls through to the real volume.
qint64 EngineLoader::freeSpace(const QString &dir)
{
    if (Paths::home()) {
        static const QRegularExpression whole(QStringLiteral("^[+-]?[0-9]+$"));
        const QString text = Environment::value("MVM_FREE_BYTES");
        bool ok = false;
        const qint64 given = whole.match(text).hasMatch() ? text.toLongLong(&ok) : 0;
        if (ok)
            return given;
    }
    const QStorageInfo volume(dir);
    if (volume.isValid() && volume.bytesAvailable() >= 0)
        return volume.bytesAvailable();
    // An unknown amount reads as unlimited, so a volume that can't be queried doesn't block the
    // download.
    return std::numeric_limits<qint64>::max();
}

qint64 EngineLoader::have(const QList<EnginePiece> &pieces, const QString &dir)
{
    return diskState(pieces, dir, true).have;
}

// Missing parents are created too, but only the last folder is narrowed to its owner.
void EngineLoader::makeDir(const QString &dir)
{
    QDir().mkpath(dir);
    QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// The folder counts as much as the file: whoever may write in it could put another file under the
// same name. A failed stat of either gives false.
bool EngineLoader::privateFile(const QString &file)
{
    struct stat about {};
    struct stat folder {};
    const QByteArray path = QFile::encodeName(file);
    const QByteArray parent = QFile::encodeName(QFileInfo(file).absolutePath());
    if (::stat(path.constData(), &about) != 0 || ::stat(parent.constData(), &folder) != 0)
        return false;
    const uid_t me = ::geteuid();
    const mode_t others = S_IWGRP | S_IWOTH;
    return about.st_uid == me && folder.st_uid == me && !(about.st_mode & others) && !(folder.st_mode & others);
}
