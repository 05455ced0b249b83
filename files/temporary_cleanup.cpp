#include "files/temporary_cleanup.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <climits>
#include <cstring>

namespace files {

namespace {

constexpr int ending_signals[] = {
    SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF};

// One temporary file: its folder's descriptor and its name there. A slot is
// free, taken (being filled) or known (the handler removes its file).
struct Slot {
    enum State : int { free, taken, known };
    std::atomic<int> state{free};
    int folder = -1;
    char name[NAME_MAX + 1] = {};
};

static_assert(std::atomic<int>::is_always_lock_free);

// Enough for every file a program has in the making at once.
std::array<Slot, 32> slots;

// Only calls that are safe in a signal handler.
void remove_known_temporaries() noexcept
{
    for (Slot &slot : slots)
        if (slot.state.load() == Slot::known)
            ::unlinkat(slot.folder, slot.name, 0);
}

extern "C" void remove_temporaries_and_end(int signal_number)
{
    remove_known_temporaries();
    struct sigaction action { };
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal_number, &action, nullptr);
    // Delivered with its default action once the handler returns.
    ::raise(signal_number);
}

sigset_t ending_signal_set()
{
    sigset_t set;
    sigemptyset(&set);
    for (const int signal_number : ending_signals)
        sigaddset(&set, signal_number);
    return set;
}

} // namespace

TemporaryCleanup::TemporaryCleanup()
{
    struct sigaction cleanup { };
    cleanup.sa_handler = remove_temporaries_and_end;
    cleanup.sa_mask = ending_signal_set();
    for (const int signal_number : ending_signals) {
        struct sigaction previous { };
        if (::sigaction(signal_number, nullptr, &previous) == 0 && !(previous.sa_flags & SA_SIGINFO)
            && previous.sa_handler == SIG_DFL && ::sigaction(signal_number, &cleanup, nullptr) == 0)
            replaced_.emplace_back(signal_number, previous);
    }
    struct sigaction ignored { };
    ignored.sa_handler = SIG_IGN;
    sigemptyset(&ignored.sa_mask);
    struct sigaction previous { };
    if (::sigaction(SIGXFSZ, nullptr, &previous) == 0 && !(previous.sa_flags & SA_SIGINFO)
        && previous.sa_handler == SIG_DFL && ::sigaction(SIGXFSZ, &ignored, nullptr) == 0)
        replaced_.emplace_back(SIGXFSZ, previous);
}

TemporaryCleanup::~TemporaryCleanup()
{
    for (const auto &[signal_number, action] : replaced_)
        ::sigaction(signal_number, &action, nullptr);
}

namespace temporaries {

SignalsHeld::SignalsHeld() noexcept
{
    const sigset_t set = ending_signal_set();
    ::pthread_sigmask(SIG_BLOCK, &set, &previous_);
}

SignalsHeld::~SignalsHeld()
{
    ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

int remember(int folder, const char *name) noexcept
{
    const std::size_t length = std::strlen(name);
    if (length > NAME_MAX)
        return -1;
    for (std::size_t i = 0; i < slots.size(); ++i) {
        int expected = Slot::free;
        if (!slots[i].state.compare_exchange_strong(expected, Slot::taken))
            continue;
        slots[i].folder = folder;
        std::memcpy(slots[i].name, name, length + 1);
        slots[i].state.store(Slot::known);
        return static_cast<int>(i);
    }
    return -1;
}

void forget(int slot) noexcept
{
    if (slot >= 0 && static_cast<std::size_t>(slot) < slots.size())
        slots[static_cast<std::size_t>(slot)].state.store(Slot::free);
}

void remove_known() noexcept
{
    remove_known_temporaries();
}

} // namespace temporaries

} // namespace files
