/*
 * Watches one path with inotify and adds up the open and read events. The constructor sets the
 * watch, so what happened earlier isn't counted, and count() empties the kernel's queue into a
 * running total.
 */
#include "support/FileOpens.h"

#include <QFile>

#include <sys/inotify.h>
#include <unistd.h>

#include <array>

namespace test {

// Non-blocking, so that count() returns when the queue is empty instead of waiting.
FileOpens::FileOpens(const QString &path)
    : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
{
    if (m_fd >= 0)
        m_watch = inotify_add_watch(m_fd, QFile::encodeName(path).constData(), IN_OPEN | IN_ACCESS);
}

FileOpens::~FileOpens()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

int FileOpens::count()
{
    if (m_fd < 0)
        return m_count;
    alignas(inotify_event) std::array<char, 4096> buffer{};
    for (;;) {
        const ssize_t got = ::read(m_fd, buffer.data(), buffer.size());
        if (got <= 0)
            return m_count;
        for (ssize_t at = 0; at < got;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer.data() + at);
            if (event->mask & (IN_OPEN | IN_ACCESS))
                ++m_count;
            // Events differ in length: the header is followed by `len` bytes of name, which may be
            // 0.
            at += ssize_t(sizeof(inotify_event)) + event->len;
        }
    }
}

} // namespace test
