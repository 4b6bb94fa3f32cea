#pragma once

#include "runtime/EngineInfo.h"
#include "runtime/Query.h"

#include <QString>
#include <QStringList>

namespace test {

// Makes sure engine pages live in the off-screen host, as they do in the application.
void useEngineHost();

// A made-up engine row for runtime tests.
EngineInfo engineRow(const QString &key, const QString &name = {}, const QStringList &captcha = {},
                     const QString &signIn = {});

// A search by words with everything else at its empty value.
Query wordsQuery(const QString &text);

// The whole application log so far.
QString logText();

// Whether a process (a page's content process, say) still runs; one that has ended but whose
// parent hasn't collected it yet counts as ended.
bool processAlive(qint64 pid);

} // namespace test
