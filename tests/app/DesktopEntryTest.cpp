// The desktop entry and the session-bus service file that packaging installs: they must name
// the same bus name the application takes, or desktops can neither start it for a file nor
// reach its action.

#include "app/ServiceProvider.h"
#include "platform/DesktopApps.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The keys of one group of a desktop-entry style file, their values' escapes read as both
// formats read them.
QHash<QString, QString> group(const QString &path, const QString &name)
{
    EXPECT_TRUE(QFileInfo(path).isFile()) << path.toStdString();
    return DesktopApps::keys(path, name);
}

// Installs the desktop files of this build under `prefix`, as `cmake --install` does for a user.
::testing::AssertionResult installInto(const QString &prefix)
{
    QProcess install;
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(QStringLiteral(MVI_CMAKE), {QStringLiteral("--install"), QStringLiteral(MVI_BUILD_DIR), QStringLiteral("--prefix"),
                                             prefix, QStringLiteral("--component"), QStringLiteral("desktop")});
    if (!install.waitForFinished(60000))
        return ::testing::AssertionFailure() << "the install didn't end";
    const QString said = QString::fromUtf8(install.readAll());
    if (install.exitStatus() != QProcess::NormalExit || install.exitCode() != 0)
        return ::testing::AssertionFailure() << said.toStdString();
    return ::testing::AssertionSuccess();
}

// A prefix whose name holds what each file's format must quote: blanks, both quotes, a dollar
// sign, a backtick, brackets and an ampersand. (A "%" is left out: GLib checks that an entry's
// program exists before it reads the "%%" that stands for one.)
QString awkwardPrefix(const QTemporaryDir &dir)
{
    return dir.filePath(QStringLiteral("My Apps 'n' \"Co\" $HOME `x` (y) & z"));
}

