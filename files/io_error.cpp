#include "files/io_error.h"

#include "files/file_failure.h"

#include <cerrno>

namespace files {

namespace {

bool has_message_of_its_own(int code)
{
    switch (code) {
    case IoError::file_not_found:
    case IoError::invalid_filename:
    case IoError::too_many_open_files:
    case IoError::access_denied:
    case IoError::read_beyond_end:
    case IoError::disk_full:
    case IoError::invalid_numeric_input:
        return true;
    default:
        return false;
    }
}

// Offset for errno values that would otherwise read as one of the named codes
// (EIO is 5, which must not show up as "File access denied").
constexpr int colliding_errno_offset = 1000;

} // namespace

IoError::IoError(int code)
    : std::runtime_error(io_error_message(code))
    , code_(code)
{
}

std::string io_error_message(int code)
{
    switch (code) {
    case IoError::file_not_found:
        return "File not found";
    case IoError::invalid_filename:
        return "Invalid filename";
    case IoError::too_many_open_files:
        return "Too many open files";
    case IoError::access_denied:
        return "File access denied";
    case IoError::read_beyond_end:
        return "Read beyond end of file";
    case IoError::disk_full:
        return "Disk full";
    case IoError::invalid_numeric_input:
        return "Invalid numeric input";
    default:
        return "I/O error " + std::to_string(code);
    }
}

int io_error_code(int errno_value, IoCall call)
{
    switch (errno_value) {
    case ENOENT:
        return IoError::file_not_found;
    case ENOTDIR:
    case ENAMETOOLONG:
        return IoError::invalid_filename;
    case EMFILE:
    case ENFILE:
        return IoError::too_many_open_files;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
        return IoError::access_denied;
    case ENOSPC:
    case EDQUOT:
        return IoError::disk_full;
    case EINVAL:
    case EILSEQ:
        if (call == IoCall::on_name)
            return IoError::invalid_filename;
        break;
    default:
        break;
    }
    if (has_message_of_its_own(errno_value))
        return colliding_errno_offset + errno_value;
    return errno_value;
}

void throw_io_error(int errno_value, IoCall call)
{
    throw IoError(io_error_code(errno_value, call));
}

IoError io_error_of(const FileFailure &failure)
{
    switch (failure.step()) {
    case FileStep::open:
    case FileStep::create:
    case FileStep::make_folder:
    case FileStep::rename:
    case FileStep::follow_link:
    case FileStep::foreign_file:
        return IoError(io_error_code(failure.error(), IoCall::on_name));
    case FileStep::read:
    case FileStep::write:
    case FileStep::sync:
    case FileStep::close:
    case FileStep::truncate:
        break;
    }
    return IoError(io_error_code(failure.error(), IoCall::on_file));
}

} // namespace files
