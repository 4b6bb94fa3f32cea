#include "platform/DesktopApps.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(DesktopApps, FilesGoIntoTheFieldCodesAsWholeArguments)
{
    const QList<QUrl> files{QUrl::fromLocalFile("/tmp/a b.jpg"), QUrl::fromLocalFile("/tmp/c;rm -rf x.png")};
    const struct {
        const char *exec;
        QStringList command;
    } cases[] = {
        {"eog %U", {"eog", "file:///tmp/a%20b.jpg", "file:///tmp/c;rm%20-rf%20x.png"}},
        {"gimp-2.10 %f", {"gimp-2.10", "/tmp/a b.jpg"}},
        {"\"/opt/My Viewer/view\" --new %F", {"/opt/My Viewer/view", "--new", "/tmp/a b.jpg", "/tmp/c;rm -rf x.png"}},
        {"viewer %i %c %k %u", {"viewer", "file:///tmp/a%20b.jpg"}},
        {"viewer --ratio=100%% %F", {"viewer", "--ratio=100%", "/tmp/a b.jpg", "/tmp/c;rm -rf x.png"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DesktopApps::command(QString::fromLatin1(c.exec), files), c.command) << c.exec;
}

TEST(DesktopApps, ReadsShownApplicationsOnly)
{
    QTemporaryDir dir;
    const auto entry = [&](const QString &name, const QByteArray &text) {
        QFile out(dir.filePath(name));
        out.open(QIODevice::WriteOnly);
        out.write(text);
        return out.fileName();
    };
    QStringList types;
    const auto viewer = DesktopApps::read(
        entry("viewer.desktop", "[Desktop Entry]\nType=Application\nName=Viewer\nName[de]=Betrachter\nExec=viewer %F\n"
                                "MimeType=image/png;image/jpeg;\n[Desktop Action New]\nExec=other\n"),
        &types);
    ASSERT_TRUE(viewer);
    EXPECT_EQ(viewer->name, QStringLiteral("Viewer"));
    EXPECT_EQ(viewer->exec, QStringLiteral("viewer %F"));
    EXPECT_EQ(viewer->id, QStringLiteral("viewer.desktop"));
    EXPECT_EQ(types, (QStringList{"image/png", "image/jpeg"}));
    EXPECT_FALSE(DesktopApps::read(entry("hidden.desktop", "[Desktop Entry]\nType=Application\nName=H\nExec=h\nNoDisplay=true\n")));
    EXPECT_FALSE(DesktopApps::read(entry("link.desktop", "[Desktop Entry]\nType=Link\nName=L\nURL=https://a.example\n")));
    EXPECT_FALSE(DesktopApps::read(dir.filePath("missing.desktop")));
}

TEST(DesktopApps, MailAttachesEachFileAsItsOwnArgument)
{
    EXPECT_EQ(DesktopApps::mailArguments({QUrl::fromLocalFile("/tmp/a b.jpg"), QUrl::fromLocalFile("/tmp/--c.png")}, {}, {}),
              (QStringList{"--attach", "/tmp/a b.jpg", "--attach", "/tmp/--c.png"}));
    EXPECT_EQ(DesktopApps::mailArguments({}, "Fox", "https://a.example/p"),
              (QStringList{"--subject", "Fox", "--body", "https://a.example/p"}));
}

TEST(DesktopApps, MailGetsFilesAndLinksItsProgramsCantMisread)
{
    QTemporaryDir dir;
    QTemporaryDir share;
    const auto file = [&](const QString &name) {
        QFile out(QDir(dir.path()).filePath(name));
        out.open(QIODevice::WriteOnly);
        out.write("picture bytes");
        return QUrl::fromLocalFile(out.fileName());
    };
    const QUrl plain = file("Red fox 2.jpg");
    // A title from a page that would close the attachment's quotes and add a recipient.
    const QUrl hostile = file("x',to='someone@evil.example.jpg");
    const QUrl dashed = file("-a,b.png");
    const QList<QUrl> mailed = DesktopApps::mailable({plain, hostile, dashed}, share.path());
    ASSERT_EQ(mailed.size(), 3);
    EXPECT_EQ(mailed.at(0), plain);
    EXPECT_EQ(mailed.at(1).toLocalFile(), QDir(share.path()).filePath("x__to__someone@evil.example.jpg"));
    EXPECT_EQ(mailed.at(2).toLocalFile(), QDir(share.path()).filePath("a_b.png"));
    for (const QUrl &each : mailed) {
        EXPECT_TRUE(DesktopApps::mailSafe(each.toLocalFile())) << each.toLocalFile().toStdString();
        QFile in(each.toLocalFile());
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        EXPECT_EQ(in.readAll(), "picture bytes");
    }
    EXPECT_TRUE(DesktopApps::mailable({QUrl::fromLocalFile(QDir(dir.path()).filePath("gone'.jpg"))}, share.path()).isEmpty());

    EXPECT_EQ(DesktopApps::mailableLink("https://a.example/p?q=it's,here&x=1#top"),
              "https://a.example/p?q=it%27s%2Chere&x=1#top");
    EXPECT_EQ(DesktopApps::mailableLink("https://a.example/plain"), "https://a.example/plain");
}
