#pragma once

#include "case_register/case_register.h"
#include "case_register/location.h"

#include <cstdint>
#include <memory>
#include <string>

namespace case_register {

// The register of cases a program's windows share: one connection, opened
// when it is first used (never at start-up) on the thread that made this
// object, at the address in force: KALVENTA_REGISTER when it is set and not
// empty, else the address the program's settings keep ("Журнал расчетов"
// in settings.csv), else the default file.
class ProgramRegister {
public:
    // `settings_file`: the program's settings file
    // (cases::default_settings_file()).
    explicit ProgramRegister(std::string settings_file);
    ~ProgramRegister();
    ProgramRegister(const ProgramRegister &) = delete;
    ProgramRegister &operator=(const ProgramRegister &) = delete;

    // Whether KALVENTA_REGISTER names the register, whatever the settings
    // keep.
    static bool set_by_environment();
    // The address the settings keep; empty for none. Throws
    // files::FileError for a settings file that cannot be read.
    std::string kept_address() const;
    // Keeps an address in the settings (empty: none, the default file),
    // once Location::of() takes it; the register open until then is closed,
    // and the next use opens the one then in force. Throws RegisterError
    // (address) for an address with a password or of an unknown kind,
    // files::FileError when the settings cannot be written.
    void keep_address(const std::string &address);

    // Where the register is, or would be opened. Throws RegisterError
    // (address), files::FileError as kept_address() does.
    Location location() const;
    // Whether there is a register to read, without opening or making one: a
    // PostgreSQL database, or an SQLite file that is there.
    bool exists() const;

    // The register, opened at its first use (made when it is not there);
    // an opening that fails is tried again at the next use. Throws
    // RegisterError, files::FileError.
    Register &get();
    bool is_open() const { return register_ != nullptr; }
    // Closes the connection; the next use opens it anew.
    void close();

    // A count of the stores made through the program's windows, so that a
    // window that shows the register knows when to read it again.
    std::uint64_t changes() const { return changes_; }
    void changed() { ++changes_; }

private:
    std::string settings_file_;
    std::unique_ptr<Register> register_;
    std::uint64_t changes_ = 0;
};

} // namespace case_register
