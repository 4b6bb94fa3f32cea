#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char **argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Mirvo"));
    QCoreApplication::setApplicationName(QStringLiteral("Mirvo Media"));

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Mirvo Media"));
    window.setCentralWidget(new QLabel(QStringLiteral("Mirvo Media"), &window));
    window.resize(1100, 760);
    window.show();
    return app.exec();
}
