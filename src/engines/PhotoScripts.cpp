/*
 * Joins the shared prelude, its timings filled in, to the named script, its page count filled in.
 */
#include "engines/Engines.h"

#include "engines/Scripts.h"

QString Engines::photoScript(const QString &name, int pages, double fetchSeconds, int gapMs)
{
    // Seconds become whole milliseconds, so 2.5 goes in as 2500.
    const QString prelude = Scripts::text(QStringLiteral("photoPrelude"))
                                .replace(QStringLiteral("__GAP__"), QString::number(gapMs))
                                .replace(QStringLiteral("__FETCH_LIMIT__"), QString::number(qint64(fetchSeconds * 1000)));
    return prelude + u'\n' + Scripts::text(name).replace(QStringLiteral("__PAGES__"), QString::number(pages));
}
