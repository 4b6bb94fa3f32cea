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

} // namespace test
