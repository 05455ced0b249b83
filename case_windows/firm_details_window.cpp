#include "case_windows/firm_details_window.h"

#include "tables/sector_references.h"
#include "window_kit/error_box.h"
#include "window_kit/plain_window.h"
#include "window_kit/window_operations.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

kit::WindowOnDemand<FirmDetailsWindow> firm_details_window;

FirmDetailsWindow::FirmDetailsWindow(QWidget *parent)
    : QDialog(parent)
    , watcher_(this, [this] { build(); })
{
    setObjectName(QStringLiteral("firm_details_window"));
    kit::finish_plain_window(this, QStringLiteral("Реквизиты фирмы"));
}

FirmDetailsWindow::~FirmDetailsWindow() = default;

// The controls, built when the window is first polished.
void FirmDetailsWindow::build()
{
    if (built_)
        return;
    built_ = true;
    auto *form = new QFormLayout;
    const auto row = [this, form](const QString &caption, const QString &name) {
        auto *label = new QLabel(caption, this);
        QLineEdit *field = kit::captioned_field(label, name);
        form->addRow(label, field);
        return field;
    };
    name_ = row(QStringLiteral("&Наименование:"), QStringLiteral("NameEdit"));
    inn_ = row(QStringLiteral("&ИНН:"), QStringLiteral("InnEdit"));
    kpp_ = row(QStringLiteral("&КПП:"), QStringLiteral("KppEdit"));
    period_ = row(QStringLiteral("П&ериод (месяц):"), QStringLiteral("PeriodEdit"));
    period_->setPlaceholderText(QStringLiteral("ММ.ГГГГ"));
    inspector_ = row(QStringLiteral("Ин&спектор:"), QStringLiteral("InspectorEdit"));
    okved_ = row(QStringLiteral("Код &ОКВЭД:"), QStringLiteral("OkvedEdit"));
    okved_->setPlaceholderText(QString::fromUtf8(tables::default_okved.data()));
    region_ = row(QStringLiteral("&Регион:"), QStringLiteral("RegionEdit"));
    // The region, when none is typed, is the ИНН's: the field shows it.
    connect(inn_, &QLineEdit::textChanged, this, [this](const QString &inn) {
        region_->setPlaceholderText(QString::fromStdString(tables::region_of_inn(inn.toStdString())));
    });
    form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    name_->setMinimumWidth(name_->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 50);
    inspector_->setMinimumWidth(inspector_->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 30);
    kit::set_field_width(inn_, 14);
    kit::set_field_width(kpp_, 11);
    kit::set_field_width(period_, 9);
    kit::set_field_width(okved_, 9);
    kit::set_field_width(region_, 3);

    auto *note = new QLabel(
        QStringLiteral("ИНН: 10 цифр у организации, 12 у индивидуального предпринимателя. "
                       "КПП (9 символов) есть только у организации и может быть не указан. "
                       "Расчет месячный: период — месяц, к которому относятся данные. "
                       "Код ОКВЭД и регион выбирают строку среднеотраслевых показателей: без них — "
                       "46 (оптовая торговля) и регион по первым двум цифрам ИНН."),
        this);
    note->setWordWrap(true);

    const kit::OkCancelRow buttons = kit::ok_cancel_row(this);
    connect_handler(buttons.ok, &QPushButton::clicked, this, &FirmDetailsWindow::OkClick);
    connect_handler(buttons.cancel, &QPushButton::clicked, this, &FirmDetailsWindow::CancelClick);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(note);
    layout->addStretch();
    layout->addLayout(buttons.layout);
    kit::set_tab_order({name_, inn_, kpp_, period_, inspector_, okved_, region_, buttons.ok, buttons.cancel});
    fill_fields();
    adjustSize();
}

void FirmDetailsWindow::fill_fields()
{
    if (!built_)
        return;
    const std::pair<QLineEdit *, const std::string *> fields[] = {{name_, &details_.name},
        {inn_, &details_.inn}, {kpp_, &details_.kpp}, {period_, &details_.period},
        {inspector_, &details_.inspector}, {okved_, &details_.okved}, {region_, &details_.region}};
    for (const auto &[field, text] : fields) {
        field->setText(QString::fromStdString(*text));
        field->setCursorPosition(0);
    }
}

cases::FirmDetails FirmDetailsWindow::typed() const
{
    return {name_->text().toStdString(), inn_->text().toStdString(), kpp_->text().toStdString(),
        period_->text().toStdString(), inspector_->text().toStdString(),
        okved_->text().trimmed().toStdString(), region_->text().trimmed().toStdString()};
}

QLineEdit *FirmDetailsWindow::field_of(cases::DetailField field) const
{
    switch (field) {
    case cases::DetailField::name:
        return name_;
    case cases::DetailField::inn:
        return inn_;
    case cases::DetailField::kpp:
        return kpp_;
    case cases::DetailField::period:
        return period_;
    case cases::DetailField::inspector:
        return inspector_;
    case cases::DetailField::okved:
        return okved_;
    case cases::DetailField::region:
        return region_;
    }
    return name_;
}

void FirmDetailsWindow::set_details(const cases::FirmDetails &details)
{
    details_ = details;
    fill_fields();
}

void FirmDetailsWindow::open_step()
{
    ensurePolished();
    if (!isVisible()) {
        fill_fields();
        name_->setFocus(Qt::OtherFocusReason);
    }
    kit::show(this);
}

// The details typed are checked; one that fails is named in the error box,
// and the user is taken back to it.
void FirmDetailsWindow::OkClick()
{
    const cases::FirmDetails details = typed();
    try {
        cases::check_details(details);
    } catch (const cases::DetailsError &refusal) {
        show_error_box(QString::fromUtf8(refusal.what()));
        QLineEdit *field = field_of(refusal.field());
        field->setFocus(Qt::OtherFocusReason);
        field->selectAll();
        return;
    }
    details_ = details;
    close();
}

void FirmDetailsWindow::CancelClick()
{
    close();
}
