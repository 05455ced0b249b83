#include "case_register/program_register.h"

#include "cases/program_settings.h"

#include <cstdlib>
#include <sys/stat.h>
#include <utility>

namespace case_register {

namespace {

std::string environment_address()
{
    const char *value = std::getenv(std::string(register_variable).c_str());
    return value != nullptr ? std::string(value) : std::string();
}

} // namespace

ProgramRegister::ProgramRegister(std::string settings_file)
    : settings_file_(std::move(settings_file))
{
}

ProgramRegister::~ProgramRegister() = default;

bool ProgramRegister::set_by_environment()
{
    return !environment_address().empty();
}

std::string ProgramRegister::kept_address() const
{
    const cases::ProgramSettings settings = cases::read_settings(settings_file_);
    const auto kept = settings.find(cases::register_setting);
    return kept != settings.end() ? kept->second : std::string();
}

void ProgramRegister::keep_address(const std::string &address)
{
    if (!address.empty())
        Location::of(address);
    cases::write_setting(settings_file_, cases::register_setting, address);
    close();
}

Location ProgramRegister::location() const
{
    if (set_by_environment())
        return Location::of(environment_address());
    const std::string kept = kept_address();
    return Location::chosen(kept.empty() ? std::optional<std::string>() : kept);
}

bool ProgramRegister::exists() const
{
    if (register_ != nullptr)
        return true;
    const Location where = location();
    if (where.kind != Location::Kind::sqlite)
        return true;
    struct stat status { };
    return ::stat(where.path.c_str(), &status) == 0;
}

Register &ProgramRegister::get()
{
    if (register_ == nullptr)
        register_ = std::make_unique<Register>(location());
    return *register_;
}

void ProgramRegister::close()
{
    register_.reset();
}

} // namespace case_register
