// The one test entry: owns the application object and its event loop, and points the
// whole program at a throw-away home so no test reads or writes the user's own files.
#include "app/BrowserWindowController.h"
#include "model/SensitiveCheck.h"
#include "platform/PictureFormats.h"
#include "support/FixtureWeb.h"
#include "video/MediaBackend.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {
// Tests run one per process under ctest, but several share one when run by hand; each
// still starts with no handlers and an empty request log.
class FreshWeb final : public ::testing::EmptyTestEventListener
{
    void OnTestStart(const ::testing::TestInfo &) override { test::FixtureWeb::shared().reset(); }
};
} // namespace

int main(int argc, char **argv)
{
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

    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    // Tiles drawn by view tests would otherwise run the explicit-content classifier on their
    // made-up pictures; the tests of the check give it a scorer or a folder of their own.
    SensitiveCheck::shared().setModelFolder(QString());
    // The views open the built-in browser as they do in the application.
    BrowserWindowController::connectViews();

    // Every address a test reaches is answered here; the product learns of it through
    // MVI_PROXY and MVI_TEST_CA the first time it opens its HTTP session.
    test::FixtureWeb web;
    if (!web.isListening())
        return 3;
    web.share();

    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshWeb);
    return RUN_ALL_TESTS();
}
