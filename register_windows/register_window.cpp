#include "register_windows/register_window.h"

#include "case_register/program_register.h"
#include "case_register/register_tables.h"
#include "case_windows/current_case.h"
#include "cases/firm_details.h"
#include "register_windows/register_address_dialog.h"
#include "register_windows/register_charts.h"
#include "window_kit/error_box.h"
#include "window_kit/file_dialogs.h"
#include "window_kit/plain_window.h"
#include "window_kit/window_operations.h"

#include <QApplication>
#include <QChartView>
#include <QClipboard>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <set>
#include <stdexcept>

kit::WindowOnDemand<RegisterWindow> register_window;

namespace {

std::string file_system_path(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

QString text_of(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QTableView *table_view(const QString &name, const QString &accessible, QWidget *parent)
{
    auto *view = new QTableView(parent);
    view->setObjectName(name);
    view->setAccessibleName(accessible);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setAlternatingRowColors(true);
    view->setWordWrap(false);
    view->setTabKeyNavigation(false);
    kit::set_paper(view);
    return view;
}

} // namespace

RegisterWindow::RegisterWindow(QWidget *parent)
    : QWidget(parent)
    , firm_model_(new FirmListModel(this))
    , periods_model_(new PeriodsModel(this))
    , watcher_(this, [this] { build(); })
{
    setObjectName(QStringLiteral("register_window"));
    kit::finish_plain_window(this, QStringLiteral("Журнал расчетов"));
}

RegisterWindow::~RegisterWindow() = default;

void RegisterWindow::set_current_case(CurrentCase *current_case)
{
    current_case_ = current_case;
}

void RegisterWindow::set_register(case_register::ProgramRegister *register_of_cases)
{
    register_ = register_of_cases;
}

// The controls, built when the window is first polished.
void RegisterWindow::build()
{
    if (firm_view_ != nullptr)
        return;
    build_views();
    lay_out();
    kit::resize_within_screen(this, QSize(900, 680));
}

void RegisterWindow::build_views()
{
    search_caption_ = new QLabel(QStringLiteral("&ИНН или наименование:"), this);
    search_field_ = kit::captioned_field(search_caption_, QStringLiteral("SearchField"));
    search_field_->setMinimumWidth(search_field_->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 40);
    search_button_ = kit::glyph_button(QStringLiteral("&Найти"), QStringLiteral("enter"), this);
    search_button_->setObjectName(QStringLiteral("SearchButton"));
    address_label_ = new QLabel(this);
    address_label_->setObjectName(QStringLiteral("RegisterLabel"));
    address_label_->setTextFormat(Qt::PlainText);
    address_label_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    found_label_ = new QLabel(this);
    found_label_->setObjectName(QStringLiteral("FoundLabel"));
    found_label_->setTextFormat(Qt::PlainText);
    found_label_->setText(QStringLiteral("Введите ИНН (или его первые цифры) или часть наименования фирмы"));

    firm_view_ = table_view(QStringLiteral("FirmList"), QStringLiteral("Фирмы"), this);
    firm_view_->setModel(firm_model_);
    firm_view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    firm_view_->setSelectionMode(QAbstractItemView::SingleSelection);
    firm_view_->verticalHeader()->hide();
    firm_view_->horizontalHeader()->setStretchLastSection(true);
    firm_label_ = new QLabel(this);
    firm_label_->setObjectName(QStringLiteral("FirmLabel"));
    firm_label_->setTextFormat(Qt::PlainText);
    firm_label_->setWordWrap(true);

    periods_view_ = table_view(QStringLiteral("PeriodsTable"), QStringLiteral("Периоды фирмы"), this);
    periods_view_->setModel(periods_model_);
    periods_view_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    periods_view_->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);

    auto *criteria_page = new QWidget(this);
    criteria_view_ = new QTableWidget(0, 3, criteria_page);
    criteria_view_->setObjectName(QStringLiteral("CriteriaTable"));
    criteria_view_->setAccessibleName(QStringLiteral("Критерии за несколько периодов"));
    criteria_view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    criteria_view_->setWordWrap(true);
    criteria_view_->setTabKeyNavigation(false);
    criteria_view_->verticalHeader()->hide();
    criteria_view_->horizontalHeader()->setStretchLastSection(true);
    kit::set_paper(criteria_view_);
    months_label_ = new QLabel(criteria_page);
    months_label_->setObjectName(QStringLiteral("MonthsLabel"));
    months_label_->setTextFormat(Qt::PlainText);
    months_label_->setWordWrap(true);
    months_label_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *criteria_layout = new QVBoxLayout(criteria_page);
    criteria_layout->addWidget(criteria_view_, 1);
    criteria_layout->addWidget(months_label_);

    auto *charts_page = new QWidget(this);
    burden_chart_ = period_chart_view(
        QStringLiteral("BurdenChart"), QStringLiteral("Налоговая нагрузка по периодам, %"), charts_page);
    wage_chart_ = period_chart_view(
        QStringLiteral("WageChart"), QStringLiteral("Средняя зарплата по периодам, руб."), charts_page);
    auto *charts_layout = new QVBoxLayout(charts_page);
    charts_layout->addWidget(burden_chart_, 1);
    charts_layout->addWidget(wage_chart_, 1);

    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("RegisterTabs"));
    tabs_->setAccessibleName(QStringLiteral("Фирма"));
    tabs_->addTab(periods_view_, QStringLiteral("П&ериоды"));
    tabs_->addTab(criteria_page, QStringLiteral("&Критерии за несколько периодов"));
    tabs_->addTab(charts_page, QStringLiteral("&Графики"));

