#pragma once

#include "files/file_ops.h"

#include <string>

namespace files {

// The password file: its first line is the stored password, in the text-line
// format. The program keeps it as a salted Argon2id hash line
// ("$argon2id$..."); a plain first line, as the file is shipped, is still
// accepted and is replaced by a hash at the next save.
inline constexpr const char *password_file_name = "persent.txt";

// Line 1 of the password file, whole, with no trimming: a hash line or a
// plain password. Throws IoError ("File not found" when there is no file).
std::string read_password();

// Whether typed is the password the stored line stands for: checked against a
// hash line, or compared exactly and case-sensitively with a plain line. A
// hash line whose cost settings (memory, passes, lanes) exceed the program's
// own is damaged and matches nothing, at no cost.
bool password_matches(const std::string &stored_line, const std::string &typed);

// True for a plain line, and for a hash made with outdated parameters.
bool password_needs_upgrade(const std::string &stored_line);

// A fresh salted hash line for typed (the UTF-8 bytes of the text).
std::string hash_password(const std::string &typed);

// Makes the password file hold the hash of typed as its only line, readable
// by its owner only (mode 0600). When the name is a symbolic link, the file
// it leads to is saved and the link stays. The new file is written beside
// the old one, synced and renamed over it, so any failure leaves the old
// file as it was. When the folder takes no new files, the old file is
// rewritten in place instead (written, cut to length, synced). A password
// file the user may not write is not written. The failure is thrown as
// IoError. The system calls go through ops.
void save_password(const std::string &typed, const FileOps &ops = FileOps());

} // namespace files
