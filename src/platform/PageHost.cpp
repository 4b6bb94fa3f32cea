/*
 * Holds one process-wide host pointer, null until install() sets it.
 */
#include "platform/PageHost.h"

namespace {
PageHost *g_host = nullptr;
}

void PageHost::install(PageHost *host)
{
    g_host = host;
}

PageHost *PageHost::current()
{
    return g_host;
}
