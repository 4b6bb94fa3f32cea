#pragma once

#include <QByteArray>
#include <QString>

class QMimeData;

// What a drop or a paste hands to a search: a picture, a link, words, or nothing usable.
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

    // Whether dropped data holds a type a drop takes: files, a picture, links or text.
    [[nodiscard]] static bool takes(const QMimeData &data);

    // Reads the first dropped item, its types tried in this order: a file (its bytes when they
    // are a picture, else nothing), a picture, a link, plain text (a link when it begins with
    // "http" and has no blank, words when not empty). Files are read at once, on the caller's
    // thread.
    [[nodiscard]] static Thing load(const QMimeData &data);
};
