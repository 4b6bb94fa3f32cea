/*
 * Puts one file in the place of an empty reservation, by rename or by copy. Both operations first
 * check that the source exists and that the target is absent or empty, and otherwise stop before
 * touching either. Failures come back as false, with the system's message if the caller passed a
 * string for it.
 */
#include "platform/FileMoves.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

void say(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

fs::path native(const QString &path)
{
    return fs::path(path.toStdString());
}

// Nothing there, or an empty file: a name reserved for the file coming.
bool reservable(const fs::path &to)
{
    std::error_code code;
    // This looks at a link itself, not at what it points to: a symbolic link at the target, even a
    // dangling one, is no regular file and so is refused.
    const fs::file_status status = fs::symlink_status(to, code);
    if (!fs::exists(status))
        return true;
    return fs::is_regular_file(status) && fs::file_size(to, code) == 0 && !code;
}

bool checked(const fs::path &from, const fs::path &to, QString *error)
{
    std::error_code code;
    if (!fs::exists(fs::symlink_status(from, code))) {
        say(error, QString::fromStdString(std::make_error_code(std::errc::no_such_file_or_directory).message()));
        return false;
    }
    if (!reservable(to)) {
        say(error, QString::fromStdString(std::make_error_code(std::errc::file_exists).message()));
        return false;
    }
    return true;
}

} // namespace

bool FileMoves::moveOnto(const QString &from, const QString &to, QString *error)
{
    const fs::path source = native(from);
    const fs::path target = native(to);
    if (!checked(source, target, error))
        return false;
    std::error_code code;
    // A rename replaces the reservation in one step.
    fs::rename(source, target, code);
    // A rename can't cross file systems; only that error leads to the copy.
    if (code == std::errc::cross_device_link) {
        code.clear();
        fs::copy_file(source, target, fs::copy_options::overwrite_existing, code);
        if (!code) {
            fs::remove(source, code);
            if (code) {
                // Two files would be one too many: the original stays, the copy goes.
                std::error_code ignored;
                // Cut back to zero bytes, the target is a reservation again; the separate error
                // code keeps the removal's reason for the report below.
                fs::resize_file(target, 0, ignored);
            }
        }
    }
    if (code) {
        say(error, QString::fromStdString(code.message()));
        return false;
    }
    return true;
}

bool FileMoves::copyOnto(const QString &from, const QString &to, QString *error)
{
    const fs::path source = native(from);
    const fs::path target = native(to);
    if (!checked(source, target, error))
        return false;
    std::error_code code;
    // The reservation is itself an existing file, so without overwrite_existing the copy onto it
    // would fail.
    fs::copy_file(source, target, fs::copy_options::overwrite_existing, code);
    if (code) {
        say(error, QString::fromStdString(code.message()));
        return false;
    }
    return true;
}
