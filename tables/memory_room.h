#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tables {

// The memory a process may still take, as far as the system tells: the
// tightest of the memory the system has available (MemAvailable), the room
// left under the process's limits on its address space and its data
// (RLIMIT_AS, RLIMIT_DATA, against what it has taken) and under the memory
// limits of its control groups (cgroup v2 memory.max, v1
// memory.limit_in_bytes, against their use). Nothing when none of them can
// be read.
struct MemoryRoom {
    std::uint64_t bytes = 0;
    // Which bound it is, in Russian, for messages: "свободная память
    // системы", "ограничение адресного пространства процесса (RLIMIT_AS)", ...
    std::string bound;
};

std::optional<MemoryRoom> memory_room();

// A size in bytes as messages write it: "1,4 ГиБ", "350 МиБ", "12 КиБ",
// written the same whatever the locale.
std::string size_text(std::uint64_t bytes);

} // namespace tables
