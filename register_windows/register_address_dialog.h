#pragma once

#include <QDialog>

class QLineEdit;

namespace case_register {
class ProgramRegister;
}

// "Журнал расчетов — подключение": the address of the register of cases
// that the program's settings keep — an SQLite file or a PostgreSQL
// database, empty for the default file. An address with a password is
// refused, as every address the register cannot use. While
// KALVENTA_REGISTER is set, the dialog says that it is in force instead.
class RegisterAddressDialog : public QDialog {
    Q_OBJECT

public:
    // Throws files::FileError when the settings cannot be read.
    RegisterAddressDialog(case_register::ProgramRegister *register_of_cases, QWidget *parent);

    QLineEdit *address_field() const { return address_; }

    // "ОК": keeps the address and closes (accepted); an address the register
    // refuses is said in the error box, and the dialog stays.
    void OkClick();
    void CancelClick();

private:
    case_register::ProgramRegister *register_;
    QLineEdit *address_ = nullptr;
};
