#include "runtime/Keys.h"

QString Keys::text(const QKeySequence &key)
{
    return key.toString(QKeySequence::NativeText);
}

QString Keys::scroll(Qt::KeyboardModifier modifier)
{
    // A modifier alone has no name of its own in a key sequence; with a key it ends in "+".
    const QString withKey = text(QKeySequence(QKeyCombination(modifier, Qt::Key_Space)));
    return withKey.left(withKey.lastIndexOf(u'+') + 1) + QStringLiteral("scroll");
}
