#include "files/file_failure.h"

#include <cstring>
#include <utility>

namespace files {

namespace {

const char *step_name(FileStep step)
{
    switch (step) {
    case FileStep::open:
        return "open";
    case FileStep::create:
        return "create in";
    case FileStep::make_folder:
        return "make the folder";
    case FileStep::read:
        return "read";
    case FileStep::write:
        return "write";
    case FileStep::sync:
        return "sync";
    case FileStep::close:
        return "close";
    case FileStep::truncate:
        return "truncate";
    case FileStep::rename:
        return "rename onto";
    case FileStep::follow_link:
        return "follow a link to";
    case FileStep::foreign_file:
        return "replace another user's";
    }
    return "use";
}

std::string technical_text(FileStep step, int error, const std::string &path)
{
    const char *name = ::strerrorname_np(error);
    return std::string("cannot ") + step_name(step) + " " + path + ": "
        + (name != nullptr ? name : "errno " + std::to_string(error));
}

} // namespace

FileFailure::FileFailure(FileStep step, int error, std::string path)
    : std::runtime_error(technical_text(step, error, path))
    , step_(step)
    , error_(error)
    , path_(std::move(path))
{
}

} // namespace files
