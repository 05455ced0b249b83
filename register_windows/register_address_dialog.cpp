#include "register_windows/register_address_dialog.h"

#include "case_register/location.h"
#include "case_register/program_register.h"
#include "window_kit/error_box.h"
#include "window_kit/plain_window.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdlib>
#include <stdexcept>
#include <string>

RegisterAddressDialog::RegisterAddressDialog(
    case_register::ProgramRegister *register_of_cases, QWidget *parent)
    : QDialog(parent)
    , register_(register_of_cases)
{
    setObjectName(QStringLiteral("RegisterAddressDialog"));
    kit::finish_plain_window(this, QStringLiteral("Журнал расчетов — подключение"));
    auto *caption = new QLabel(QStringLiteral("&Адрес журнала:"), this);
    address_ = kit::captioned_field(caption, QStringLiteral("AddressField"));
    address_->setText(QString::fromStdString(register_->kept_address()));
    address_->setPlaceholderText(QString::fromStdString(case_register::default_register_file()));
    address_->setMinimumWidth(address_->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 60);

    auto *note = new QLabel(
        QStringLiteral("Файл SQLite (путь к нему) или база PostgreSQL отдела: "
                       "postgresql://[пользователь@][сервер][:порт]/база. Пусто — файл по умолчанию %1. "
                       "Пароль в адресе не принимается: PostgreSQL узнает пользователя по сокету Unix, "
                       "файлу ~/.pgpass или сертификату.")
            .arg(QString::fromStdString(case_register::default_register_file())),
        this);
    note->setObjectName(QStringLiteral("AddressNote"));
    note->setTextFormat(Qt::PlainText);
    note->setWordWrap(true);
    auto *environment = new QLabel(this);
    environment->setObjectName(QStringLiteral("EnvironmentNote"));
    environment->setTextFormat(Qt::PlainText);
    environment->setWordWrap(true);
    if (case_register::ProgramRegister::set_by_environment())
        environment->setText(QStringLiteral("Сейчас действует адрес из переменной окружения %1: %2 — "
                                            "адрес из настроек будет использован без нее.")
                                 .arg(QString::fromUtf8(case_register::register_variable.data(),
                                          static_cast<qsizetype>(case_register::register_variable.size())),
                                     QString::fromLocal8Bit(std::getenv(
                                         std::string(case_register::register_variable).c_str()))));
    else
        environment->hide();

    const kit::OkCancelRow buttons = kit::ok_cancel_row(this);
    connect_handler(buttons.ok, &QPushButton::clicked, this, &RegisterAddressDialog::OkClick);
    connect_handler(buttons.cancel, &QPushButton::clicked, this, &RegisterAddressDialog::CancelClick);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(caption);
    layout->addWidget(address_);
    layout->addWidget(note);
    layout->addWidget(environment);
    layout->addStretch();
    layout->addLayout(buttons.layout);
    kit::set_tab_order({address_, buttons.ok, buttons.cancel});
    address_->setFocus(Qt::OtherFocusReason);
}

void RegisterAddressDialog::OkClick()
{
    try {
        register_->keep_address(address_->text().trimmed().toStdString());
    } catch (const std::exception &error) {
        address_->setFocus(Qt::OtherFocusReason);
        throw std::runtime_error("Адрес журнала не сохранен: " + std::string(error.what()));
    }
    accept();
}

void RegisterAddressDialog::CancelClick()
{
    reject();
}
