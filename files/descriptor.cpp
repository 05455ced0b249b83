#include "files/descriptor.h"

#include <unistd.h>

#include <utility>

namespace files {

Descriptor::~Descriptor()
{
    reset();
}

Descriptor::Descriptor(Descriptor &&other) noexcept
    : fd_(std::exchange(other.fd_, -1))
{
}

Descriptor &Descriptor::operator=(Descriptor &&other) noexcept
{
    if (this != &other)
        reset(std::exchange(other.fd_, -1));
    return *this;
}

int Descriptor::release() noexcept
{
    return std::exchange(fd_, -1);
}

void Descriptor::reset(int fd) noexcept
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = fd;
}

int Descriptor::close() noexcept
{
    return ::close(release());
}

} // namespace files
