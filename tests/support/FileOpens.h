#pragma once

#include <QString>

namespace test {

// Counts how often one file is opened or read, through the kernel's file events, so that a
// test can show that something never touched the file.
class FileOpens final
{
public:
    explicit FileOpens(const QString &path);
    ~FileOpens();
    FileOpens(const FileOpens &) = delete;
    FileOpens &operator=(const FileOpens &) = delete;

    [[nodiscard]] bool watching() const { return m_watch >= 0; }
    // The opens and reads of the file so far; the kernel has queued every one that finished.
    [[nodiscard]] int count();

private:
    int m_fd = -1;
    int m_watch = -1;
    int m_count = 0;
};

} // namespace test
