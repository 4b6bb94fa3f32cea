#include "diagnostics/Modes.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>

namespace {
// Hidden engine pages must keep their timers and lazy loading running like visible ones.
void keepPagesAwake()
{
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    for (const char *flag : {"--disable-background-timer-throttling", "--disable-renderer-backgrounding",
                             "--disable-backgrounding-occluded-windows"}) {
        if (!flags.contains(flag))
            flags += (flags.isEmpty() ? "" : " ") + QByteArray(flag);
    }
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
}
} // namespace

int main(int argc, char **argv)
{
    // The switches are read from the command line as it came, before Qt takes its own options out.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);

    keepPagesAwake();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Mirvo"));
    QCoreApplication::setApplicationName(QStringLiteral("Mirvo Media"));

    if (const std::optional<Modes::Choice> choice = Modes::choose(arguments))
        Modes::run(*choice);

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Mirvo Media"));
    window.setCentralWidget(new QLabel(QStringLiteral("Mirvo Media"), &window));
    window.resize(1100, 760);
    window.show();
    return app.exec();
}
