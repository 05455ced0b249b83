#include "case_windows/sector_averages_window.h"

#include "window_kit/error_box.h"
#include "window_kit/plain_window.h"
#include "window_kit/window_operations.h"

#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>
#include <stdexcept>
#include <string>

SectorAveragesWindow *sector_averages_window = nullptr;

namespace {

// Where the averages come from, in words: the program has none of its own.
const char *const where_published =
    "Средние значения по отраслям ФНС России публикует ежегодно, не позднее 5 мая следующего года, на "
    "своем сайте nalog.gov.ru среди общедоступных критериев самостоятельной оценки рисков для "
    "налогоплательщиков (Концепция системы планирования выездных налоговых проверок, приказ ФНС "
    "России от 30.05.2007 № ММ-3-06/333@): налоговую нагрузку по видам экономической деятельности — в "
    "приложении 3 к приказу, среднемесячную заработную плату по видам экономической деятельности в "
    "субъектах Российской Федерации — в таблице среднеотраслевых показателей там же.\n\n"
    "Налоговая нагрузка ФНС — уплаченные налоги (с НДФЛ, без страховых взносов) к выручке без НДС; с "
    "ней сравнивается сопоставимая налоговая нагрузка отчета. Введите значения для вида "
    "деятельности фирмы и ее региона за нужный год; своих значений программа не содержит.";

// A path as the user knows it: the home folder as "~".
QString shown_path(const std::string &path)
{
    const QString full = QString::fromStdString(path);
    const QString home = QDir::homePath();
    if (home.size() > 1 && full.startsWith(home + u'/'))
        return QStringLiteral("~") + full.mid(home.size());
    return full;
}

} // namespace

SectorAveragesWindow::SectorAveragesWindow(QWidget *parent)
    : QDialog(parent)
    , watcher_(this, [this] { build(); })
{
    setObjectName(QStringLiteral("sector_averages_window"));
    kit::finish_plain_window(this, QStringLiteral("Среднеотраслевые показатели"));
}

SectorAveragesWindow::~SectorAveragesWindow() = default;

// The controls, built when the window is first polished.
void SectorAveragesWindow::build()
{
    if (built_)
        return;
    built_ = true;
    auto *explanation = new QLabel(QString::fromUtf8(where_published), this);
    explanation->setObjectName(QStringLiteral("WherePublishedLabel"));
    explanation->setWordWrap(true);
    explanation->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto *form = new QFormLayout;
    const auto row = [this, form](std::string_view caption, const QString &name) {
        auto *label =
            new QLabel(QStringLiteral("&") + QString::fromUtf8(caption.data(), caption.size()) + u':', this);
        QLineEdit *field = kit::captioned_field(label, name);
        form->addRow(label, field);
        return field;
    };
    year_ = row(cases::sector_year_caption, QStringLiteral("YearEdit"));
    burden_ = row(cases::sector_burden_caption, QStringLiteral("TaxBurdenEdit"));
    wage_ = row(cases::sector_wage_caption, QStringLiteral("MonthlyWageEdit"));
    year_->setPlaceholderText(QStringLiteral("ГГГГ"));
    form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    kit::set_field_width(year_, 6);
    kit::set_field_width(burden_, 10);
    kit::set_field_width(wage_, 14);

    // It names a folder of the environment's: shown as the characters it holds.
    kept_in_ = kit::text_label(this, QStringLiteral("KeptInLabel"));
    kept_in_->setWordWrap(true);

    const kit::OkCancelRow buttons = kit::ok_cancel_row(this);
    connect_handler(buttons.ok, &QPushButton::clicked, this, &SectorAveragesWindow::OkClick);
    connect_handler(buttons.cancel, &QPushButton::clicked, this, &SectorAveragesWindow::CancelClick);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(explanation);
    layout->addLayout(form);
    layout->addWidget(kept_in_);
    layout->addStretch();
    layout->addLayout(buttons.layout);
    // A fixed width: the wrapped text's height follows from it.
    explanation->setFixedWidth(explanation->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 90);
    kit::set_tab_order({year_, burden_, wage_, buttons.ok, buttons.cancel});
}

void SectorAveragesWindow::fill_fields()
{
    const cases::SectorReferences &shown = references();
    const std::pair<QLineEdit *, const std::string *> fields[] = {
        {year_, &shown.year}, {burden_, &shown.tax_burden}, {wage_, &shown.monthly_wage}};
    for (const auto &[field, text] : fields) {
        field->setText(QString::fromStdString(*text));
        field->setCursorPosition(0);
    }
    kept_in_->setText(QStringLiteral("Введенные значения хранятся в файле %1 и записываются в каждый "
                                     "сохраняемый расчет.")
                          .arg(QDir::toNativeSeparators(shown_path(cases::default_references_file()))));
}

QLineEdit *SectorAveragesWindow::field_of(cases::ReferenceField field) const
{
    switch (field) {
    case cases::ReferenceField::year:
        return year_;
    case cases::ReferenceField::tax_burden:
        return burden_;
    case cases::ReferenceField::monthly_wage:
        return wage_;
    }
    return year_;
}

const cases::SectorReferences &SectorAveragesWindow::references()
{
    if (!loaded_) {
        loaded_ = true;
        try {
            references_ = cases::read_references(cases::default_references_file());
        } catch (const std::exception &error) {
            show_error_box(QStringLiteral("Среднеотраслевые показатели не загружены: %1")
                               .arg(QString::fromUtf8(error.what())));
        }
    }
    return references_;
}

void SectorAveragesWindow::set_references(const cases::SectorReferences &references)
{
    references_ = references;
    loaded_ = true;
    if (built_ && isVisible())
        fill_fields();
}

void SectorAveragesWindow::open_step()
{
    ensurePolished();
    if (!isVisible()) {
        fill_fields();
        // As tall as the texts now shown need.
        adjustSize();
        year_->setFocus(Qt::OtherFocusReason);
    }
    kit::show(this);
}

// The references typed are checked, then kept for the next runs; only then
// are they the case's. A failure leaves the window open with what was typed.
void SectorAveragesWindow::OkClick()
{
    const cases::SectorReferences typed{
        year_->text().toStdString(), burden_->text().toStdString(), wage_->text().toStdString()};
    try {
        cases::check_references(typed);
    } catch (const cases::ReferencesError &refusal) {
        show_error_box(QString::fromUtf8(refusal.what()));
        QLineEdit *field = field_of(refusal.field());
        field->setFocus(Qt::OtherFocusReason);
        field->selectAll();
        return;
    }
    try {
        cases::write_references(cases::default_references_file(), typed);
    } catch (const std::exception &error) {
        throw std::runtime_error("Среднеотраслевые показатели не сохранены: " + std::string(error.what()));
    }
    references_ = typed;
    loaded_ = true;
    close();
}

void SectorAveragesWindow::CancelClick()
{
    close();
}
