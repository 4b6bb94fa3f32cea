#include "platform/widgets/WebSurface.h"

#include <QGuiApplication>
#include <QOpenGLWidget>
#include <QWindow>

// The platforms that draw windows into memory (the tests' and the drawing modes' off-screen
// one) have no OpenGL widgets, and there is no desktop surface to remake there either.
bool WebSurface::applies()
{
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

void WebSurface::prepare(QWidget &window)
{
    if (!applies())
        return;
    // Never shown, so it never makes a context of its own: it only tells Qt, when the window's
    // surface is made, that something in the window is composed through the GPU.
    auto *marker = new QOpenGLWidget(&window);
    marker->setObjectName(QStringLiteral("webSurface"));
    marker->setAttribute(Qt::WA_TransparentForMouseEvents);
    marker->setFocusPolicy(Qt::NoFocus);
    marker->setGeometry(0, 0, 1, 1);
    marker->hide();
}

bool WebSurface::ready(const QWidget &window)
{
    const QWindow *handle = window.windowHandle();
    return handle && handle->surfaceType() != QSurface::RasterSurface;
}