    open_ = kit::glyph_button(QStringLiteral("&Открыть расчет"), QStringLiteral("ok"), this);
    open_->setObjectName(QStringLiteral("OpenPeriodButton"));
    export_ = kit::glyph_button(QStringLiteral("&Экспорт…"), QStringLiteral("save"), this);
    export_->setObjectName(QStringLiteral("ExportButton"));
    address_ = kit::glyph_button(QStringLiteral("&Подключение…"), QStringLiteral("all"), this);
    address_->setObjectName(QStringLiteral("AddressButton"));
    close_ = kit::glyph_button(QStringLiteral("&Закрыть"), QStringLiteral("close"), this);
    close_->setObjectName(QStringLiteral("CloseButton"));
    open_->setEnabled(false);
    export_->setEnabled(false);

    connect_handler(search_button_, &QPushButton::clicked, this, &RegisterWindow::SearchClick);
    connect_handler(search_field_, &QLineEdit::returnPressed, this, &RegisterWindow::SearchClick);
    connect_handler(open_, &QPushButton::clicked, this, &RegisterWindow::OpenPeriodClick);
    connect_handler(export_, &QPushButton::clicked, this, &RegisterWindow::ExportClick);
    connect_handler(address_, &QPushButton::clicked, this, &RegisterWindow::AddressClick);
    connect_handler(close_, &QPushButton::clicked, this, &RegisterWindow::CloseClick);
    connect(firm_view_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
        [this](const QModelIndex &current) { guarded([this, &current] { show_firm(current.row()); }); });
    // Enter or a double click on a period opens it.
    connect(periods_view_, &QAbstractItemView::doubleClicked, this,
        [this](const QModelIndex &index) { guarded([this, &index] { open_period(index.column()); }); });
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto *enter = new QShortcut(QKeySequence(key), periods_view_);
        enter->setContext(Qt::WidgetShortcut);
        connect_handler(enter, &QShortcut::activated, this, &RegisterWindow::OpenPeriodClick);
    }
    // Ctrl+C copies the cells chosen (all, when none is), with their
    // headers, as a spreadsheet takes them.
    for (QTableView *view : {firm_view_, periods_view_, static_cast<QTableView *>(criteria_view_)}) {
        auto *copy = new QShortcut(QKeySequence::Copy, view);
        copy->setContext(Qt::WidgetShortcut);
        connect(copy, &QShortcut::activated, this, [this, view] { copy_selection(view); });
    }
}

