#include "tables/memory_room.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <string_view>
#include <sys/resource.h>
#include <vector>

namespace tables {

namespace {

// A line "Name:   123 kB" of a /proc status file, in bytes.
std::optional<std::uint64_t> kilobytes_line(const char *file, std::string_view name)
{
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, name.size(), name) != 0 || line.size() <= name.size() || line[name.size()] != ':')
            continue;
        std::istringstream fields(line.substr(name.size() + 1));
        std::uint64_t kilobytes = 0;
        if (fields >> kilobytes)
            return kilobytes * 1024;
        return std::nullopt;
    }
    return std::nullopt;
}

// A file holding one number (a control group's limit or use); nothing for
// "max" or a file that cannot be read.
std::optional<std::uint64_t> number_file(const std::string &file)
{
    std::ifstream in(file);
    std::uint64_t value = 0;
    if (in >> value)
        return value;
    return std::nullopt;
}

void take_tighter(std::optional<MemoryRoom> &room, std::uint64_t bytes, const std::string &bound)
{
    if (!room || bytes < room->bytes)
        room = MemoryRoom{bytes, bound};
}

void limit_room(
    std::optional<MemoryRoom> &room, int resource, const char *taken_line, const std::string &bound)
{
    rlimit limit{};
    if (::getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return;
    const std::optional<std::uint64_t> taken = kilobytes_line("/proc/self/status", taken_line);
    const std::uint64_t used = taken.value_or(0);
    take_tighter(room, limit.rlim_cur > used ? limit.rlim_cur - used : 0, bound);
}

// The room under the memory limits of the control group the process is in
// and of each group above it.
void control_group_room(std::optional<MemoryRoom> &room)
{
    std::ifstream groups("/proc/self/cgroup");
    std::string line;
    while (std::getline(groups, line)) {
        // "0::/path" (v2) or "4:memory:/path" (v1).
        const std::size_t first = line.find(':');
        const std::size_t second = line.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos)
            continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        std::string path = line.substr(second + 1);
        struct Files {
            std::string root;
            const char *limit;
            const char *usage;
        };
        std::vector<Files> tried;
        if (controllers.empty()) {
            tried = {{"/sys/fs/cgroup", "memory.max", "memory.current"},
                {"/sys/fs/cgroup/unified", "memory.max", "memory.current"}};
        } else if (("," + controllers + ",").find(",memory,") != std::string::npos) {
            tried = {{"/sys/fs/cgroup/memory", "memory.limit_in_bytes", "memory.usage_in_bytes"}};
        }
        for (const Files &files : tried) {
            for (std::string group = path;;) {
                const std::string folder = files.root + (group == "/" ? "" : group) + "/";
                const std::optional<std::uint64_t> limit = number_file(folder + files.limit);
                const std::optional<std::uint64_t> usage = number_file(folder + files.usage);
                if (limit && *limit < (std::uint64_t(1) << 60))
                    take_tighter(room, usage && *usage < *limit ? *limit - *usage : 0,
                        "ограничение памяти группы процессов (" + folder + files.limit + ")");
                if (group.empty() || group == "/")
                    break;
                group = group.substr(0, group.rfind('/'));
                if (group.empty())
                    group = "/";
            }
        }
    }
}

} // namespace

std::optional<MemoryRoom> memory_room()
{
    std::optional<MemoryRoom> room;
    if (const std::optional<std::uint64_t> available = kilobytes_line("/proc/meminfo", "MemAvailable"))
        take_tighter(room, *available, "свободная память системы");
    limit_room(room, RLIMIT_AS, "VmSize", "ограничение адресного пространства процесса (RLIMIT_AS)");
    limit_room(room, RLIMIT_DATA, "VmData", "ограничение данных процесса (RLIMIT_DATA)");
    control_group_room(room);
    return room;
}

std::string size_text(std::uint64_t bytes)
{
    static constexpr const char *units[] = {"байт", "КиБ", "МиБ", "ГиБ", "ТиБ"};
    std::size_t unit = 0;
    // Tenths of the unit (beyond an exbibyte, no size is told exactly).
    std::uint64_t tenths = std::min<std::uint64_t>(bytes, std::uint64_t(1) << 60) * 10;
    while (unit + 1 < std::size(units) && tenths >= 1024 * 10) {
        tenths = (tenths + 512) / 1024;
        ++unit;
    }
    std::string text = std::to_string(tenths / 10);
    if (unit > 0 && tenths < 100 && tenths % 10 != 0)
        text += "," + std::to_string(tenths % 10);
    return text + " " + units[unit];
}

} // namespace tables
