/*
 * Gives engine tests ready-made rows and queries, the text of the log, and the state of a process
 * read from /proc.
 */
#include "support/EngineTesting.h"

#include "platform/widgets/EngineHost.h"
#include "runtime/Log.h"

#include <QFile>

namespace test {

void useEngineHost()
{
    EngineHost::shared();
}

EngineInfo engineRow(const QString &key, const QString &name, const QStringList &captcha, const QString &signIn)
{
    EngineInfo row;
    row.key = key;
    row.name = name.isEmpty() ? key : name;
    row.words = true;
    row.captcha = captcha;
    row.signIn = signIn;
    return row;
}

Query wordsQuery(const QString &text)
{
    Query query = Query::initial();
    query.text = text;
    return query;
}

QString logText()
{
    QFile file(Log::url());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool processAlive(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    // A process that has ended and been collected has no stat file.
    if (pid <= 0 || !stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    // The line reads "pid (name) state ...", and the name may hold brackets itself, so the last
    // ')' counts: in "12 (a) b) S 1" it is at 8, and the state at 10.
    const QByteArray state = line.mid(line.lastIndexOf(')') + 2, 1);
    return state != "Z" && state != "X";
}

} // namespace test
