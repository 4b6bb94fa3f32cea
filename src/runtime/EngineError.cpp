/*
 * Turns a failure kind and its payload into one display text, stored as UTF-8 at construction so
 * that what() can return a lasting pointer.
 */
#include "runtime/EngineError.h"

EngineError::EngineError(Kind kind, const QString &text)
    : m_kind(kind)
    , m_text(text)
{
    m_what = errorDescription().toStdString();
}

QString EngineError::errorDescription() const
{
    switch (m_kind) {
    case Kind::robot:
        return QStringLiteral("robot check");
    case Kind::signIn:
        return QStringLiteral("sign in needed");
    case Kind::timeout:
    case Kind::page:
    case Kind::script:
        break;
    }
    return m_text;
}
