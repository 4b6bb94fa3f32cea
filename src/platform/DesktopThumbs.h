#pragma once

#include <QImage>
#include <QString>

#include <utility>

// The desktop's shared thumbnail cache, as the freedesktop thumbnail standard lays it out: one
// PNG per file in a folder per size, named by the MD5 of the file's address, carrying the
// address and the file's modification time. The file manager and other programs read what we
// write and we read what they made, so a picture is decoded once for all of them and across
// restarts. Holds only its folder; any thread.
class DesktopThumbs final
{
public:
    // The cache in `folder` (the desktop's is standardFolder()).
    explicit DesktopThumbs(QString folder) : m_folder(std::move(folder)) {}

    // The size folders, each with the longest side its thumbnails may have.
    struct Size {
        const char *name;
        int side;
    };
    static constexpr Size kSizes[] = {{"xx-large", 1024}, {"x-large", 512}, {"large", 256}, {"normal", 128}};
    // Ours go in x-large, the standard's size nearest to what the grid shows.
    static constexpr Size kWritten = kSizes[1];
    // A thumbnail file larger than this is no thumbnail: the biggest size's PNG is about 4 MB.
    static constexpr qint64 kMostBytes = 8 * 1024 * 1024;

    // The desktop's cache: $XDG_CACHE_HOME/thumbnails, or ~/.cache/thumbnails; with MVI_HOME
    // set, "thumbnails" in the test home whatever XDG_CACHE_HOME says, so that a test never
    // touches the user's.
    [[nodiscard]] static const QString &standardFolder();
    // The address by which the standard knows a local file ("file:///…", percent-encoded).
    [[nodiscard]] static QString uri(const QString &path);

    [[nodiscard]] const QString &folder() const { return m_folder; }
    // Where the file's thumbnail of a size folder lies.
    [[nodiscard]] QString file(const QString &path, const Size &size) const;

    // A thumbnail of the file at `path` that still shows it (made for its address and its
    // present modification time), at most `side` pixels on the longer side; null when there is
    // none. Only one that shows as much as we would make is taken: at least 512 pixels long, or
    // smaller than its folder's size, so the whole picture. Damaged or oversized files read as
    // none.
    [[nodiscard]] QImage read(const QString &path, int side) const;
    // Keeps `image` as the thumbnail of the file at `path`, as it was modified at `mtime`
    // (seconds since 1970): written whole under a temporary name, then renamed, readable by
    // the user alone. False when it couldn't be written.
    bool write(const QString &path, qint64 mtime, const QImage &image) const;

private:
    QString m_folder;
};
