/*
 * Turns command-line arguments, opened addresses and the system clipboard or selection into things
 * to search. Arguments become URLs first, and a coroutine then reads one URL at a time; on the
 * clipboard side a Clipboard::Copied is taken during the call, and the reading is left to the
 * returned task. No call depends on an earlier one.
 */
#include "app/OpenedThings.h"

#include "platform/PlainFile.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QMimeData>
#include <QRegularExpression>

namespace {
Clipboard::Copied copiedMode(QClipboard::Mode mode, bool words)
{
    // A null answer from the clipboard counts as an empty Copied, so callers need no check of
    // their own.
    const QMimeData *data = QGuiApplication::clipboard()->mimeData(mode);
    return data ? Clipboard::copied(*data, words) : Clipboard::Copied();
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
        // Only the first "--" is swallowed: "-x -- -y.png --" gives two files, "-y.png" and "--".
        if (options && argument == u"--") {
            options = false;
            continue;
        }
        if (options && argument.startsWith(u'-'))
            continue;
        if (spelled.match(argument).hasMatch()) {
            const QUrl url(argument);
            // An address that doesn't parse is dropped, not retried as a file name.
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
    return PlainFile::fits(path, kMaxFileBytes);
}

QCoro::Task<std::optional<Clipboard::Thing>> OpenedThings::thing(QUrl address)
{
    if (!address.isLocalFile())
        co_return Clipboard::Thing::ofLink(address.toString());
    auto reading = Clipboard::readFile(address.toLocalFile());
    std::optional<QByteArray> bytes = co_await reading;
    if (!bytes)
        co_return std::nullopt;
    co_return Clipboard::Thing::ofPicture(std::move(*bytes));
}

Clipboard::Copied OpenedThings::copiedClipboard(bool words)
{
    return copiedMode(QClipboard::Clipboard, words);
}

QCoro::Task<Clipboard::Thing> OpenedThings::readClipboard(bool words)
{
    return Clipboard::read(copiedClipboard(words));
}

QCoro::Task<Clipboard::Thing> OpenedThings::readSelection()
{
    // Both are taken now, before anything is read, as they are at the call.
    const bool selection = QGuiApplication::clipboard()->supportsSelection();
    Clipboard::Copied selected = selection ? copiedMode(QClipboard::Selection, true) : Clipboard::Copied();
    Clipboard::Copied copied = copiedClipboard(true);
    // readEither() takes both by value, so its coroutine keeps them after this function has
    // returned.
    return readEither(selection, std::move(selected), std::move(copied));
}

QCoro::Task<Clipboard::Thing> OpenedThings::readEither(bool selection, Clipboard::Copied selected, Clipboard::Copied copied)
{
    if (selection) {
        auto reading = Clipboard::read(std::move(selected));
        Clipboard::Thing thing = co_await reading;
        if (thing.kind != Clipboard::Thing::Kind::nothing)
            co_return thing;
    }
    auto reading = Clipboard::read(std::move(copied));
    co_return co_await reading;
}
