#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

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

    // Reads the clipboard: the first file that is a picture (no picture among the copied
    // files is nothing, never the files' icons or names), else picture data, else text that
    // is one web address (a link) or, when `words`, any other text (words), else the first
    // address when it is a web one. Files are read at once, on the caller's thread.
    [[nodiscard]] static Thing read(const QMimeData &data, bool words);

    // Reads the first dropped item, its types tried in this order: a file (its bytes when they
    // are a picture, else nothing), a picture, an address (a link, whatever its scheme), plain
    // text (a link when it begins with "http" and has no blank, words when not empty). Files
    // are read on the caller's thread.
    [[nodiscard]] static Thing load(const QMimeData &data);
    // The same for a drop: what it needs of the data is taken now, a dropped file is read off
    // the main thread, and `done` runs on the main thread after this has returned.
    static void load(const QMimeData &data, std::function<void(const Thing &)> done);
};
