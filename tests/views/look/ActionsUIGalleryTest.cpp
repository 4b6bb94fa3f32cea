#include "views/look/ActionsUI.h"

#include "fetch/Actions.h"
#include "fetch/FileOpsTesting.h"
#include "model/SearchModel.h"
#include "platform/DesktopApps.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScopeGuard>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Shown pictures of this machine with a default viewer of PNG pictures in the test home;
// what the viewer is started with and what the desktop is asked to open are kept.
class ActionsUIGallery : public test::FileOpsFixture
{
protected:
    void SetUp() override
    {
        FileOpsFixture::SetUp();
        DesktopApps::setStarter([this](const QString &program, const QStringList &arguments) {
            starts << (QStringList{program} + arguments);
            return true;
        });
        Actions::setOpener([this](const QUrl &url) {
            opened << url;
            return true;
        });
    }

    void TearDown() override
    {
        DesktopApps::setStarter({});
        Actions::setOpener({});
        QFile::remove(entry);
        QFile::remove(choice);
        FileOpsFixture::TearDown();
    }

    // The viewer's entry, with this command, and the user's choice of it for PNG pictures.
    void useViewer(const QByteArray &exec)
    {
        const QString applications = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/applications");
        ASSERT_TRUE(QDir().mkpath(applications));
        entry = applications + QStringLiteral("/gallery-viewer.desktop");
        write(entry, "[Desktop Entry]\nType=Application\nName=Gallery Viewer\nExec=" + exec + "\nMimeType=image/png;\n");
        const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
        ASSERT_TRUE(QDir().mkpath(config));
        choice = config + QStringLiteral("/mimeapps.list");
        write(choice, "[Default Applications]\nimage/png=gallery-viewer.desktop\n");
    }

    QList<QStringList> starts;
    QList<QUrl> opened;
    QString entry;
    QString choice;
};

} // namespace

// A viewer that takes a list is started once with the shown pictures from the clicked one on;
// one that takes a file at a time, started once for each, would open up to 400 windows for one
// click, so it is started once with the clicked picture.
TEST_F(ActionsUIGallery, AViewerOfAListGetsTheGalleryAndAViewerOfOneFileOnlyTheClickedPicture)
{
    const QByteArray png = test::encoded(test::uniform(QSize(8, 8), Qt::darkCyan), "png");
    QStringList paths;
    for (int i = 0; i < 401; ++i) {
        paths << root + QStringLiteral("/p%1.png").arg(i, 3, 10, QChar(u'0'));
        write(paths.last(), png);
    }
    const QString notice = QStringLiteral("Gallery Viewer opened the first 400 of these pictures.");
    const struct {
        const char *exec;
        int shown;
        int clicked;
        bool list;
        bool told;
    } cases[] = {
        {"viewer %F", 3, 1, true, false},
        {"viewer %f", 3, 1, false, false},
        {"viewer --single", 3, 1, false, false},
        {"viewer %F", 401, 300, true, true},
        {"viewer %f", 401, 300, false, false},
        {"viewer %F", 400, 0, true, false},
    };
    SearchModel &model = SearchModel::shared();
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.exec << ", " << c.shown << " shown");
        useViewer(c.exec);
        const QList<Hit *> hits = show(paths.mid(0, c.shown));
        starts.clear();
        model.setNotice(std::nullopt);
        ActionsUI::openGallery(hits.at(c.clicked));

        QStringList expected{QStringLiteral("viewer")};
        if (QByteArray(c.exec).contains("--single"))
            expected << QStringLiteral("--single");
        if (c.list) {
            // From the clicked picture round to the one before it, at most 400.
            for (int k = 0; k < std::min(c.shown, ActionsUI::kGalleryLimit); ++k)
                expected << paths.at((c.clicked + k) % c.shown);
        } else {
            expected << paths.at(c.clicked);
        }
        ASSERT_EQ(starts.size(), 1);
        EXPECT_EQ(starts.first(), expected);
        EXPECT_EQ(model.notice(), c.told ? std::optional<QString>(notice) : std::nullopt);
    }
    EXPECT_TRUE(opened.isEmpty());
}

// This program's own entry takes pictures too, to search the web with them: the gallery goes to
// another viewer, whether the desktop would pick this program first by its name or the user chose
// it for the type.
TEST_F(ActionsUIGallery, TheGalleryOpensInAViewerOtherThanThisProgram)
{
    const QString own = QGuiApplication::desktopFileName();
    ASSERT_FALSE(own.isEmpty());
    // A desktop of these two applications alone: the test's desktop has no others.
    const QString applications = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/applications");
    ASSERT_TRUE(QDir().mkpath(applications));
    const QString ownEntry = applications + u'/' + own + QStringLiteral(".desktop");
    const auto forget = qScopeGuard([&] { QFile::remove(ownEntry); });
    entry = applications + QStringLiteral("/ristretto.desktop");
    write(ownEntry, "[Desktop Entry]\nType=Application\nName=Mirvo Media\nExec=mirvo-media %U\nMimeType=image/png;\n");
    write(entry, "[Desktop Entry]\nType=Application\nName=Ristretto Image Viewer\nExec=ristretto %F\nMimeType=image/png;\n");
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    ASSERT_TRUE(QDir().mkpath(config));
    choice = config + QStringLiteral("/mimeapps.list");
    const QByteArray png = test::encoded(test::uniform(QSize(8, 8), Qt::darkCyan), "png");
    const QStringList paths{root + QStringLiteral("/a.png"), root + QStringLiteral("/b.png")};
    for (const QString &path : paths)
        write(path, png);
    const QList<Hit *> hits = show(paths);

    for (const bool chosen : {false, true}) {
        SCOPED_TRACE(chosen ? "this program chosen for the type" : "no choice, this program first by name");
        QFile::remove(choice);
        if (chosen)
            write(choice, "[Default Applications]\nimage/png=" + own.toUtf8() + ".desktop;\n");
        starts.clear();
        ActionsUI::openGallery(hits.at(1));
        EXPECT_EQ(starts, (QList<QStringList>{{QStringLiteral("ristretto"), paths.at(1), paths.at(0)}}));
    }
    EXPECT_TRUE(opened.isEmpty());
}
