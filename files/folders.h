#pragma once

#include <string>
#include <sys/types.h>

namespace files {

// The folder of a path: what comes before its last "/" ("a/b" → "a"), "/" for
// a name in the root ("/x" → "/"), "." for a name without a folder ("x").
std::string folder_of(const std::string &path);

// Creates the folder and each folder above it that is missing, with exactly
// `mode` (the creation mask aside); folders that are there stay as they
// are. Throws FileFailure (FileStep::make_folder) naming the folder that
// could not be made, or a file that stands where a folder should.
void make_folders(const std::string &folder, mode_t mode = 0700);

} // namespace files