void RegisterWindow::lay_out()
{
    auto *search_row = new QHBoxLayout;
    search_row->addWidget(search_caption_);
    search_row->addWidget(search_field_, 1);
    search_row->addWidget(search_button_);
    auto *register_row = new QHBoxLayout;
    register_row->addWidget(address_label_, 1);
    register_row->addWidget(address_);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(open_);
    buttons->addWidget(export_);
    buttons->addStretch();
    buttons->addWidget(close_);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(search_row);
    layout->addLayout(register_row);
    layout->addWidget(found_label_);
    layout->addWidget(firm_view_, 2);
    layout->addWidget(firm_label_);
    layout->addWidget(tabs_, 5);
    layout->addLayout(buttons);
    kit::set_tab_order({search_field_, search_button_, firm_view_, tabs_, periods_view_, criteria_view_,
        open_, export_, address_, close_});
}

void RegisterWindow::show_address()
{
    QString text;
    try {
        const case_register::Location location = register_->location();
        text = QStringLiteral("Журнал: ") + QString::fromStdString(location.address);
        if (case_register::ProgramRegister::set_by_environment())
            text += QStringLiteral(" (из переменной окружения %1)")
                        .arg(text_of(case_register::register_variable));
    } catch (const std::exception &error) {
        text = QStringLiteral("Журнал: адрес не принят: ") + QString::fromUtf8(error.what());
    }
    address_label_->setText(text);
}

void RegisterWindow::open_step()
{
    ensurePolished();
    show_address();
    kit::show(this);
    // The current firm is looked for the first time, and whenever the
    // current case has become another firm's since.
    const std::string inn = current_case_ != nullptr ? current_case_->value().details.inn : std::string();
    if (!inn.empty() && !cases::inn_fault(inn) && inn != case_inn_) {
        case_inn_ = inn;
        search_field_->setText(QString::fromStdString(inn));
        search(search_field_->text());
    } else {
        read_again_if_changed();
    }
    if (shown_firm() != nullptr)
        periods_view_->setFocus(Qt::OtherFocusReason);
    else
        search_field_->setFocus(Qt::OtherFocusReason);
}

void RegisterWindow::search(const QString &text)
{
    ensurePolished();
    last_search_ = text.trimmed();
    std::vector<FirmPeriods> firms;
    QString found;
    if (last_search_.isEmpty()) {
        found = QStringLiteral("Введите ИНН (или его первые цифры) или часть наименования фирмы");
    } else if (!register_->exists()) {
        found = QStringLiteral("В журнале еще нет расчетов: он заводится при первом сохранении расчета");
    } else {
        case_register::Register &register_of_cases = register_->get();
        // A firm with several codes of reason is found once for each: the
        // list holds each taxpayer number once.
        const std::vector<case_register::FirmEntry> entries =
            register_of_cases.search(last_search_.toStdString(), search_limit * 4);
        std::set<std::string> listed;
        for (const case_register::FirmEntry &entry : entries) {
            if (listed.size() == search_limit)
                break;
            if (!listed.insert(entry.inn).second)
                continue;
            std::vector<case_register::StoredCase> history = register_of_cases.history(entry.inn);
            if (!history.empty())
                firms.push_back(FirmPeriods::of(std::move(history)));
        }
        if (firms.empty())
            found = QStringLiteral("В журнале нет фирм, найденных по «%1»").arg(last_search_);
        else if (firms.size() == search_limit)
            found = QStringLiteral("Найдено больше %1 фирм: показаны первые %1, уточните поиск")
                        .arg(search_limit);
        else
            found = QStringLiteral("Найдено фирм: %1").arg(firms.size());
    }
    read_at_ = register_->changes();
    periods_model_->set_firm(nullptr);
    firm_model_->set_firms(std::move(firms));
    found_label_->setText(found);
    firm_view_->resizeColumnsToContents();
    if (firm_model_->rowCount() > 0)
        firm_view_->setCurrentIndex(firm_model_->index(0, 0));
    else
        show_firm(-1);
}

