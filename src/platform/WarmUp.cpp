#include "platform/WarmUp.h"

#include <QBuffer>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QImageReader>
#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#if __has_include(<fontconfig/fontconfig.h>)
#include <fontconfig/fontconfig.h>
#define MVI_HAVE_FONTCONFIG 1
#endif

#include <pthread.h>

namespace {
struct Running
{
    std::mutex lock;
    std::condition_variable changed;
    int count = 0;
};
constexpr std::chrono::milliseconds kPoolWaitLimit{200};

// Plain atomics, so they are ready before any constructor of this program has run.
constinit std::atomic<bool> fontSettingsStarted{false};
constinit std::atomic<bool> fontSettingsLoaded{false};

void fontSettingsDone()
{
    fontSettingsLoaded.store(true);
    fontSettingsLoaded.notify_all();
}

#ifdef MVI_HAVE_FONTCONFIG
void *loadFontSettings(void *)
{
    // The configuration is loaded once for the whole process; Qt finds it ready.
    FcInit();
    fontSettingsDone();
    return nullptr;
}
#endif
} // namespace

void WarmUp::startFontSettings()
{
    if (fontSettingsStarted.exchange(true))
        return;
#ifdef MVI_HAVE_FONTCONFIG
    pthread_t thread;
    if (pthread_create(&thread, nullptr, loadFontSettings, nullptr) == 0) {
        pthread_detach(thread);
        return;
    }
#endif
    // Without a thread Qt loads the settings itself when it first needs them.
    fontSettingsDone();
}

WarmUp::WarmUp()
{
    startFontSettings();
}

WarmUp::~WarmUp()
{
    settle();
}

void WarmUp::settle()
{
    for (std::thread *each : {&m_fonts, &m_pool}) {
        if (each->joinable())
            each->join();
    }
    for (std::thread &each : m_alsoAhead) {
        if (each.joinable())
            each.join();
    }
    awaitFontSettings();
}

void WarmUp::awaitFontSettingsIfStarted()
{
    if (fontSettingsStarted.load())
        awaitFontSettings();
}

void WarmUp::awaitFontSettings()
{
    fontSettingsLoaded.wait(false);
}

void WarmUp::startWindowParts(const QFont &face, const std::vector<std::function<void()>> &alsoAhead)
{
    if (m_fonts.joinable() || m_pool.joinable())
        return;
    for (const std::function<void()> &each : alsoAhead)
        m_alsoAhead.emplace_back(each);
    m_fonts = std::thread([face] {
        // Qt would load the settings a second time if it asked before they are ready.
        awaitFontSettings();
        // Listing the families fills the database. Measuring text finds the faces that stand in
        // for letters the face lacks, which Qt keeps for every weight of it and every thread;
        // the face itself each thread opens for itself, so only one is measured here.
        QFontDatabase::families();
        QFontMetrics(face).horizontalAdvance(QStringLiteral("Mirvo"));
    });
    m_pool = std::thread([] {
        // Qt's painter shares large fills out to the shared pool, whose threads are made on
        // first use: the first drawing of a rounded field would wait while they are. Each task
        // here holds its thread until all are running, so the pool makes every one of them; a
        // pool busy elsewhere lets them go after a short while instead.
        QThreadPool *pool = QThreadPool::globalInstance();
        const int threads = pool->maxThreadCount();
        auto running = std::make_shared<Running>();
        for (int i = 0; i < threads; ++i) {
            pool->start([running, threads] {
                std::unique_lock lock(running->lock);
                ++running->count;
                running->changed.notify_all();
                running->changed.wait_for(lock, kPoolWaitLimit, [&] { return running->count >= threads; });
            });
        }
    });
}

void WarmUp::loadPicturePlugins()
{
    // Named as PNG, a format Qt reads itself: the reader still asks every plugin first whether
    // it reads PNG too, which loads them all, as the first real picture would.
    QByteArray nothing;
    QBuffer buffer(&nothing);
    buffer.open(QIODevice::ReadOnly);
    QImageReader(&buffer, "png").canRead();
}
