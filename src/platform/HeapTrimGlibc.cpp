#include "platform/HeapTrim.h"

#include <QTimer>

#include <chrono>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {
// Long enough for a burst of pages given up together to be over before the heap is walked.
constexpr auto kGather = std::chrono::seconds(2);
} // namespace

void HeapTrim::soon()
{
    static QTimer *timer = [] {
        auto *made = new QTimer;
        made->setSingleShot(true);
        made->setInterval(kGather);
        QObject::connect(made, &QTimer::timeout, &HeapTrim::now);
        return made;
    }();
    timer->start();
}

void HeapTrim::now()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}
