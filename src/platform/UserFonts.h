#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The fonts of this user on a freedesktop system: the folder every application's fontconfig
// reads (~/.local/share/fonts, or the same place inside a test home), registration of a font
// file for this process, fontconfig's cache of that folder, and the desktop's font viewer.
class UserFonts final
{
public:
    UserFonts() = delete;

    // The freedesktop font viewers, in the order they are preferred.
    static const QStringList &viewerIds();

    // The user's font folder; not created here.
    [[nodiscard]] static QString folder();

    // Registers the font file for this process; the family names it brings, none when Qt
    // can't read it as a font.
    static QStringList add(const QString &path);
    // Registers every font file directly inside `folder`. A running session's fontconfig
    // already reads the real user folder; a test home's folder is registered this way.
    static void addFolder(const QString &folder);

    // Whether the bytes begin with the signature of an OpenType or TrueType font (or a
    // collection of them) and Qt can read them as one.
    [[nodiscard]] static bool isFont(const QByteArray &bytes);

    // Asks fontconfig to take up new files of the folder (fc-cache on it), without waiting.
    static void refresh(const QString &folder);
    // Opens the desktop's font viewer when one is installed, else the user's font folder.
    static void showViewer();

    // Starts a program with its arguments, detached; tests replace it to see the calls.
    using Starter = std::function<bool(const QString &program, const QStringList &arguments)>;
    static void setStarter(Starter starter);
};
