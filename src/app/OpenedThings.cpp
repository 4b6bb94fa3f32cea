#include "app/OpenedThings.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QRegularExpression>

namespace {
Clipboard::Thing readMode(QClipboard::Mode mode, bool words)
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData(mode);
    return data ? Clipboard::read(*data, words) : Clipboard::Thing();
}
} // namespace

QList<QUrl> OpenedThings::addresses(const QStringList &arguments, const QString &workingDir)
{
    // "https://…", "file:///…", "file:name": addresses; "name:thing" without slashes is a file.
    static const QRegularExpression spelled(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*://|file:)"));
    QList<QUrl> list;
    bool options = true;
    const QDir dir(workingDir);
    for (const QString &argument : arguments) {
        if (argument.isEmpty())
            continue;
        if (options && argument == u"--") {
            options = false;
            continue;
        }
        if (options && argument.startsWith(u'-'))
            continue;
        if (spelled.match(argument).hasMatch()) {
            const QUrl url(argument);
            if (url.isValid())
                list << url;
            continue;
        }
        list << QUrl::fromLocalFile(QDir::cleanPath(dir.absoluteFilePath(argument)));
    }
    return list;
}

bool OpenedThings::readable(const QString &path)
{
    // Both follow a link to what it points at.
    const QFileInfo info(path);
    return info.isFile() && info.size() <= kMaxFileBytes;
}

std::optional<Clipboard::Thing> OpenedThings::thing(const QUrl &address)
{
    if (!address.isLocalFile())
        return Clipboard::Thing::ofLink(address.toString());
    QFile file(address.toLocalFile());
    if (!readable(file.fileName()) || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return Clipboard::Thing::ofPicture(file.readAll());
}

Clipboard::Thing OpenedThings::readClipboard(bool words)
{
    return readMode(QClipboard::Clipboard, words);
}

Clipboard::Thing OpenedThings::readSelection()
{
    if (QGuiApplication::clipboard()->supportsSelection()) {
        Clipboard::Thing thing = readMode(QClipboard::Selection, true);
        if (thing.kind != Clipboard::Thing::Kind::nothing)
            return thing;
    }
    return readClipboard(true);
}
