#include "platform/PlainFile.h"

#include <QFile>

#include <algorithm>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool plain(const struct stat &status, qint64 limit)
{
    return S_ISREG(status.st_mode) && status.st_size >= 0 && qint64(status.st_size) <= limit;
}

class Descriptor final
{
public:
    explicit Descriptor(int fd)
        : m_fd(fd)
    {
    }
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    [[nodiscard]] int fd() const { return m_fd; }

private:
    int m_fd;
};

} // namespace

bool PlainFile::fits(const QString &path, qint64 limit)
{
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 && plain(status, limit);
}

namespace {

// Up to `most` bytes of the plain file `path` of at most `limit` bytes; none when it is no
// such file or grows past `limit` while it is read.
std::optional<QByteArray> readPlain(const QString &path, qint64 limit, qint64 most)
{
    const QByteArray name = QFile::encodeName(path);
    // Looked at before it is opened, so a device is never opened at all.
    struct stat named {};
    if (::stat(name.constData(), &named) != 0 || !plain(named, limit))
        return std::nullopt;
    // Opened without waiting (a pipe put in its place meanwhile would wait for a writer), then
    // what was opened is looked at again: it must be the plain file seen by its name.
    const Descriptor file(::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.fd() < 0)
        return std::nullopt;
    struct stat opened {};
    if (::fstat(file.fd(), &opened) != 0 || !plain(opened, limit) || opened.st_dev != named.st_dev || opened.st_ino != named.st_ino)
        return std::nullopt;

    // The size seen is a hint: a file that grows while it is read stops counting at the limit.
    QByteArray bytes;
    bytes.reserve(qsizetype(std::min(most, qint64(opened.st_size))) + 1);
    char chunk[64 * 1024];
    while (qint64(bytes.size()) < most) {
        const ssize_t got = ::read(file.fd(), chunk, size_t(std::min<qint64>(qint64(sizeof chunk), most - bytes.size())));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        if (got == 0)
            return bytes;
        if (qint64(bytes.size()) + got > limit)
            return std::nullopt;
        bytes.append(chunk, qsizetype(got));
    }
    return bytes;
}

} // namespace

std::optional<QByteArray> PlainFile::read(const QString &path, qint64 limit)
{
    // One byte past the limit is asked for, so a file grown past it is refused.
    return readPlain(path, limit, limit + 1);
}

std::optional<QByteArray> PlainFile::head(const QString &path, qint64 limit, qsizetype bytes)
{
    return readPlain(path, limit, std::min(qint64(bytes), limit));
}
