#pragma once

#include <QFile>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace test {

// Watches a pipe with no writer that stands where a file should be: a thread of its own keeps
// opening it for writing without waiting and closes it again. That open succeeds only while
// someone has the pipe open for reading, so each success counts a reader the pipe held, and
// frees it (the reader's open returns, and its read ends at once). Code that should never
// wait on the pipe shows a count of 0; code that does fails the test instead of hanging it.
class PipeWatch final
{
public:
    explicit PipeWatch(const QString &path)
        : m_path(QFile::encodeName(path))
        , m_thread([this] { watch(); })
    {
    }
    ~PipeWatch()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }
    PipeWatch(const PipeWatch &) = delete;
    PipeWatch &operator=(const PipeWatch &) = delete;

    // The readers it found waiting on the pipe so far.
    [[nodiscard]] int readers() const { return m_readers.load(); }

private:
    void watch()
    {
        std::unique_lock lock(m_mutex);
        while (!m_stop) {
            // Once the code under test has put a file of its own in the pipe's place, that open
            // succeeds on the file: only a pipe counts.
            const int fd = ::open(m_path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                struct stat opened {};
                if (::fstat(fd, &opened) == 0 && S_ISFIFO(opened.st_mode))
                    ++m_readers;
                ::close(fd);
            }
            m_wake.wait_for(lock, std::chrono::milliseconds(20), [this] { return m_stop; });
        }
    }

    const QByteArray m_path;
    std::atomic<int> m_readers{0};
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::thread m_thread;
};

} // namespace test