void RegisterWindow::show_firm(int row)
{
    if (row < 0 || row >= firm_model_->rowCount()) {
        periods_model_->set_firm(nullptr);
        firm_label_->clear();
        open_->setEnabled(false);
        export_->setEnabled(false);
        show_criteria();
        show_charts();
        return;
    }
    FirmPeriods &firm = firm_model_->firm(static_cast<std::size_t>(row));
    firm.compute_figures();
    periods_model_->set_firm(&firm);
    const case_register::FirmSummary &summary = firm.summary;
    firm_label_->setText(QStringLiteral("%1, ИНН %2: периодов %3, с %4 по %5")
                             .arg(QString::fromStdString(summary.name), QString::fromStdString(summary.inn))
                             .arg(summary.periods)
                             .arg(QString::fromStdString(firm.history.front().period.text()),
                                 QString::fromStdString(summary.last_period.text())));
    open_->setEnabled(true);
    export_->setEnabled(true);
    periods_view_->resizeColumnsToContents();
    periods_view_->setCurrentIndex(periods_model_->index(0, periods_model_->columnCount() - 1));
    show_criteria();
    show_charts();
}

void RegisterWindow::show_criteria()
{
    const FirmPeriods *firm = shown_firm();
    criteria_view_->clearContents();
    criteria_view_->setRowCount(0);
    months_label_->clear();
    if (firm == nullptr)
        return;
    const case_register::TextTable table = case_register::criteria_table(firm->summary.criteria);
    QStringList header;
    for (const std::string &name : table.header)
        header << QString::fromStdString(name);
    criteria_view_->setHorizontalHeaderLabels(header);
    criteria_view_->setRowCount(static_cast<int>(table.rows.size()));
    for (std::size_t row = 0; row < table.rows.size(); ++row)
        for (std::size_t column = 0; column < table.rows[row].size(); ++column)
            criteria_view_->setItem(static_cast<int>(row), static_cast<int>(column),
                new QTableWidgetItem(QString::fromStdString(table.rows[row][column])));
    criteria_view_->resizeColumnToContents(0);
    criteria_view_->resizeColumnToContents(1);
    criteria_view_->resizeRowsToContents();

    QStringList years;
    bool incomplete = false;
    for (const criteria::LossYears::Year &year : firm->summary.criteria.losses.years) {
        QString line = QStringLiteral("%1 г. — %2 мес.").arg(year.year).arg(year.months);
        if (year.months < 12) {
            line += QStringLiteral(" (неполный год)");
            incomplete = true;
        }
        years << line;
    }
    QString text = years.isEmpty() ? QStringLiteral("Месяцев с финансовым результатом нет ни в одном году.")
                                   : QStringLiteral("Месяцев с финансовым результатом по годам: ")
            + years.join(QStringLiteral("; ")) + u'.';
    if (incomplete)
        text += QStringLiteral(" В неполном году меньше 12 месяцев: его результат для критерия 2 — сумма "
                               "только этих месяцев.");
    text +=
        QStringLiteral(" Критерий 3 — по последним двенадцати месяцам журнала, критерий 4 — последний год "
                       "против предыдущего по одинаковым месяцам.");
    months_label_->setText(text);
}

void RegisterWindow::show_charts()
{
    const FirmPeriods *firm = shown_firm();
    QStringList columns;
    ChartFigures figures;
    if (firm != nullptr) {
        for (std::size_t k = 0; k < firm->history.size(); ++k)
            columns << firm->column_title(k);
        figures = ChartFigures::of(*firm);
    }
    show_lines(burden_chart_, columns,
        {{QStringLiteral("Сопоставимая налоговая нагрузка"), figures.comparable_burden},
            {QStringLiteral("Фактическая налоговая нагрузка"), figures.actual_burden},
            {QStringLiteral("Налоговая нагрузка отрасли"), figures.sector_burden}});
    show_lines(wage_chart_, columns,
        {{QStringLiteral("Средняя зарплата фирмы"), figures.wage},
            {QStringLiteral("Зарплата в отрасли по региону"), figures.sector_wage}});
}

