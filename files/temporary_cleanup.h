#pragma once

#include <csignal>
#include <utility>
#include <vector>

namespace files {

// The temporary files of replacements not yet committed (atomic_file.h),
// known to a signal handler so that a signal that ends the program does not
// leave them behind.
//
// While a TemporaryCleanup lives, each signal that would end the program
// (SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2,
// SIGXCPU, SIGVTALRM, SIGPROF) and had its default action when it was made
// first removes those files, then ends the program as it would have. A
// signal that was ignored stays ignored (under nohup, in a background job).
// SIGXFSZ, if it had its default action, is ignored, so that a write beyond
// the file size limit fails with EFBIG as an error of its own instead of
// ending the program. SIGKILL cannot be caught: after it a temporary file
// (a hidden ".NAME.XXXXXXXX.tmp" beside the file) may stay.
//
// A program makes one at its start, before any replacement; it restores the
// actions when it goes (before a program runs another, say).
class TemporaryCleanup {
public:
    TemporaryCleanup();
    ~TemporaryCleanup();
    TemporaryCleanup(const TemporaryCleanup &) = delete;
    TemporaryCleanup &operator=(const TemporaryCleanup &) = delete;

private:
    std::vector<std::pair<int, struct sigaction>> replaced_;
};

// For the replacements themselves.
namespace temporaries {

// Keeps the signals that end the program with the cleanup from arriving
// while it lives, so that a temporary file is never made or renamed unknown
// to the handler.
class SignalsHeld {
public:
    SignalsHeld() noexcept;
    ~SignalsHeld();
    SignalsHeld(const SignalsHeld &) = delete;
    SignalsHeld &operator=(const SignalsHeld &) = delete;

private:
    sigset_t previous_;
};

// Makes the file `name` in the open folder known to the handler: a slot
// number to forget it by, or -1 when every slot is taken or the name is too
// long (the file is then removed only by its owner).
int remember(int folder, const char *name) noexcept;
void forget(int slot) noexcept;

// Removes every temporary file known now: for a program that ends at once,
// while a thread of its own may still be writing one (signal-safe).
void remove_known() noexcept;

} // namespace temporaries

} // namespace files
