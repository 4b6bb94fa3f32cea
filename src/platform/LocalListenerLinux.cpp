#include "platform/LocalListener.h"

#include <QFile>

#include <unistd.h>

namespace {

constexpr char kListen[] = "0A";
// Addresses as the kernel writes them: IPv4 in the machine's byte order, IPv6 as four such words.
const QList<QByteArray> kLoopbackReach = {
    "0100007F",                         // 127.0.0.1
    "00000000",                         // 0.0.0.0
    "00000000000000000000000000000000", // ::
    "0000000000000000FFFF00000100007F", // ::ffff:127.0.0.1
};

QByteArray table(const char *path)
{
    QFile file(QString::fromLatin1(path));
    // The tables are generated text of unknown size; readAll on a proc file reads until the end.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

QList<uint> LocalListener::owners(quint16 port)
{
    return owners(port, {table("/proc/net/tcp"), table("/proc/net/tcp6")});
}

QList<uint> LocalListener::owners(quint16 port, const QList<QByteArray> &tables)
{
    const QByteArray wanted = QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    QList<uint> found;
    for (const QByteArray &text : tables) {
        const QList<QByteArray> lines = text.split('\n');
        // The first line names the columns.
        for (qsizetype n = 1; n < lines.size(); ++n) {
            const QList<QByteArray> fields = lines.at(n).simplified().split(' ');
            // sl, local address, remote address, state, queues, timer, retransmits, uid, …
            if (fields.size() < 8 || fields.at(3) != kListen)
                continue;
            const QList<QByteArray> local = fields.at(1).split(':');
            if (local.size() != 2 || local.at(1).toUpper() != wanted || !kLoopbackReach.contains(local.at(0).toUpper()))
                continue;
            bool ok = false;
            const uint uid = fields.at(7).toUInt(&ok);
            if (ok)
                found << uid;
        }
    }
    return found;
}

uint LocalListener::user()
{
    return ::getuid();
}
