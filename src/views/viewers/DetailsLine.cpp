/*
 * Makes a result's one-line text and keeps it current: setHit() moves the change connection to the
 * new result, and each change rebuilds the whole line through of().
 */
#include "views/viewers/DetailsLine.h"

#include "engines/Engines.h"
#include "runtime/Hit.h"

DetailsLine::DetailsLine(QWidget *parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
}

void DetailsLine::setHit(Hit *hit)
{
    // Without this the former result would go on refreshing the line, and setting the same result
    // twice would connect it twice.
    if (m_hit)
        disconnect(m_hit, nullptr, this, nullptr);
    m_hit = hit;
    if (hit)
        connect(hit, &Hit::changed, this, &DetailsLine::refresh);
    refresh();
}

void DetailsLine::refresh()
{
    setText(m_hit ? of(*m_hit) : QString());
}

QString DetailsLine::of(const Hit &hit)
{
    QStringList names;
    const QHash<QString, EngineInfo> &table = Engines::byKey();
    for (const QString &key : hit.engines()) {
        const auto row = table.constFind(key);
        // A key missing from the table is left out.
        if (row != table.constEnd())
            names << row->name;
    }
    QStringList parts;
    for (const QString &part : {hit.site, hit.details(), names.join(QStringLiteral(", "))}) {
        if (!part.isEmpty())
            parts << part;
    }
    return parts.join(QStringLiteral(" · "));
}
