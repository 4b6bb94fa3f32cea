// Whatever the runner's desktop has installed, a test sees the desktop its own process made. The
// tests here ask what the desktop offers (an editor for any file, a viewer for a gallery), and run
// in a new process of this program whose system folders list, as a full desktop's do, picture
// editors that take every file, with the runner's defaults choosing one.
#include "support/FreshProcess.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QStringList kDesktopReaders = {
    QStringLiteral("FileActionsTest.AnAppThatDidntStartOrNoAppAtAllIsTold"),
    QStringLiteral("ActionsUIGallery.TheGalleryOpensInAViewerOtherThanThisProgram"),
};

void write(const QString &path, const QByteArray &text)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(text), text.size());
}

} // namespace

TEST(RunnersDesktop, TestsSeeNoneOfTheApplicationsOrDefaultsTheRunnersDesktopHas)
{
    QTemporaryDir runner(QDir::tempPath() + QStringLiteral("/mvi-runner-XXXXXX"));
    ASSERT_TRUE(runner.isValid());
    const QDir root(runner.path());
    // The editor people who collect pictures have, as its package installs it: found by its id,
    // and here taking any file at all.
    const QByteArray editor = "[Desktop Entry]\nType=Application\nName=GIMP\nExec=gimp-2.10 %U\n"
                              "MimeType=application/octet-stream;image/png;image/jpeg;\n";
    write(root.filePath(QStringLiteral("share/applications/gimp.desktop")), editor);
    write(root.filePath(QStringLiteral("share/applications/org.kde.krita.desktop")),
          QByteArray(editor).replace("GIMP", "Krita").replace("gimp-2.10", "krita"));
    const QByteArray defaults = "[Default Applications]\napplication/octet-stream=gimp.desktop\nimage/png=gimp.desktop\n";
    write(root.filePath(QStringLiteral("share/applications/mimeapps.list")), defaults);
    write(root.filePath(QStringLiteral("xdg/mimeapps.list")), defaults);
    write(root.filePath(QStringLiteral("xdg/runner-mimeapps.list")), defaults);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The machine's own folders stay in the list, as on any desktop.
    environment.insert(QStringLiteral("XDG_DATA_DIRS"), root.filePath(QStringLiteral("share")) + QStringLiteral(":/usr/local/share:/usr/share"));
    environment.insert(QStringLiteral("XDG_CONFIG_DIRS"), root.filePath(QStringLiteral("xdg")) + QStringLiteral(":/etc/xdg"));
    environment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("Runner"));

    const test::TestsRun run = test::runTestsAlone(kDesktopReaders.join(u':'), int(kDesktopReaders.size()), environment);
    EXPECT_TRUE(run.passed) << run.output.toStdString();
}
