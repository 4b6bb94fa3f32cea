/*
 * Holds one callback for the whole process and passes each address to it; while none is set,
 * requests are dropped.
 */
#include "views/look/BrowserLink.h"

namespace {

BrowserLink::Opener &opener()
{
    static BrowserLink::Opener value;
    return value;
}

} // namespace

void BrowserLink::setOpener(Opener opener)
{
    ::opener() = std::move(opener);
}

void BrowserLink::open(const QUrl &url, bool newWindow)
{
    if (const Opener &open = ::opener())
        open(url, newWindow);
}
