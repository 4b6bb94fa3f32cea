#pragma once

#include <QString>

#include <exception>
#include <string>

// A file that couldn't be written, copied, moved or read; its description is the system's
// own text for the failure.
class FileError final : public std::exception
{
public:
    explicit FileError(const QString &description)
        : m_description(description)
        , m_what(description.toStdString())
    {
    }

    [[nodiscard]] const QString &description() const { return m_description; }
    const char *what() const noexcept override { return m_what.c_str(); }

private:
    QString m_description;
    std::string m_what;
};
