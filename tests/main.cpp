// The one test entry: owns the application object and its event loop, and points the
// whole program at a throw-away home so no test reads or writes the user's own files.
#include "app/BrowserWindowController.h"
#include "app/ServiceProvider.h"
#include "model/SensitiveCheck.h"
#include "platform/PictureFormats.h"
#include "platform/WebSetup.h"
#include "support/FixtureWeb.h"
#include "video/MediaBackend.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>

namespace {
// Tests run one per process under ctest, but several share one when run by hand; each
// still starts with no handlers and an empty request log.
class FreshWeb final : public ::testing::EmptyTestEventListener
{
    void OnTestStart(const ::testing::TestInfo &) override { test::FixtureWeb::shared().reset(); }
};

// The test home is HOME too, with the desktop's folders inside it, for this process and every
// program it starts (they inherit the environment): what other code keeps under HOME lands here,
// never in the home of whoever runs the suite. The web engine keeps its certificate store in
// HOME (.pki/nssdb), Qt the file choosers' history in the configuration folder, and PulseAudio
// its cookie there, with a link to its runtime folder unless that one is given. The runtime
// folder is private, as Qt and PulseAudio want it.
//
// The desktop's system folders are the test's too: the applications, their MIME defaults and the
// services a test sees are the entries it writes into the home's "desktop" folder, never what this
// machine has installed (a test that asked for "no app for that file" found the machine's picture
// editor). The one thing taken from the machine is the freedesktop list of file types itself, built
// into a database of its own without the types installed applications add to it.
void keepToTestHome(const QString &home)
{
    const QDir root(home);
    const std::pair<const char *, QString> variables[] = {
        {"HOME", home},
        {"XDG_CONFIG_HOME", root.filePath(QStringLiteral(".config"))},
        // The desktop's trash lives under the data folder.
        {"XDG_DATA_HOME", root.filePath(QStringLiteral(".local/share"))},
        {"XDG_STATE_HOME", root.filePath(QStringLiteral(".local/state"))},
        {"XDG_CACHE_HOME", root.filePath(QStringLiteral(".cache"))},
        {"XDG_RUNTIME_DIR", root.filePath(QStringLiteral("runtime"))},
        {"XDG_CONFIG_DIRS", root.filePath(QStringLiteral("desktop/xdg"))},
    };
    for (const auto &[name, folder] : variables) {
        QDir().mkpath(folder);
        qputenv(name, QFile::encodeName(folder));
    }
    const QString data = root.filePath(QStringLiteral("desktop/share"));
    QDir().mkpath(data);
    qputenv("XDG_DATA_DIRS", QFile::encodeName(data + u':' + QStringLiteral(MVI_TEST_FILE_TYPES)));
    // A desktop's name picks the defaults lists of its own (gnome-mimeapps.list, say) and how
    // xdg-open and xdg-email hand things on.
    qunsetenv("XDG_CURRENT_DESKTOP");
    qunsetenv("XDG_SESSION_DESKTOP");
    qunsetenv("DESKTOP_SESSION");
    QFile::setPermissions(root.filePath(QStringLiteral("runtime")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}
} // namespace

int main(int argc, char **argv)
{
    // The whole environment is settled here, before the first thread starts: other threads
    // (fontconfig, Qt, the web engine) read it unguarded, and setenv may move it under them.
    // A test that needs a variable for a while overrides it through Environment, and a run of
    // the application gets its own through QProcessEnvironment.

    // Headless by default; a developer may still run the tests on a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Chromium refuses to start its sandbox as root, and there is no GPU here.
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");

    // The application's own choice of media backend, before anything starts Qt Multimedia.
    MediaBackend::select();

    QTemporaryDir home(QDir::tempPath() + "/mvi-test-XXXXXX");
    if (!home.isValid())
        return 3;
    qputenv("MVI_HOME", home.path().toUtf8());
    keepToTestHome(home.path());

    // Every address a test reaches is answered by the fixture web; the product learns of it
    // through MVI_PROXY and MVI_TEST_CA the first time it opens its HTTP session.
    const test::FixtureWeb::Listener listener = test::FixtureWeb::listen();
    if (listener.descriptor < 0)
        return 3;
    const QString caFile = home.filePath(QStringLiteral("test-ca.pem"));
    qputenv("MVI_PROXY", "127.0.0.1:" + QByteArray::number(listener.port));
    qputenv("MVI_TEST_CA", QFile::encodeName(caFile));

    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // The program's own desktop entry, as the application names it.
    QGuiApplication::setDesktopFileName(QString::fromLatin1(ServiceProvider::kService));
    QApplication app(argc, argv);
    // Tiles drawn by view tests would otherwise run the explicit-content classifier on their
    // made-up pictures; the tests of the check give it a scorer or a folder of their own.
    SensitiveCheck::shared().setModelFolder(QString());
    // The views open the built-in browser as they do in the application.
    BrowserWindowController::connectViews();

    test::FixtureWeb web(listener, caFile);
    if (!web.isListening())
        return 3;
    web.share();

    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshWeb);
    const int failed = RUN_ALL_TESTS();
    // The pages first, then the profile, before the web engine ends with the application.
    WebSetup::release();
    return failed;
}
