#pragma once

#include "runtime/Bounded.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

class QMimeData;

// What a paste or a drop hands to a search: a picture, a link, words, or nothing usable.
class Clipboard final
{
public:
    Clipboard() = delete;

    struct Thing {
        enum class Kind { nothing, picture, link, words };
        Kind kind = Kind::nothing;
        QByteArray picture;
        QString text; // the link or the words

        [[nodiscard]] static Thing ofPicture(QByteArray bytes) { return {Kind::picture, std::move(bytes), {}}; }
        [[nodiscard]] static Thing ofLink(QString link) { return {Kind::link, {}, std::move(link)}; }
        [[nodiscard]] static Thing ofWords(QString words) { return {Kind::words, {}, std::move(words)}; }
    };

    // The clipboard's picture types, in the order they are preferred.
    [[nodiscard]] static const QStringList &imageTypes();
    // Pasted text longer than this is cut to it when taken as words.
    static constexpr qsizetype kPastedWords = 300;

    // Whether dropped data holds a type a drop takes: files, a picture, links or text.
    [[nodiscard]] static bool takes(const QMimeData &data);

    // The most bytes a file named to search by may have: what a full picture fetched from the
    // web may have. A larger file (a video, a disk image) is no picture to search by.
    static constexpr qint64 kMaxFileBytes = Bounded::kPicture.bytes;
    // A named file's bytes when it is a plain file of at most kMaxFileBytes, never a pipe, a
    // device or a folder; none otherwise. Blocking: on a pool, never the main thread.
    [[nodiscard]] static std::optional<QByteArray> fileBytes(const QString &path);
    // fileBytes() on the pool, awaited.
    [[nodiscard]] static QCoro::Task<std::optional<QByteArray>> readFile(QString path);

    // How many copied files picturesAmong() looks at, at most.
    static constexpr qsizetype kFilesJudged = 64;
    // Whether one of the copied files is a picture, judged on the spot without waiting on any
    // of them: a plain file of at most kMaxFileBytes whose first bytes begin a picture
    // (Picture::startsPicture). A pipe, a device or a folder is never opened, and only the
    // first kFilesJudged files are looked at. Cheap enough for the main thread, where a key
    // must be taken or let go at once.
    [[nodiscard]] static bool picturesAmong(const QList<QUrl> &files);

    // What reading the clipboard takes from it at once: the thing, or the copied files whose
    // first picture is the thing (to be read off the main thread).
    struct Copied {
        Thing thing;
        QList<QUrl> files;
    };
    // Reads the clipboard but its files: copied files (then `thing` stays nothing: no picture
    // among them is nothing, never the files' icons or names), else picture data, else text
    // that is one web address (a link) or, when `words`, any other text (words), else the
    // first address when it is a web one.
    [[nodiscard]] static Copied copied(const QMimeData &data, bool words);
    // What `copied` comes to: its thing, or the first of its files that is a picture, the
    // files read one by one off the main thread by fileBytes().
    [[nodiscard]] static QCoro::Task<Thing> read(Copied copied);
    // Reads the clipboard: copied() and then read(). What it needs of the data is taken before
    // this returns, so the data may change or go at once.
    [[nodiscard]] static QCoro::Task<Thing> read(const QMimeData &data, bool words);

    // Reads the first dropped item, its types tried in this order: a file (its bytes when they
    // are a picture, else nothing), a picture, an address (a link, whatever its scheme), plain
    // text (a link when it begins with "http" and has no blank, words when not empty). A file
    // is read by fileBytes(), on the caller's thread.
    [[nodiscard]] static Thing load(const QMimeData &data);
    // The same for a drop: what it needs of the data is taken now, a dropped file is read off
    // the main thread, and `done` runs on the main thread after this has returned.
    static void load(const QMimeData &data, std::function<void(const Thing &)> done);
};
