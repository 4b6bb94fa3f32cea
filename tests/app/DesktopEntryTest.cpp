// The desktop entry and the session-bus service file that packaging installs: they must name
// the same bus name the application takes, or desktops can neither start it for a file nor
// reach its action.

#include "app/ServiceProvider.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QString packaging(const QString &name)
{
    return QDir(QStringLiteral(MVI_FIXTURES_DIR)).filePath(QStringLiteral("../../packaging/") + name);
}

// The keys of one group of a desktop-entry style file.
QHash<QString, QString> group(const QString &path, const QString &name)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text)) << path.toStdString();
    QHash<QString, QString> keys;
    bool inside = false;
    for (const QString &line : QString::fromUtf8(file.readAll()).split(u'\n')) {
        if (line.startsWith(u'[')) {
            inside = line == u'[' + name + u']';
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (inside && equals > 0 && !line.startsWith(u'#'))
            keys.insert(line.left(equals), line.mid(equals + 1));
    }
    return keys;
}

// The types the application's own picture readers take, as they declare them.
QStringList readersTypes()
{
    QFile file(QStringLiteral(MVI_SOURCE_DIR "/src/platform/PictureFormats.json"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    QStringList types;
    for (const QJsonValue &type : QJsonDocument::fromJson(file.readAll()).object().value("MimeTypes").toArray())
        types << type.toString();
    return types;
}

} // namespace

TEST(DesktopEntry, OpensPicturesAndWebLinksAndIsStartedOverTheBusUnderTheApplicationsName)
{
    const QString service = QString::fromLatin1(ServiceProvider::kService);
    // A bus-started entry is found by its file name.
    const QHash<QString, QString> entry = group(packaging(service + ".desktop"), "Desktop Entry");
    EXPECT_EQ(entry.value("Type"), "Application");
    EXPECT_EQ(entry.value("Name"), "Mirvo Media");
    EXPECT_EQ(entry.value("DBusActivatable"), "true");
    EXPECT_TRUE(entry.value("Exec").startsWith("mirvo-media "));
    EXPECT_TRUE(entry.value("Exec").contains(QRegularExpression("%[uU]$")));

    const QStringList types = entry.value("MimeType").split(u';', Qt::SkipEmptyParts);
    for (const char *type : {"image/png", "image/jpeg", "image/gif", "image/webp", "image/svg+xml", "application/pdf",
                             "x-scheme-handler/http", "x-scheme-handler/https"})
        EXPECT_TRUE(types.contains(QString::fromLatin1(type))) << type;
    EXPECT_TRUE(entry.value("MimeType").endsWith(u';'));
    // A file manager offers the application for every picture it reads beyond Qt's own, the
    // camera raw files, JPEG 2000 and Photoshop's among them.
    const QStringList read = readersTypes();
    ASSERT_GE(read.size(), 10);
    for (const QString &type : read)
        EXPECT_TRUE(types.contains(type)) << type.toStdString();
    EXPECT_EQ(QStringList(types).removeDuplicates(), 0);
    // The icon is named as a theme's icon, by the application's own name.
    EXPECT_EQ(entry.value("Icon"), service);

    const QStringList actions = entry.value("Actions").split(u';', Qt::SkipEmptyParts);
    ASSERT_EQ(actions, QStringList{QString::fromLatin1(ServiceProvider::kSearchSelection)});
    const QHash<QString, QString> action = group(packaging(service + ".desktop"), "Desktop Action " + actions.first());
    EXPECT_FALSE(action.value("Name").isEmpty());
    // Desktops without the bus start the program for the action with this command.
    EXPECT_EQ(action.value("Exec"), QStringLiteral("mirvo-media ") + ServiceProvider::kSearchSelectionSwitch);

    const QHash<QString, QString> bus = group(packaging(service + ".service.in"), "D-BUS Service");
    EXPECT_EQ(bus.value("Name"), service);
    EXPECT_TRUE(bus.value("Exec").endsWith("/mirvo-media"));
}

TEST(DesktopEntry, PassesTheDesktopsValidator)
{
    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    if (validator.isEmpty())
        GTEST_SKIP() << "desktop-file-validate (desktop-file-utils) is not installed";
    QProcess run;
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(validator, {packaging(QString::fromLatin1(ServiceProvider::kService) + ".desktop")});
    ASSERT_TRUE(run.waitForFinished(30000));
    const QString said = QString::fromUtf8(run.readAll());
    EXPECT_EQ(run.exitCode(), 0) << said.toStdString();
    // Hints too: one names a second main category, which lists the entry twice in menus.
    EXPECT_TRUE(said.trimmed().isEmpty()) << said.toStdString();
}

// Installed into a prefix other than the one the build was configured with, the service starts
// the program where that install put it, and the entry's icon is in the icon theme's place.
TEST(DesktopEntry, InstallsTheServiceForTheProgramsInstalledPlaceAndTheIcon)
{
    QTemporaryDir prefix;
    ASSERT_TRUE(prefix.isValid());
    QProcess install;
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(QStringLiteral(MVI_CMAKE), {QStringLiteral("--install"), QStringLiteral(MVI_BUILD_DIR), QStringLiteral("--prefix"),
                                             prefix.path(), QStringLiteral("--component"), QStringLiteral("desktop")});
    ASSERT_TRUE(install.waitForFinished(60000));
    const QString said = QString::fromUtf8(install.readAll());
    ASSERT_EQ(install.exitCode(), 0) << said.toStdString();

    const QString service = QString::fromLatin1(ServiceProvider::kService);
    const QDir root(prefix.path());
    const QHash<QString, QString> bus = group(root.filePath("share/dbus-1/services/" + service + ".service"), "D-BUS Service");
    EXPECT_EQ(bus.value("Name"), service);
    EXPECT_EQ(bus.value("Exec"), root.filePath("bin/mirvo-media"));

    const QHash<QString, QString> entry = group(root.filePath("share/applications/" + service + ".desktop"), "Desktop Entry");
    ASSERT_FALSE(entry.value("Icon").isEmpty());
    QFile icon(root.filePath("share/icons/hicolor/scalable/apps/" + entry.value("Icon") + ".svg"));
    ASSERT_TRUE(icon.open(QIODevice::ReadOnly)) << icon.fileName().toStdString();
    const QByteArray svg = icon.readAll();
    EXPECT_TRUE(svg.startsWith("<svg ")) << svg.left(40).toStdString();
    // Square, as an application's icon is drawn.
    EXPECT_TRUE(svg.contains("viewBox=\"0 0 128 128\""));
    for (const int side : {48, 128, 256}) {
        const QString png = root.filePath(QStringLiteral("share/icons/hicolor/%1x%1/apps/").arg(side) + entry.value("Icon") + ".png");
        EXPECT_EQ(QImage(png).size(), QSize(side, side)) << png.toStdString();
    }

    // Installed again elsewhere, the service follows.
    QTemporaryDir other;
    install.start(QStringLiteral(MVI_CMAKE), {QStringLiteral("--install"), QStringLiteral(MVI_BUILD_DIR), QStringLiteral("--prefix"),
                                             other.path(), QStringLiteral("--component"), QStringLiteral("desktop")});
    ASSERT_TRUE(install.waitForFinished(60000));
    ASSERT_EQ(install.exitCode(), 0) << QString::fromUtf8(install.readAll()).toStdString();
    EXPECT_EQ(group(QDir(other.path()).filePath("share/dbus-1/services/" + service + ".service"), "D-BUS Service").value("Exec"),
              QDir(other.path()).filePath("bin/mirvo-media"));
}
