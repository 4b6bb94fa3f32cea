#pragma once

// The proportional memory (PSS) of a process and every process under it, read from /proc: in
// all, and process by process with its share split into its own memory (anonymous and shared
// memory: heaps, stacks, the web engine's shared buffers) and the files it maps (its libraries,
// with the fonts and data files mapped the same way).

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QList>
#include <QString>

#include <QPair>

#include <algorithm>
#include <cmath>

namespace bench {

// One process's share, in kilobytes.
struct ProcessShare {
    qint64 pid = 0;
    double pss = 0;
    double own = 0;
    double files = 0;
    QByteArray command; // its command line, the arguments joined by blanks
};

struct TreeSample {
    double kilobytes = 0;
    double root = 0; // the root's own share of it
    int helpers = 0;
    bool alive = false; // the root itself was there to be read
    QList<ProcessShare> processes; // the root first
    QList<QPair<QString, double>> mainParts; // the root's own memory by where it lies
};

// The parent of every process, by process id.
inline QHash<qint64, qint64> parents()
{
    QHash<qint64, qint64> parentOf;
    for (const QString &each : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const qint64 pid = each.toLongLong(&number);
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(each));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid …": the name may hold blanks and brackets, so read after the last ')'.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1)
            parentOf.insert(pid, fields.at(1).toLongLong());
    }
    return parentOf;
}

// The share of one process; a PSS of 0 when it has gone.
inline ProcessShare share(qint64 pid, bool withCommand)
{
    ProcessShare taken;
    taken.pid = pid;
    QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!rollup.open(QIODevice::ReadOnly))
        return taken;
    const auto field = [](const QByteArray &line, const char *name) { return line.mid(qsizetype(qstrlen(name))).trimmed().split(' ').first().toDouble(); };
    for (const QByteArray &line : rollup.readAll().split('\n')) {
        if (line.startsWith("Pss:"))
            taken.pss = field(line, "Pss:");
        else if (line.startsWith("Pss_Anon:") || line.startsWith("Pss_Shmem:"))
            taken.own += field(line, line.startsWith("Pss_Anon:") ? "Pss_Anon:" : "Pss_Shmem:");
        else if (line.startsWith("Pss_File:"))
            taken.files = field(line, "Pss_File:");
    }
    if (withCommand) {
        QFile command(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (command.open(QIODevice::ReadOnly))
            taken.command = command.readAll().replace('\0', ' ').trimmed();
    }
    return taken;
}

// A process's own memory by where it lies (the heap, anonymous maps, shared memory, stacks), in
// kilobytes of PSS, the largest first.
inline QList<QPair<QString, double>> ownParts(qint64 pid)
{
    QFile smaps(QStringLiteral("/proc/%1/smaps").arg(pid));
    if (!smaps.open(QIODevice::ReadOnly))
        return {};
    QHash<QString, double> parts;
    QString where;
    for (const QByteArray &line : smaps.readAll().split('\n')) {
        const QList<QByteArray> words = line.simplified().split(' ');
        if (words.isEmpty() || words.first().isEmpty())
            continue;
        if (words.first().contains('-') && !words.first().endsWith(':')) {
            // "start-end perms offset dev inode [name]": a new mapping.
            const QString name = words.size() > 5 ? QString::fromLocal8Bit(line.mid(line.indexOf(words.at(5)))) : QString();
            if (name.isEmpty())
                where = QStringLiteral("anonymous maps");
            else if (name.startsWith(u'['))
                where = name.startsWith(u"[stack") ? QStringLiteral("[stack]") : name;
            else if (name.startsWith(u"/memfd:") || name.startsWith(u"/dev/shm") || name.contains(u"(deleted)"))
                where = QStringLiteral("shared memory");
            else
                where.clear(); // a file: counted with the libraries
            continue;
        }
        if (!where.isEmpty() && words.first() == "Pss:")
            parts[where] += words.value(1).toDouble();
    }
    QList<QPair<QString, double>> sorted;
    for (auto each = parts.cbegin(); each != parts.cend(); ++each)
        sorted.append({each.key(), each.value()});
    std::sort(sorted.begin(), sorted.end(), [](const auto &a, const auto &b) { return a.second > b.second; });
    return sorted;
}

// The process and everything under it; `detailed` keeps each process's share and command line.
inline TreeSample sampleTree(qint64 root, bool detailed = false)
{
    const QHash<qint64, qint64> parentOf = parents();
    TreeSample taken;
    QList<qint64> below{root};
    for (qsizetype at = 0; at < below.size(); ++at) {
        const ProcessShare one = share(below.at(at), detailed);
        if (at == 0) {
            taken.alive = one.pss > 0;
            taken.root = one.pss;
        } else {
            ++taken.helpers;
        }
        taken.kilobytes += one.pss;
        if (detailed)
            taken.processes << one;
        for (auto each = parentOf.cbegin(); each != parentOf.cend(); ++each) {
            if (each.value() == below.at(at))
                below.append(each.key());
        }
    }
    return taken;
}

inline long megabytes(double kilobytes)
{
    return std::lround(kilobytes / 1024);
}

} // namespace bench
