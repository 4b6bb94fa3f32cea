/*
 * Recognises the extra picture kinds by format name or content and gets their readers from a
 * separately loaded module. capabilities() only classifies; create() opens the module through
 * makeHandler(), once per process. Without a reader from the module, create() returns a handler
 * that reads nothing, so its caller never gets null.
 */
#include "platform/PictureFormatsPlugin.h"

#include "platform/PictureKinds.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QLibrary>

#include <atomic>

namespace {
using MakeHandler = QImageIOHandler *(*)(int kind);
using ProblemSink = void (*)(const char *utf8);
using SetProblemSink = void (*)(ProblemSink sink);

std::atomic<PictureFormatsPlugin::ProblemLog> g_problemLog{nullptr};

// Looks the log up at each report, so one set after the module was opened still takes effect.
void toProblemLog(const char *utf8)
{
    if (const PictureFormatsPlugin::ProblemLog log = g_problemLog.load())
        log(QString::fromUtf8(utf8));
}

// Where the build and the installation put the readers' module: beside the program's folder,
// in the library folder, so the same relative path serves both.
QString modulePath()
{
    // applicationDirPath() needs an application object; before there is one, the folder comes from
    // resolving the running program's link.
    const QString programs = QCoreApplication::instance() != nullptr
                                 ? QCoreApplication::applicationDirPath()
                                 : QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
    return programs + QStringLiteral("/../" MVI_PICTURES_MODULE);
}

MakeHandler makeHandler()
{
    // Opened once and kept for the life of the process: its handlers may be anywhere.
    static const MakeHandler made = [] {
        // Destroying a QLibrary doesn't unload its library, so the resolved function stays valid
        // after this scope.
        QLibrary module(modulePath());
        const auto make = reinterpret_cast<MakeHandler>(module.resolve("mviPictureHandler"));
        if (const auto setSink = reinterpret_cast<SetProblemSink>(module.resolve("mviSetPictureProblems")))
            setSink(toProblemLog);
        if (make == nullptr)
            qWarning().noquote() << "HEIF, AVIF, JPEG 2000, Photoshop, camera raw and PDF pictures can't be read:"
                                 << module.errorString();
        return make;
    }();
    return made;
}

// What a reader answers when the module is missing: nothing to read.
class NoPictureHandler final : public QImageIOHandler
{
public:
    bool canRead() const override { return false; }
    bool read(QImage *) override { return false; }
};
} // namespace

void PictureFormatsPlugin::setProblemLog(ProblemLog log)
{
    g_problemLog.store(log);
}

QImageIOPlugin::Capabilities PictureFormatsPlugin::capabilities(QIODevice *device, const QByteArray &format) const
{
    if (PictureKinds::ofFormat(format) != PictureKind::none)
        return CanRead;
    // A named format that isn't ours is declined without looking at the content; only an unnamed
    // one is judged by its bytes.
    if (!format.isEmpty())
        return {};
    return PictureKinds::ofContent(device) != PictureKind::none ? CanRead : Capabilities();
}

QImageIOHandler *PictureFormatsPlugin::create(QIODevice *device, const QByteArray &format) const
{
    PictureKind kind = PictureKinds::ofFormat(format);
    // Unlike capabilities(), this tries the content even when an unknown format was named.
    if (kind == PictureKind::none)
        kind = PictureKinds::ofContent(device);
    const MakeHandler make = kind == PictureKind::none ? nullptr : makeHandler();
    QImageIOHandler *handler = make != nullptr ? make(int(kind)) : nullptr;
    if (handler == nullptr)
        handler = new NoPictureHandler;
    handler->setDevice(device);
    // With no format given, the handler carries the name of the kind found in the content.
    handler->setFormat(format.isEmpty() ? PictureKinds::name(kind) : format);
    return handler;
}

#include "moc_PictureFormatsPlugin.cpp"
