// The desktop entry and the session-bus service file that packaging installs: they must name
// the same bus name the application takes, or desktops can neither start it for a file nor
// reach its action.

#include "app/ServiceProvider.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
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
