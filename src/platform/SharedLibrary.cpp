#include "platform/SharedLibrary.h"

#include <dlfcn.h>

SharedLibrary::SharedLibrary(const QByteArray &soname)
{
    // Local binding: the library's symbols stay out of the global scope, where they could
    // stand in for another copy's that some other library of the process carries.
    m_handle = dlopen(soname.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle)
        m_error = QString::fromLocal8Bit(dlerror());
}

void *SharedLibrary::symbol(const char *name)
{
    if (!m_handle)
        return nullptr;
    dlerror();
    void *address = dlsym(m_handle, name);
    if (!address && m_error.isEmpty()) {
        const char *why = dlerror();
        m_error = why ? QString::fromLocal8Bit(why) : QStringLiteral("%1 is missing").arg(QLatin1String(name));
    }
    return address;
}
