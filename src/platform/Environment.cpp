/*
 * Reads look first in a process-wide table of overrides, guarded by one mutex, then fall back to
 * the real environment. An override object puts its value in that table when made and on its end
 * restores what it found there. Overrides of one name must therefore end in reverse order of their
 * making.
 */
#include "platform/Environment.h"

#include <QHash>

#include <mutex>

namespace {
struct Overrides
{
    std::mutex lock;
    QHash<QByteArray, QByteArray> values;
};

Overrides &overrides()
{
    static Overrides all;
    return all;
}

std::optional<QByteArray> overridden(const char *name)
{
    Overrides &all = overrides();
    const std::lock_guard hold(all.lock);
    const auto found = all.values.constFind(QByteArray(name));
    if (found == all.values.cend())
        return std::nullopt;
    // Copied out while the lock is held, as another thread may change the table right after.
    return *found;
}
} // namespace

bool Environment::isSet(const char *name)
{
    // An override with an empty value still counts as set.
    return overridden(name).has_value() || qEnvironmentVariableIsSet(name);
}

QString Environment::value(const char *name)
{
    if (const std::optional<QByteArray> given = overridden(name))
        return QString::fromLocal8Bit(*given);
    return qEnvironmentVariable(name);
}

Environment::Override::Override(const char *name, const QByteArray &value)
    : m_name(name)
{
    Overrides &all = overrides();
    const std::lock_guard hold(all.lock);
    if (const auto found = all.values.constFind(m_name); found != all.values.cend())
        m_previous = *found;
    all.values.insert(m_name, value);
}

Environment::Override::~Override()
{
    Overrides &all = overrides();
    const std::lock_guard hold(all.lock);
    if (m_previous)
        all.values.insert(m_name, *m_previous);
    else
        all.values.remove(m_name);
}
