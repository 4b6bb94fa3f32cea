#pragma once

#include "model/Clipboard.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// What other programs hand the application to search: files and links it is opened with,
// and the clipboard or the selection, each turned into one Clipboard::Thing.
class OpenedThings final
{
public:
    OpenedThings() = delete;

    // The files and links among command-line arguments, in order: an argument with a scheme
    // ("https://…", "file:///…") as the address it spells, any other as a file path taken
    // from `workingDir`. Options (a leading "-") are skipped until a "--", after which every
    // argument is a file or a link.
    [[nodiscard]] static QList<QUrl> addresses(const QStringList &arguments, const QString &workingDir);

    // The most bytes an opened file may have; a bigger one counts as unreadable.
    static constexpr qint64 kMaxFileBytes = Clipboard::kMaxFileBytes;

    // One opened address: a file's bytes as a picture (whether they are one is the search's
    // to find out), read off the main thread; any other address as a link with its full
    // text. None when the file can't be read or isn't readable().
    [[nodiscard]] static QCoro::Task<std::optional<Clipboard::Thing>> thing(QUrl address);
    // Whether a file may be read whole: a plain file (never a device, a pipe or a folder,
    // which could hang or never end) of at most kMaxFileBytes.
    [[nodiscard]] static bool readable(const QString &path);

    // What the system clipboard holds, as Clipboard::copied() takes it.
    [[nodiscard]] static Clipboard::Copied copiedClipboard(bool words);
    // What the system clipboard holds, as Clipboard::read() reads it.
    [[nodiscard]] static QCoro::Task<Clipboard::Thing> readClipboard(bool words);
    // The same of the text the user has selected in any program, where the platform keeps
    // such a selection; when it holds nothing usable, the clipboard.
    [[nodiscard]] static QCoro::Task<Clipboard::Thing> readSelection();

private:
    static QCoro::Task<Clipboard::Thing> readEither(bool selection, Clipboard::Copied selected, Clipboard::Copied copied);
};