// A program standing in for the application: it writes its own path and then its arguments,
// one a line, to `record`, all at once.
void standIn(const QString &program, const QString &record)
{
    QDir().mkpath(QFileInfo(program).absolutePath());
    QFile out(program);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("#!/bin/sh\n{ printf '%s\\n' \"$0\"; for each in \"$@\"; do printf '%s\\n' \"$each\"; done; } > '" + QFile::encodeName(record)
              + ".tmp' && mv '" + QFile::encodeName(record) + ".tmp' '" + QFile::encodeName(record) + "'\n");
    out.close();
    ASSERT_TRUE(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

// The lines `record` holds once the stand-in has written it; empty when it never does.
QStringList recorded(const QString &record)
{
    if (!QTest::qWaitFor([&] { return QFileInfo::exists(record); }, 30000))
        return {};
    QFile in(record);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(in.readAll()).split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// What the desktop's programs started here see: a home of the test's own, no display, no
// session bus unless one is given, and a PATH without the install.
QProcessEnvironment desktopEnvironment(const QString &bus)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS"})
        environment.remove(QString::fromLatin1(name));
    const QString home = qEnvironmentVariable("MVI_HOME");
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home);
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.isEmpty() ? QStringLiteral("unix:path=") + home + "/no-bus" : bus);
    return environment;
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

TEST(DesktopEntry, OpensPicturesButNoWebLinksAndIsStartedOverTheBusUnderTheApplicationsName)
{
    QTemporaryDir prefix;
    ASSERT_TRUE(prefix.isValid());
    ASSERT_TRUE(installInto(prefix.path()));
    const QDir root(prefix.path());
    const QString program = root.filePath("bin/mirvo-media");
    const QString service = QString::fromLatin1(ServiceProvider::kService);
    // A bus-started entry is found by its file name.
    const QString installed = root.filePath("share/applications/" + service + ".desktop");
    const QHash<QString, QString> entry = group(installed, "Desktop Entry");
    EXPECT_EQ(entry.value("Type"), "Application");
    EXPECT_EQ(entry.value("Name"), "Mirvo Media");
    EXPECT_EQ(entry.value("DBusActivatable"), "true");
    // Desktops without the bus, and the ones that check TryExec, find the installed program
    // whether or not its folder is on PATH.
    EXPECT_EQ(entry.value("TryExec"), program);
    EXPECT_EQ(DesktopApps::command(entry.value("Exec"), {QUrl("https://a.example/fox.jpg")}),
              (QStringList{program, "https://a.example/fox.jpg"}));
    EXPECT_TRUE(entry.value("Exec").contains(QRegularExpression("%[uU]$")));

    const QStringList types = entry.value("MimeType").split(u';', Qt::SkipEmptyParts);
    for (const char *type : {"image/png", "image/jpeg", "image/gif", "image/webp", "image/svg+xml", "application/pdf"})
        EXPECT_TRUE(types.contains(QString::fromLatin1(type))) << type;
    // A picture search is no web browser: links reach it from the command line, drops and the bus.
    for (const QString &type : types)
        EXPECT_FALSE(type.startsWith(QStringLiteral("x-scheme-handler/"))) << type.toStdString();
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
    const QHash<QString, QString> action = group(installed, "Desktop Action " + actions.first());
    EXPECT_FALSE(action.value("Name").isEmpty());
    // Desktops without the bus start the program for the action with this command.
    EXPECT_EQ(DesktopApps::command(action.value("Exec"), {}),
              (QStringList{program, QString::fromLatin1(ServiceProvider::kSearchSelectionSwitch)}));

    const QHash<QString, QString> bus = group(root.filePath("share/dbus-1/services/" + service + ".service"), "D-BUS Service");
    EXPECT_EQ(bus.value("Name"), service);
    EXPECT_EQ(bus.value("Exec"), program);
}

// Installed where the desktop looks for applications, with its cache of types made as packages
// make it, the entry is what GLib opens pictures with when nothing else is set, and never the web
// browser.
TEST(DesktopEntry, IsTheDefaultForPicturesButNotTheWebBrowserWhereNoneIsSet)
{
    const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
    const QString cache = QStandardPaths::findExecutable(QStringLiteral("update-desktop-database"));
    if (gio.isEmpty() || cache.isEmpty())
        GTEST_SKIP() << "gio (libglib2.0-bin) or update-desktop-database (desktop-file-utils) is not installed";
    QTemporaryDir dir(qEnvironmentVariable("MVI_HOME") + QStringLiteral("/install-XXXXXX"));
    ASSERT_TRUE(dir.isValid());
    const QString prefix = dir.filePath(QStringLiteral("prefix"));
    ASSERT_TRUE(installInto(prefix));
    // GLib passes over an entry whose TryExec isn't there.
    standIn(prefix + QStringLiteral("/bin/mirvo-media"), dir.filePath(QStringLiteral("started")));
    QProcess update;
    update.setProcessChannelMode(QProcess::MergedChannels);
    update.start(cache, {prefix + QStringLiteral("/share/applications")});
    ASSERT_TRUE(update.waitForFinished(30000));
    ASSERT_EQ(update.exitCode(), 0) << update.readAll().toStdString();

    // A desktop whose only applications are the install's, with no defaults of the user's.
    QProcessEnvironment environment = desktopEnvironment(QString());
    for (const char *folder : {"data", "config", "config-dirs"}) {
        const QString path = dir.filePath(QString::fromLatin1(folder));
        ASSERT_TRUE(QDir().mkpath(path));
    }
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_CONFIG_DIRS"), dir.filePath(QStringLiteral("config-dirs")));
    environment.insert(QStringLiteral("XDG_DATA_DIRS"), prefix + QStringLiteral("/share"));
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    // What `gio mime` says of the type, one line each.
    const auto answer = [&](const char *type) {
        QProcess mime;
        mime.setProcessEnvironment(environment);
        mime.setProcessChannelMode(QProcess::MergedChannels);
        mime.start(gio, {QStringLiteral("mime"), QString::fromLatin1(type)});
        EXPECT_TRUE(mime.waitForFinished(30000)) << type;
        EXPECT_EQ(mime.exitCode(), 0) << type;
        return QString::fromUtf8(mime.readAll()).split(u'\n', Qt::SkipEmptyParts);
    };
    const QString entry = QString::fromLatin1(ServiceProvider::kService) + QStringLiteral(".desktop");
    for (const char *type : {"image/png", "image/jpeg", "application/pdf"}) {
        const QStringList said = answer(type);
        EXPECT_TRUE(std::any_of(said.cbegin(), said.cend(), [&](const QString &line) {
            return line.startsWith(QStringLiteral("Default application for")) && line.endsWith(QStringLiteral(": ") + entry);
        })) << type << ": " << said.join(u'\n').toStdString();
    }
    for (const char *type : {"x-scheme-handler/https", "x-scheme-handler/http"}) {
        const QStringList said = answer(type);
        EXPECT_FALSE(said.join(u'\n').contains(entry)) << type << ": " << said.join(u'\n').toStdString();
    }
}

TEST(DesktopEntry, PassesTheDesktopsValidator)
{
    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    if (validator.isEmpty())
        GTEST_SKIP() << "desktop-file-validate (desktop-file-utils) is not installed";
    // As installed, with the program's path quoted in its commands.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(installInto(awkwardPrefix(dir)));
    QProcess run;
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(validator, {awkwardPrefix(dir) + "/share/applications/" + QString::fromLatin1(ServiceProvider::kService) + ".desktop"});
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
    ASSERT_TRUE(installInto(prefix.path()));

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

    // Installed again elsewhere, the service and the entry follow.
    QTemporaryDir other;
    ASSERT_TRUE(installInto(other.path()));
    const QDir elsewhere(other.path());
    EXPECT_EQ(group(elsewhere.filePath("share/dbus-1/services/" + service + ".service"), "D-BUS Service").value("Exec"),
              elsewhere.filePath("bin/mirvo-media"));
    EXPECT_EQ(group(elsewhere.filePath("share/applications/" + service + ".desktop"), "Desktop Entry").value("TryExec"),
              elsewhere.filePath("bin/mirvo-media"));
    EXPECT_EQ(group(root.filePath("share/applications/" + service + ".desktop"), "Desktop Entry").value("TryExec"),
              root.filePath("bin/mirvo-media"));
}

// Installed into a prefix that isn't on PATH and whose name holds blanks and quotes, the entry
// and the service each start the program that install put there: the desktop's own readers of
// the two formats (GLib's for the entry, the session bus for the service) are given them.
TEST(DesktopEntry, AnInstallIntoAnAwkwardPrefixStartsItsOwnProgramFromTheEntryAndOverTheBus)
{
    QTemporaryDir dir(qEnvironmentVariable("MVI_HOME") + QStringLiteral("/install-XXXXXX"));
    ASSERT_TRUE(dir.isValid());
    const QString prefix = awkwardPrefix(dir);
    ASSERT_TRUE(installInto(prefix));
    const QString program = prefix + QStringLiteral("/bin/mirvo-media");
    const QString record = dir.filePath(QStringLiteral("started"));
    standIn(program, record);
    const QString service = QString::fromLatin1(ServiceProvider::kService);
    const QString installed = prefix + "/share/applications/" + service + ".desktop";

    // Read as the format says, every command names the one program.
    const QHash<QString, QString> entry = group(installed, "Desktop Entry");
    EXPECT_EQ(DesktopApps::command(entry.value("Exec"), {QUrl::fromLocalFile("/tmp/a b.png")}),
              (QStringList{program, "file:///tmp/a%20b.png"}));
    const QString action = QStringLiteral("Desktop Action ") + ServiceProvider::kSearchSelection;
    EXPECT_EQ(DesktopApps::command(group(installed, action).value("Exec"), {}),
              (QStringList{program, QString::fromLatin1(ServiceProvider::kSearchSelectionSwitch)}));
    // TryExec is a path, not a command: only the value's own escapes.
    EXPECT_EQ(entry.value("TryExec"), program);

    // GLib's launcher, with no session bus to start it over, runs the entry's command; it refuses
    // an entry whose TryExec it can't find.
    const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
    if (gio.isEmpty()) {
        ADD_FAILURE() << "gio (libglib2.0-bin) is not installed";
    } else {
        const QString picture = dir.filePath(QStringLiteral("red fox.png"));
        QProcess launch;
        launch.setProcessEnvironment(desktopEnvironment(QString()));
        launch.setProcessChannelMode(QProcess::MergedChannels);
        launch.start(gio, {QStringLiteral("launch"), installed, picture});
        ASSERT_TRUE(launch.waitForFinished(30000));
        EXPECT_EQ(launch.exitCode(), 0) << launch.readAll().toStdString();
        EXPECT_EQ(recorded(record), (QStringList{program, picture}));
        QFile::remove(record);
    }

    // A session bus of the test's own, whose services are the install's, starts the service.
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    const QString send = QStandardPaths::findExecutable(QStringLiteral("dbus-send"));
    if (daemon.isEmpty() || send.isEmpty()) {
        ADD_FAILURE() << "dbus-daemon and dbus-send (dbus-daemon, dbus-bin) are not installed";
        return;
    }
    const QString config = dir.filePath(QStringLiteral("bus.conf"));
    QFile out(config);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
              " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n<busconfig>\n<type>session</type>\n"
              "<listen>unix:path=" + QFile::encodeName(dir.filePath(QStringLiteral("bus"))) + "</listen>\n"
              "<servicedir>" + (prefix + QStringLiteral("/share/dbus-1/services")).toHtmlEscaped().toUtf8() + "</servicedir>\n"
              "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
              "<allow own=\"*\"/></policy>\n</busconfig>\n");
    out.close();
    QProcess bus;
    bus.setProcessEnvironment(desktopEnvironment(QString()));
    bus.start(daemon, {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    ASSERT_TRUE(bus.waitForStarted(30000));
    QByteArray address;
    while (!address.contains('\n') && bus.waitForReadyRead(30000))
        address += bus.readAllStandardOutput();
    ASSERT_TRUE(address.contains('\n')) << bus.readAllStandardError().toStdString();
    QProcess start;
    start.setProcessEnvironment(desktopEnvironment(QString::fromUtf8(address.trimmed())));
    // Without waiting for a reply: the stand-in never takes the name.
    start.start(send, {QStringLiteral("--session"), QStringLiteral("--type=method_call"), QStringLiteral("--dest=org.freedesktop.DBus"),
                       QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus.StartServiceByName"),
                       QStringLiteral("string:") + service, QStringLiteral("uint32:0")});
    ASSERT_TRUE(start.waitForFinished(30000));
    EXPECT_EQ(recorded(record), QStringList{program}) << bus.readAllStandardError().toStdString();
    bus.terminate();
    if (!bus.waitForFinished(10000))
        bus.kill();
}