void RegisterWindow::read_again_if_changed()
{
    if (!read_at_ || *read_at_ == register_->changes())
        return;
    // The firm shown stays shown.
    const std::string shown = shown_firm() != nullptr ? shown_firm()->summary.inn : std::string();
    const int column = periods_view_->currentIndex().column();
    search(last_search_);
    for (int row = 0; row < firm_model_->rowCount(); ++row)
        if (firm_model_->firms()[static_cast<std::size_t>(row)].summary.inn == shown) {
            firm_view_->setCurrentIndex(firm_model_->index(row, 0));
            if (column >= 0 && column < periods_model_->columnCount())
                periods_view_->setCurrentIndex(periods_model_->index(0, column));
        }
}

void RegisterWindow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && firm_view_ != nullptr)
        guarded([this] { read_again_if_changed(); });
}

void RegisterWindow::copy_selection(QTableView *view)
{
    const QAbstractItemModel *model = view->model();
    if (model == nullptr || model->rowCount() == 0 || model->columnCount() == 0)
        return;
    int top = 0;
    int bottom = model->rowCount() - 1;
    int left = 0;
    int right = model->columnCount() - 1;
    const QModelIndexList chosen = view->selectionModel()->selectedIndexes();
    // One cell chosen (the current one, as a view always has) copies all.
    if (chosen.size() > 1) {
        top = bottom;
        bottom = 0;
        left = right;
        right = 0;
        for (const QModelIndex &index : chosen) {
            top = std::min(top, index.row());
            bottom = std::max(bottom, index.row());
            left = std::min(left, index.column());
            right = std::max(right, index.column());
        }
    }
    QApplication::clipboard()->setText(tab_separated(*model, top, bottom, left, right));
}

void RegisterWindow::open_period(int column)
{
    const FirmPeriods *firm = shown_firm();
    if (firm == nullptr || column < 0 || column >= static_cast<int>(firm->history.size()))
        return;
    // Read before the question: a case saved in answer is stored in the
    // register, and the window may read it again meanwhile.
    const cases::Case chosen = firm->history[static_cast<std::size_t>(column)].as_case();
    // The case at hand, changed and not saved, is offered to be saved first.
    if (!current_case_->offer_to_save(this))
        return;
    current_case_->show(chosen);
}

void RegisterWindow::export_history(const QString &path)
{
    const FirmPeriods *firm = shown_firm();
    if (firm == nullptr)
        throw std::runtime_error("История не сохранена: фирма не выбрана");
    try {
        case_register::write_table(file_system_path(path), case_register::history_table(firm->history));
    } catch (const std::exception &error) {
        throw std::runtime_error("История не сохранена: " + std::string(error.what()));
    }
    last_export_ = QFileInfo(path).absoluteFilePath();
}

QString RegisterWindow::dialog_folder() const
{
    return kit::dialog_folder({last_export_, current_case_ != nullptr ? current_case_->file() : QString()});
}

void RegisterWindow::SearchClick()
{
    search(search_field_->text());
    if (firm_model_->rowCount() > 0)
        firm_view_->setFocus(Qt::OtherFocusReason);
}

void RegisterWindow::OpenPeriodClick()
{
    open_period(periods_view_->currentIndex().column());
}

void RegisterWindow::ExportClick()
{
    const FirmPeriods *firm = shown_firm();
    if (firm == nullptr)
        return;
    const QString name = kit::fit_file_name(
        QString::fromStdString(firm->summary.name + " " + firm->summary.inn) + QStringLiteral(" — история"),
        QStringLiteral("История"), QStringLiteral("csv"));
    const QString path = kit::save_file_name(this, QStringLiteral("Экспорт истории фирмы"),
        QDir(dialog_folder()).filePath(name),
        {{QStringLiteral("Таблица CSV (*.csv)"), QStringLiteral("csv")},
            {QStringLiteral("Книга Excel (*.xlsx)"), QStringLiteral("xlsx")}});
    if (!path.isEmpty())
        export_history(path);
}

void RegisterWindow::AddressClick()
{
    auto *dialog = new RegisterAddressDialog(register_, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this] {
        show_address();
        guarded([this] { search(last_search_); });
    });
    dialog->open();
}

void RegisterWindow::CloseClick()
{
    close();
}
