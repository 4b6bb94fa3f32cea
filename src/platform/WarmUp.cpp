#include "platform/WarmUp.h"

#include <QBuffer>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImageReader>

#if __has_include(<fontconfig/fontconfig.h>)
#include <fontconfig/fontconfig.h>
#define MVI_HAVE_FONTCONFIG 1
#endif

WarmUp::WarmUp()
{
#ifdef MVI_HAVE_FONTCONFIG
    // The configuration is loaded once for the whole process; Qt finds it ready.
    m_fontSettings = std::thread([] { FcInit(); });
#endif
}

WarmUp::~WarmUp()
{
    settle();
}

void WarmUp::settle()
{
    // The font thread waits for the settings thread itself when it runs.
    for (std::thread *each : {&m_fonts, &m_pictures, &m_fontSettings}) {
        if (each->joinable())
            each->join();
    }
}

void WarmUp::startWindowParts(const QList<QFont> &faces)
{
    if (m_fonts.joinable() || m_pictures.joinable())
        return;
    m_fonts = std::thread([settings = std::move(m_fontSettings), faces]() mutable {
        // Qt would load the settings a second time if it asked before they are ready.
        if (settings.joinable())
            settings.join();
        // Listing the families fills the database; measuring text in each face finds its
        // files and the faces that stand in for missing letters, which Qt keeps for every thread.
        QFontDatabase::families();
        for (const QFont &face : faces)
            QFontMetrics(face).horizontalAdvance(QStringLiteral("Mirvo"));
    });
    m_pictures = std::thread([] {
        // Named as PNG, a format Qt reads itself: the reader still asks every plugin first
        // whether it reads PNG too, which loads them all, as the first real picture would.
        QByteArray nothing;
        QBuffer buffer(&nothing);
        buffer.open(QIODevice::ReadOnly);
        QImageReader(&buffer, "png").canRead();
    });
}
