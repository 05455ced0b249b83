#include "files/byte_streams.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace files {

MemorySource::MemorySource(std::string name, std::string bytes, std::size_t chunk)
    : name_(std::move(name))
    , bytes_(std::move(bytes))
    , chunk_(std::max<std::size_t>(chunk, 1))
{
}

std::size_t MemorySource::read(char *buffer, std::size_t size)
{
    const std::size_t count = std::min({size, chunk_, bytes_.size() - offset_});
    if (count > 0)
        std::memcpy(buffer, bytes_.data() + offset_, count);
    offset_ += count;
    return count;
}

} // namespace files
