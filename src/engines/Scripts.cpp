#include "engines/Scripts.h"

#include <QDebug>
#include <QFile>

#include <mutex>

// The resources sit in the static core library, whose registration object the linker would
// drop as unreferenced; initialising them by name here keeps them in. Outside any namespace,
// as the macro declares the registration function where it stands.
static void registerScripts()
{
    Q_INIT_RESOURCE(scripts);
}

QString Scripts::text(const QString &name)
{
    static std::once_flag registered;
    std::call_once(registered, registerScripts);
    QFile file(QStringLiteral(":/scripts/%1.js").arg(name));
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << "no built-in script named" << name;
        return {};
    }
    return QString::fromUtf8(file.readAll());
}
