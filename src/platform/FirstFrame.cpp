#include "platform/FirstFrame.h"

#include <QBackingStore>
#include <QImage>

#include <algorithm>

#include <unistd.h>

namespace {
constexpr unsigned kMostThreads = 4;
} // namespace

FirstFrame::FirstFrame(QBackingStore *store, const QSize &size)
{
    if (!store || size.isEmpty())
        return;
    store->resize(size);
    QPaintDevice *device = store->paintDevice();
    if (!device || device->devType() != QInternal::Image)
        return;
    auto *picture = static_cast<QImage *>(device);
    if (picture->isNull())
        return;
    // What is written here is drawn over: the first drawing fills the window's whole picture.
    volatile uchar *const bits = picture->bits();
    const qsizetype bytes = picture->sizeInBytes();
    const qsizetype page = std::max<qsizetype>(::sysconf(_SC_PAGESIZE), 1);
    const qsizetype pages = (bytes + page - 1) / page;
    const unsigned parts = std::clamp(std::thread::hardware_concurrency(), 1U, kMostThreads);
    for (unsigned part = 0; part < parts; ++part) {
        const qsizetype first = pages * part / parts;
        const qsizetype end = pages * (part + 1) / parts;
        m_touching.emplace_back([bits, page, bytes, first, end] {
            for (qsizetype each = first; each < end; ++each)
                bits[std::min(each * page, bytes - 1)] = 0;
        });
    }
}

FirstFrame::~FirstFrame()
{
    // Joined, the threads' writes are done before anything after this reads or draws.
    m_touching.clear();
}
