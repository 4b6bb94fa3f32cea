/*
 * Registers and checks font files through Qt, and leaves the font cache and the font viewer to
 * outside programs. Those programs are launched through one function held in starter(), so a call
 * to setStarter changes every later launch. addFolder picks files by suffix alone, while isFont
 * judges only the bytes.
 */
#include "platform/UserFonts.h"

#include "platform/DesktopApps.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QProcess>
#include <QRawFont>
#include <QUrl>

namespace {
bool startDetached(const QString &program, const QStringList &arguments)
{
    return QProcess::startDetached(program, arguments);
}

UserFonts::Starter &starter()
{
    static UserFonts::Starter value = &startDetached;
    return value;
}

const QStringList kFontSuffixes = {QStringLiteral("ttf"), QStringLiteral("otf"), QStringLiteral("ttc"), QStringLiteral("otc")};
} // namespace

const QStringList &UserFonts::viewerIds()
{
    static const QStringList ids = {QStringLiteral("org.gnome.font-viewer.desktop"), QStringLiteral("org.gnome.FontManager.desktop"),
                                    QStringLiteral("font-manager.desktop"), QStringLiteral("org.kde.kfontview.desktop"),
                                    QStringLiteral("kfontview.desktop")};
    return ids;
}

QString UserFonts::folder()
{
    const QString home = Paths::home() ? *Paths::home() : QDir::homePath();
    return QDir(home).filePath(QStringLiteral(".local/share/fonts"));
}

QStringList UserFonts::add(const QString &path)
{
    // Qt answers -1 for a file it can't load, which becomes an empty list here.
    const int id = QFontDatabase::addApplicationFont(path);
    return id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
}

void UserFonts::addFolder(const QString &folder)
{
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files, QDir::Name);
    for (const QFileInfo &file : files) {
        if (kFontSuffixes.contains(file.suffix().toLower()))
            add(file.filePath());
    }
}

bool UserFonts::isFont(const QByteArray &bytes)
{
    // The explicit length keeps the zero bytes, at which a plain C string would end. Input shorter
    // than four bytes matches no entry.
    static const QList<QByteArray> signatures = {QByteArray("\x00\x01\x00\x00", 4), "OTTO", "true", "ttcf"};
    const QByteArray head = bytes.left(4);
    if (!signatures.contains(head))
        return false;
    return QRawFont(bytes, 12).isValid();
}

void UserFonts::refresh(const QString &folder)
{
    starter()(QStringLiteral("fc-cache"), {folder});
}

void UserFonts::showViewer()
{
    for (const QString &id : viewerIds()) {
        if (const std::optional<DesktopApps::App> app = DesktopApps::find(id)) {
            const QStringList command = DesktopApps::command(app->exec, {});
            // A viewer with no usable command, or one that fails to start, gives way to the next
            // id.
            if (!command.isEmpty() && starter()(command.first(), command.mid(1)))
                return;
        }
    }
    // folder() only names the path, so it is made here for xdg-open to have something to show.
    QDir().mkpath(folder());
    starter()(QStringLiteral("xdg-open"), {QUrl::fromLocalFile(folder()).toString()});
}

void UserFonts::setStarter(Starter value)
{
    // An empty function brings back the default, as calling an empty std::function would throw.
    starter() = value ? std::move(value) : Starter(&startDetached);
}
