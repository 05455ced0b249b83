#include "firm_table/firm_table_window.h"

#include "case_windows/current_case.h"
#include "cases/rate_sets.h"
#include "cases/table_row_case.h"
#include "criteria/risk_criteria.h"
#include "files/input_file.h"
#include "firm_table/firm_table_register.h"
#include "tables/memory_room.h"
#include "tables/results_file.h"
#include "window_kit/error_box.h"
#include "window_kit/file_dialogs.h"
#include "window_kit/plain_window.h"
#include "window_kit/window_operations.h"
#include "window_kit/worker_thread.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <new>
#include <stdexcept>

kit::WindowOnDemand<FirmTableWindow> firm_table_window;

namespace {

std::string file_system_path(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

// A count as the window shows it, its digits grouped.
QString count_text(std::size_t count)
{
    return QLocale(QLocale::Russian, QLocale::Russia).toString(static_cast<qulonglong>(count));
}

// What a table that does not fit in memory, or one the memory ran out for,
// is told to do.
const std::string out_of_memory =
    "не хватает памяти: таблицу такого размера рассчитывает kalventa-batch, который читает её по строке";

// Writes the results of a table as kalventa-batch writes them, counting the
// rows written; stops, leaving the old file, once `cancel` is set (also
// while a workbook is put together: it is then not put in place). Throws
// with the window's message.
void write_results(const tables::ComputedTable &table, const std::string &path, bool captions,
    std::atomic<std::size_t> &written, const std::atomic<bool> &cancel)
{
    try {
        tables::ResultsFile output(path);
        tables::OutputLayout layout = table.layout();
        layout.captions = captions;
        table.write(*output.writer(layout, table.form()), written, cancel);
        if (cancel.load())
            throw tables::ComputationCancelled();
        output.commit();
    } catch (const tables::ComputationCancelled &) {
        throw;
    } catch (const std::bad_alloc &) {
        throw std::runtime_error("Результаты не сохранены: не хватает памяти");
    } catch (const std::exception &error) {
        throw std::runtime_error("Результаты не сохранены: " + std::string(error.what()));
    }
}

// What the window reads of a table, said above it.
QString read_columns_text()
{
    QStringList inputs;
    for (const std::string_view symbol : calc::input_symbols)
        inputs << QString::fromUtf8(symbol.data(), static_cast<qsizetype>(symbol.size()));
    return QStringLiteral(
        "Читаются столбцы %1 (или с названиями из окна входных данных); если есть — ставки "
        "ст.1 … ст.13, «ИНН», «Период» (ММ.ГГГГ), «Код ОКВЭД», «Регион» и уплаченные налоги "
        "(«Уплачено НДС» … «Уплачено прочие налоги»); остальные столбцы переносятся в "
        "результаты как есть.")
        .arg(inputs.join(QStringLiteral(", ")));
}

// The widths that fit `natural` ones into `room`: the widest are narrowed
// to one width, the least that fits, but to no less than `least`; those
// narrower stay as they are.
std::vector<int> fitted_widths(const std::vector<int> &natural, int room, int least)
{
    const auto total_at = [&natural](int cap) {
        long long total = 0;
        for (const int width : natural)
            total += std::min(width, cap);
        return total;
    };
    const int widest = natural.empty() ? 0 : *std::max_element(natural.begin(), natural.end());
    if (total_at(widest) <= room)
        return natural;
    int low = least;
    int high = widest;
    while (low < high) {
        const int middle = low + (high - low + 1) / 2;
        if (total_at(middle) <= room)
            low = middle;
        else
            high = middle - 1;
    }
    std::vector<int> fitted;
    fitted.reserve(natural.size());
    for (const int width : natural)
        fitted.push_back(std::min(width, std::max(low, least)));
    return fitted;
}

const QString table_filter = QStringLiteral("Таблицы CSV и расчеты (*.csv *.txt);;Все файлы (*)");
const QString csv_filter = QStringLiteral("Таблица CSV (*.csv)");
const QString workbook_filter = QStringLiteral("Книга Excel (*.xlsx)");

} // namespace

// One table being read and computed on its own thread, and what came of it.
// The thread holds it too: it outlives the window if it must.
struct FirmTableWindow::Computation {
    QString file;
    std::string path;
    tables::TableOptions options;
    // The set of the rates rows without their own are computed with; empty
    // for the rate table window's own rates.
    std::string rate_set;
    tables::ComputationProgress progress;
    std::unique_ptr<tables::ComputedTable> table;
    // Why the table was refused; empty when it was not.
    std::string error;
    // Refused for bytes of no encoding: the choice of one is offered.
    bool encoding_refused = false;
    bool cancelled = false;

    // Runs on the computation's thread: nothing here touches a window. The
    // file is opened without waiting for a FIFO's writer, and a read that
    // waits ends when the progress is stopped.
    void run()
    {
        try {
            files::InputFile input(path, &progress.interruption);
            auto computed =
                tables::compute_whole_table(input, options, tables::computing_threads(), progress);
            // What changed while it was read is neither the old table nor the new.
            input.check_unchanged(path);
            table = std::move(computed);
        } catch (const tables::ComputationCancelled &) {
            cancelled = true;
        } catch (const files::ReadInterrupted &) {
            cancelled = true;
        } catch (const tables::EncodingError &refusal) {
            error = refusal.without_option();
            encoding_refused = true;
        } catch (const std::bad_alloc &) {
            error = out_of_memory;
        } catch (const std::exception &failure) {
            error = failure.what();
        }
    }
};

// The results of the table shown being written on their own thread.
struct FirmTableWindow::Saving {
    std::shared_ptr<const tables::ComputedTable> table;
    QString file;
    std::string path;
    bool captions = false;
    // The rows written (blank lines among them), of total.
    std::atomic<std::size_t> written{0};
    std::size_t total = 0;
    std::atomic<bool> cancel{false};
    std::string error;
    bool cancelled = false;

    void run()
    {
        try {
            write_results(*table, path, captions, written, cancel);
        } catch (const tables::ComputationCancelled &) {
            cancelled = true;
        } catch (const std::exception &failure) {
            error = failure.what();
        }
    }
};

FirmTableWindow::FirmTableWindow(QWidget *parent)
    : QWidget(parent)
    , model_(new FirmTableModel(this))
    , watcher_(this, [this] { build(); })
{
    setObjectName(QStringLiteral("firm_table_window"));
    kit::finish_plain_window(this, QStringLiteral("Таблица фирм"));
}

FirmTableWindow::~FirmTableWindow()
{
    stop_work();
}

// Stops the window's work and waits for it a bounded time: a thread that
// has not ended by then is left running, and the program ends without it.
void FirmTableWindow::stop_work()
{
    const QDeadlineTimer deadline(kit::work_stop_wait_ms);
    if (computation_)
        computation_->progress.stop();
    if (saving_)
        saving_->cancel = true;
    if (register_reading_)
        register_reading_->cancel = true;
    model_->stop_sorting(deadline);
    if (computing_thread_)
        computing_thread_->finish_within(deadline);
    if (saving_thread_)
        saving_thread_->finish_within(deadline);
    if (register_thread_)
        register_thread_->finish_within(deadline);
}

bool FirmTableWindow::computing() const
{
    return computing_thread_ != nullptr;
}

bool FirmTableWindow::saving() const
{
    return saving_thread_ != nullptr;
}

void FirmTableWindow::set_current_case(CurrentCase *current_case)
{
    current_case_ = current_case;
}

// The controls, built when the window is first polished.
void FirmTableWindow::build()
{
    if (view_ != nullptr)
        return;
    build_buttons();
    build_labels();
    build_filter();
    build_view();
    connect_controls();
    lay_out();
    set_computing(false);
    show_summary();
    kit::resize_within_screen(this, QSize(1360, 700));
}

void FirmTableWindow::build_buttons()
{
    open_ = kit::glyph_button(QStringLiteral("&Открыть таблицу…"), QStringLiteral("enter"), this);
    open_->setObjectName(QStringLiteral("OpenTableButton"));
    save_ = kit::glyph_button(QStringLiteral("Со&хранить результаты…"), QStringLiteral("save"), this);
    save_->setObjectName(QStringLiteral("SaveResultsButton"));
    cancel_ = kit::glyph_button(QStringLiteral("Отм&ена"), QStringLiteral("ignore"), this);
    cancel_->setObjectName(QStringLiteral("CancelButton"));
    open_row_ = kit::glyph_button(QStringLiteral("Открыть &расчет фирмы"), QStringLiteral("ok"), this);
    open_row_->setObjectName(QStringLiteral("OpenRowButton"));
    close_ = kit::glyph_button(QStringLiteral("&Закрыть"), QStringLiteral("close"), this);
    close_->setObjectName(QStringLiteral("CloseButton"));
    captions_ = new QCheckBox(QStringLiteral("&Названия результатов по-русски"), this);
    captions_->setObjectName(QStringLiteral("CaptionsCheck"));
    captions_->setAccessibleName(QStringLiteral("Названия результатов по-русски"));
    captions_->setToolTip(
        QStringLiteral("Сохранять результаты под их названиями («Выручка», «НДС с выручки», … "
                       "«Рентабельность, %»), а не под номерами и символами («1 S» … «27 r»)"));
    store_ = kit::glyph_button(QStringLiteral("Занести в &журнал…"), QStringLiteral("all"), this);
    store_->setObjectName(QStringLiteral("StoreButton"));
}

// The file shown, the summary, the reader's warnings and the progress bar.
// The labels show what files hold (names, headers) as plain text.
void FirmTableWindow::build_labels()
{
    rates_label_ = kit::text_label(this, QStringLiteral("RatesLabel"));
    rates_label_->hide();
    references_label_ = kit::text_label(this, QStringLiteral("ReferencesLabel"));
    references_label_->setWordWrap(true);
    references_label_->hide();
    file_label_ = kit::text_label(this, QStringLiteral("FileLabel"));
    summary_ = kit::text_label(this, QStringLiteral("SummaryLabel"));
    // A long summary wraps rather than widening the window past the screen.
    summary_->setWordWrap(true);
    columns_label_ = kit::text_label(this, QStringLiteral("ColumnsLabel"));
    columns_label_->setWordWrap(true);
    columns_label_->setText(read_columns_text());
    warnings_ = kit::text_label(this, QStringLiteral("WarningsLabel"));
    warnings_->setWordWrap(true);
    warnings_->hide();

    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("ComputationProgress"));
    progress_->setAccessibleName(QStringLiteral("Ход расчета"));
    progress_->setRange(0, 1000);
    progress_->setTextVisible(false);
}

void FirmTableWindow::build_filter()
{
    filter_caption_ = new QLabel(QStringLiteral("&Показывать:"), this);
    filter_ = new QComboBox(this);
    filter_->setObjectName(QStringLiteral("RowFilter"));
    filter_->setAccessibleName(QStringLiteral("Показывать"));
    // The long names of the criteria do not widen the window: the list that
    // opens shows them whole.
    filter_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    filter_->setMinimumContentsLength(36);
    filter_->addItem(QStringLiteral("все фирмы"), QVariant::fromValue(int(FirmTableModel::RowFilter::all)));
    filter_->addItem(
        QStringLiteral("только с признаками"), QVariant::fromValue(int(FirmTableModel::RowFilter::flagged)));
    const std::pair<FirmTableModel::RowFilter, std::string_view> by_flag[] = {
        {FirmTableModel::RowFilter::flag_burden, calc::burden_flag_name},
        {FirmTableModel::RowFilter::flag_wage, calc::wage_flag_name},
        {FirmTableModel::RowFilter::flag_loss, calc::loss_flag_name},
    };
    for (const auto &[filter, name] : by_flag)
        filter_->addItem(
            QStringLiteral("признак: %1")
                .arg(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())).toLower()),
            QVariant::fromValue(int(filter)));
    filter_->addItem(
        QStringLiteral("только с ошибками"), QVariant::fromValue(int(FirmTableModel::RowFilter::failed)));
    filter_->addItem(QStringLiteral("кандидаты на проверку"),
        QVariant::fromValue(int(FirmTableModel::RowFilter::candidates)));
    const FirmTableModel::RowFilter by_criterion[] = {FirmTableModel::RowFilter::criterion_1,
        FirmTableModel::RowFilter::criterion_3, FirmTableModel::RowFilter::criterion_5,
        FirmTableModel::RowFilter::criterion_7, FirmTableModel::RowFilter::criterion_11};
    for (std::size_t k = 0; k < criteria::single_period_numbers.size(); ++k) {
        const int number = criteria::single_period_numbers[k];
        const std::string_view title = criteria::criterion_title(number);
        filter_->addItem(
            QStringLiteral("критерий %1: %2")
                .arg(number)
                .arg(QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size())).toLower()),
            QVariant::fromValue(int(by_criterion[k])));
    }
    filter_caption_->setBuddy(filter_);
}

void FirmTableWindow::build_view()
{
    view_ = new QTableView(this);
    view_->setObjectName(QStringLiteral("FirmTable"));
    view_->setAccessibleName(QStringLiteral("Таблица фирм"));
    view_->setModel(model_);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->setAlternatingRowColors(true);
    view_->setWordWrap(false);
    view_->setTabKeyNavigation(false);
    // A million rows scroll without measuring each of them.
    view_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view_->verticalHeader()->setDefaultSectionSize(view_->fontMetrics().height() + 6);
    view_->horizontalHeader()->setStretchLastSection(true);
    // The figures' long names wrap onto two lines, so that their columns are
    // as wide as their numbers and the error column stays in view.
    view_->horizontalHeader()->setDefaultAlignment(Qt::Alignment(Qt::AlignCenter | Qt::TextWordWrap));
    view_->horizontalHeader()->setMinimumHeight(view_->horizontalHeader()->fontMetrics().height() * 4 + 8);
    view_->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    view_->setSortingEnabled(true);
    kit::set_paper(view_);
    view_->viewport()->installEventFilter(this);
    build_sorting_actions();
}

// Sorting from the keyboard: Ctrl+Shift+Up and Ctrl+Shift+Down sort by the
// current column; the same, and the table's own order, in the menu of the
// header (a right click on a column) and of the table (the menu key,
// Shift+F10 or a right click), where opening a firm is too.
void FirmTableWindow::build_sorting_actions()
{
    const auto action = [this](const QString &text, const QString &name, const QKeySequence &keys) {
        auto *made = new QAction(text, view_);
        made->setObjectName(name);
        made->setShortcut(keys);
        made->setShortcutContext(Qt::WidgetShortcut);
        view_->addAction(made);
        return made;
    };
    sort_ascending_ = action(QStringLiteral("Сортировать по &возрастанию"),
        QStringLiteral("SortAscendingAction"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Up));
    sort_descending_ = action(QStringLiteral("Сортировать по &убыванию"),
        QStringLiteral("SortDescendingAction"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Down));
    sort_none_ = action(QStringLiteral("&Без сортировки (порядок файла)"), QStringLiteral("SortNoneAction"),
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backspace));
    open_row_action_ = new QAction(QStringLiteral("&Открыть расчет фирмы"), view_);
    open_row_action_->setObjectName(QStringLiteral("OpenRowAction"));
    open_row_action_->setShortcut(QKeySequence(Qt::Key_Return));
    open_row_action_->setShortcutVisibleInContextMenu(true);
    for (QAction *shown : {sort_ascending_, sort_descending_, sort_none_})
        shown->setShortcutVisibleInContextMenu(true);
    view_->setContextMenuPolicy(Qt::CustomContextMenu);
    view_->horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
}

// Sorts by the current column (the table's own order for none).
void FirmTableWindow::sort_current_column(std::optional<Qt::SortOrder> order)
{
    if (!model_->table() || model_->columnCount() == 0)
        return;
    if (!order) {
        view_->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
        model_->sort(-1);
        return;
    }
    const int column = std::max(view_->currentIndex().column(), 0);
    view_->sortByColumn(column, *order);
    view_->scrollTo(view_->currentIndex());
}

void FirmTableWindow::show_sorting_menu(const QPoint &at, bool with_row)
{
    if (!model_->table())
        return;
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("SortingMenu"));
    if (with_row) {
        menu.addAction(open_row_action_);
        menu.addSeparator();
    }
    menu.addAction(sort_ascending_);
    menu.addAction(sort_descending_);
    menu.addAction(sort_none_);
    menu.exec(at);
}

// The columns' widths: each as wide as its texts (a long name or error at
// most as wide as a figure's long name), and, while the user has not
// sized a column, narrowed so that every column is in view: the widest
// first, none below a least width.
void FirmTableWindow::fit_columns()
{
    if (!model_->table() || natural_widths_.empty() || sized_by_user_)
        return;
    const QFontMetrics metrics = view_->fontMetrics();
    const int least = metrics.horizontalAdvance(QStringLiteral("нет д…")) + 8;
    const std::vector<int> widths = fitted_widths(natural_widths_, view_->viewport()->width() - 2, least);
    fitting_ = true;
    for (std::size_t column = 0; column < widths.size(); ++column)
        view_->setColumnWidth(static_cast<int>(column), widths[column]);
    fitting_ = false;
}

bool FirmTableWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (view_ != nullptr && watched == view_->viewport() && event->type() == QEvent::Resize)
        fit_columns();
    return QWidget::eventFilter(watched, event);
}

void FirmTableWindow::connect_controls()
{
    connect_handler(open_, &QPushButton::clicked, this, &FirmTableWindow::OpenClick);
    connect_handler(save_, &QPushButton::clicked, this, &FirmTableWindow::SaveClick);
    connect_handler(cancel_, &QPushButton::clicked, this, &FirmTableWindow::CancelClick);
    connect_handler(open_row_, &QPushButton::clicked, this, &FirmTableWindow::OpenRowClick);
    connect_handler(store_, &QPushButton::clicked, this, &FirmTableWindow::StoreClick);
    connect_handler(close_, &QPushButton::clicked, this, &FirmTableWindow::CloseClick);
    // Enter or a double click on a firm opens it (the view's "activated"
    // depends on the desktop's single-click setting).
    connect(view_, &QAbstractItemView::doubleClicked, this,
        [this](const QModelIndex &index) { guarded([this, &index] { open_row(index.row()); }); });
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto *enter = new QShortcut(QKeySequence(key), view_);
        enter->setContext(Qt::WidgetShortcut);
        connect_handler(enter, &QShortcut::activated, this, &FirmTableWindow::OpenRowClick);
    }
    connect(view_, &QWidget::customContextMenuRequested, this,
        [this](const QPoint &at) { show_sorting_menu(view_->viewport()->mapToGlobal(at), true); });
    connect(view_->horizontalHeader(), &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        // The column under the pointer becomes the current one: the menu sorts by it.
        const int column = view_->horizontalHeader()->logicalIndexAt(at);
        if (column >= 0)
            view_->setCurrentIndex(model_->index(std::max(view_->currentIndex().row(), 0), column));
        show_sorting_menu(view_->horizontalHeader()->mapToGlobal(at), false);
    });
    connect(sort_ascending_, &QAction::triggered, this, [this] { sort_current_column(Qt::AscendingOrder); });
    connect(
        sort_descending_, &QAction::triggered, this, [this] { sort_current_column(Qt::DescendingOrder); });
    connect(sort_none_, &QAction::triggered, this, [this] { sort_current_column(std::nullopt); });
    connect_handler(open_row_action_, &QAction::triggered, this, &FirmTableWindow::OpenRowClick);
    // The last column stretches to the view's width by itself: only another
    // column sized is the user's doing.
    connect(view_->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int column) {
        if (!fitting_ && column != model_->columnCount() - 1)
            sized_by_user_ = true;
    });
    connect(filter_, &QComboBox::currentIndexChanged, this, [this] {
        model_->set_filter(static_cast<FirmTableModel::RowFilter>(filter_->currentData().toInt()));
        show_summary();
    });
    progress_timer_ = new QTimer(this);
    progress_timer_->setInterval(100);
    connect(progress_timer_, &QTimer::timeout, this, &FirmTableWindow::show_progress);
}

void FirmTableWindow::lay_out()
{
    auto *top = new QHBoxLayout;
    top->addWidget(open_);
    top->addWidget(save_);
    top->addWidget(captions_);
    top->addWidget(store_);
    top->addWidget(file_label_, 1);
    auto *running = new QHBoxLayout;
    running->addWidget(progress_, 1);
    running->addWidget(cancel_);
    auto *shown = new QHBoxLayout;
    shown->addWidget(filter_caption_);
    shown->addWidget(filter_);
    shown->addSpacing(12);
    shown->addWidget(summary_, 1);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(open_row_);
    bottom->addStretch();
    bottom->addWidget(close_);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(columns_label_);
    layout->addWidget(rates_label_);
    layout->addWidget(references_label_);
    layout->addLayout(running);
    layout->addLayout(shown);
    layout->addWidget(view_, 1);
    layout->addWidget(warnings_);
    layout->addLayout(bottom);
    kit::set_tab_order({open_, save_, captions_, store_, cancel_, filter_, view_, open_row_, close_});
}

// Says above the table which rates rows without their own were computed
// with: a set's name, or the rate table window's own rates.
void FirmTableWindow::show_rates_used(const tables::ComputedTable &table)
{
    QString text = rate_set_.empty()
        ? QStringLiteral("Ставки: ставки окна")
        : QStringLiteral("Ставки: набор «%1»").arg(QString::fromStdString(rate_set_));
    const auto &rate_columns = table.columns().rates;
    if (std::any_of(
            rate_columns.begin(), rate_columns.end(), [](const auto &column) { return column.has_value(); }))
        text += QStringLiteral(" (где в строке есть свои ставки — по ним)");
    rates_label_->setText(text);
    rates_label_->show();

    const auto &references = table.options().references;
    QString compared;
    if (references == nullptr || references->empty())
        compared =
            QStringLiteral("Показатели отрасли не введены: с отраслью фирмы не сравниваются (критерии 1, 5 и "
                           "11 — «нет данных»)");
    else if (table.columns().firm.period && table.options().year)
        compared =
            QStringLiteral("Показатели отрасли: строка года периода фирмы, ее кода ОКВЭД и региона (без "
                           "периода — за %1 год)")
                .arg(*table.options().year);
    else
        compared =
            QStringLiteral("Показатели отрасли: за %1 год, по коду ОКВЭД и региону каждой фирмы (в таблице "
                           "нет столбца «Период»)")
                .arg(table.options().year.value_or(0));
    references_label_->setText(compared);
    references_label_->show();
}

void FirmTableWindow::open_step()
{
    ensurePolished();
    kit::show(this);
    if (model_->rowCount() > 0)
        view_->setFocus(Qt::OtherFocusReason);
    else if (!computing())
        open_->setFocus(Qt::OtherFocusReason);
}

void FirmTableWindow::open_table(const QString &path, std::optional<tables::Encoding> encoding)
{
    ensurePolished();
    if (computing() || saving())
        return;
    auto computation = std::make_shared<Computation>();
    computation->file = QFileInfo(path).absoluteFilePath();
    computation->path = file_system_path(path);
    computation->options.indicators = true;
    // Each firm is compared with its row of the references in force.
    computation->options.criteria = true;
    computation->options.references = current_case_->shared_references();
    // Rows without a period are compared with the latest year of the
    // references.
    computation->options.year = tables::latest_year(*computation->options.references);
    // Rows without rates of their own take the rates in force: the rate
    // table window's.
    const cases::Case current = current_case_->value();
    computation->options.rates.texts = current.rates;
    computation->rate_set = current.rate_set;
    computation->options.encoding = encoding;
    const QFileInfo info(path);
    if (info.isFile())
        computation->progress.input_size = static_cast<std::uint64_t>(info.size());
    // A table beyond the memory there is now is refused before it is read.
    computation->progress.memory_room = tables::memory_room();
    computation_ = computation;
    computing_thread_ = std::make_unique<kit::WorkerThread>(
        this, [computation] { computation->run(); }, [this] { computation_done(); });
    set_computing(true);
}

void FirmTableWindow::cancel()
{
    if (computing())
        computation_->progress.stop();
    if (saving())
        saving_->cancel = true;
}

void FirmTableWindow::computation_done()
{
    computing_thread_.reset();
    const std::shared_ptr<Computation> done = std::move(computation_);
    const bool computed = done->table != nullptr;
    if (computed) {
        file_ = done->file;
        rate_set_ = done->rate_set;
        std::shared_ptr<const tables::ComputedTable> table(std::move(done->table));
        view_->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
        model_->set_table(table);
        fitting_ = true;
        view_->resizeColumnsToContents();
        fitting_ = false;
        const QFontMetrics header = view_->horizontalHeader()->fontMetrics();
        const int widest = header.horizontalAdvance(QStringLiteral("налоговая нагрузка, %")) + 16;
        natural_widths_.clear();
        for (int column = 0; column < model_->columnCount(); ++column)
            natural_widths_.push_back(std::min(view_->columnWidth(column), widest));
        sized_by_user_ = false;
        fit_columns();
        file_label_->setText(file_);
        file_label_->setToolTip(kit::plain_tooltip(file_));
        show_rates_used(*table);
        QStringList warnings;
        for (const std::string &warning : table->warnings())
            warnings << QString::fromStdString(warning);
        warnings_->setText(
            warnings.isEmpty() ? QString() : QStringLiteral("Предупреждение: ") + warnings.join(u'\n'));
        warnings_->setVisible(!warnings.isEmpty());
        if (model_->rowCount() > 0)
            view_->selectRow(0);
        read_register_criteria();
    }
    set_computing(false);
    if (computed && model_->rowCount() > 0)
        view_->setFocus(Qt::OtherFocusReason);
    else
        open_->setFocus(Qt::OtherFocusReason);
    show_summary();
    emit computationEnded();
    if (done->encoding_refused)
        offer_encodings(*done);
    else if (!done->error.empty())
        show_error_box(QStringLiteral("Таблица не открыта: ") + QString::fromStdString(done->error));
    else if (done->cancelled)
        summary_->setText(
            QStringLiteral("Расчет таблицы «%1» отменен. ").arg(QFileInfo(done->file).fileName())
            + summary_->text());
}

// A table whose bytes the encoding read cannot hold (a file mixing two
// encodings) is refused with the reason, and may be read again in the
// encoding the user chooses.
void FirmTableWindow::offer_encodings(const Computation &refused)
{
    QMessageBox box(QMessageBox::Warning, program_title(),
        error_box_text(QStringLiteral("Таблица не открыта: ") + QString::fromStdString(refused.error)),
        QMessageBox::NoButton, this);
    box.setObjectName(QStringLiteral("EncodingChoice"));
    box.setInformativeText(QStringLiteral("Таблицу можно прочитать заново в одной кодировке: в какой?"));
    QPushButton *utf8 = box.addButton(QStringLiteral("UTF-8"), QMessageBox::AcceptRole);
    QPushButton *cp1251 = box.addButton(QStringLiteral("Windows-1251"), QMessageBox::AcceptRole);
    box.addButton(QStringLiteral("Отмена"), QMessageBox::RejectRole);
    box.setDefaultButton(cp1251);
    show_as_plain_text(box);
    box.exec();
    if (box.clickedButton() == utf8)
        open_table(refused.file, tables::Encoding::Utf8);
    else if (box.clickedButton() == cp1251)
        open_table(refused.file, tables::Encoding::Cp1251);
}

void FirmTableWindow::show_progress()
{
    if (saving()) {
        const std::size_t written = saving_->written.load();
        const std::size_t total = std::max<std::size_t>(saving_->total, 1);
        if (saving_->cancel.load()) {
            summary_->setText(QStringLiteral("Сохранение отменяется…"));
        } else if (written >= saving_->total) {
            // A workbook is put together at the end: the bar runs meanwhile.
            progress_->setRange(0, 0);
            summary_->setText(
                QStringLiteral("Записано строк: %1, файл собирается…").arg(count_text(written)));
        } else {
            progress_->setValue(static_cast<int>(1000.0 * double(written) / double(total)));
            summary_->setText(
                QStringLiteral("Записано строк: %1 из %2").arg(count_text(written), count_text(total)));
        }
        return;
    }
    if (!computing())
        return;
    const tables::ComputationProgress &progress = computation_->progress;
    const std::size_t read = progress.rows_read.load();
    const std::size_t computed = progress.rows_computed.load();
    if (progress.input_size > 0) {
        const double bytes = static_cast<double>(progress.bytes_read.load()) / double(progress.input_size);
        const double share = read == 0 ? 0 : bytes * double(computed) / double(read);
        progress_->setValue(static_cast<int>(std::clamp(share, 0.0, 1.0) * 1000));
    }
    summary_->setText(
        QStringLiteral("Прочитано строк: %1, рассчитано: %2").arg(count_text(read), count_text(computed)));
}

void FirmTableWindow::show_summary()
{
    const auto &table = model_->table();
    if (computing() || saving())
        return;
    if (!table) {
        summary_->setText(QStringLiteral("Откройте таблицу фирм (CSV или файл расчета)"));
        return;
    }
    std::size_t flagged = 0;
    std::size_t candidates = 0;
    for (std::size_t row = 0; row < table->size(); ++row) {
        flagged += table->result(row).flags.any();
        candidates += model_->criteria_met(row) > 0;
    }
    QString text = QStringLiteral("Фирм: %1, с ошибками: %2, с признаками: %3, кандидатов на проверку: %4")
                       .arg(count_text(table->firms()), count_text(table->failed()), count_text(flagged),
                           count_text(candidates));
    if (table->options().references == nullptr || table->options().references->empty())
        text += QStringLiteral(" (сравнение с отраслью — после ввода среднеотраслевых показателей)");
    if (model_->filter() != FirmTableModel::RowFilter::all)
        text +=
            QStringLiteral("; показано: %1").arg(count_text(static_cast<std::size_t>(model_->rowCount())));
    summary_->setText(text);
}

void FirmTableWindow::set_computing(bool on)
{
    // A table from a pipe has no size: the bar then only shows that it runs.
    show_work_under_way(on, on && computation_->progress.input_size != 0);
    if (on)
        summary_->setText(QStringLiteral("Расчет таблицы…"));
    const bool has_table = model_->table() != nullptr;
    open_row_->setEnabled(!on && has_table);
    filter_->setEnabled(!on && has_table);
}

void FirmTableWindow::set_saving(bool on)
{
    show_work_under_way(on, true);
    if (on)
        summary_->setText(QStringLiteral("Сохранение результатов…"));
}

// The progress bar and "Отмена" while the window's work is under way; a
// table is neither opened nor saved meanwhile.
void FirmTableWindow::show_work_under_way(bool on, bool measured)
{
    progress_->setVisible(on);
    cancel_->setVisible(on);
    progress_->setValue(0);
    if (on) {
        progress_timer_->start();
        progress_->setRange(0, measured ? 1000 : 0);
        cancel_->setFocus(Qt::OtherFocusReason);
    } else {
        progress_timer_->stop();
        progress_->setRange(0, 1000);
    }
    open_->setEnabled(!on);
    save_->setEnabled(!on && model_->table() != nullptr);
    store_->setEnabled(!on && model_->table() != nullptr);
}

QString FirmTableWindow::dialog_folder() const
{
    return kit::dialog_folder({last_saved_, file_});
}

void FirmTableWindow::save_results(const QString &path)
{
    const auto &table = model_->table();
    if (!table)
        throw std::runtime_error("Результаты не сохранены: таблица не открыта");
    std::atomic<std::size_t> written{0};
    const std::atomic<bool> never{false};
    write_results(*table, file_system_path(path), captions_->isChecked(), written, never);
    last_saved_ = QFileInfo(path).absoluteFilePath();
}

void FirmTableWindow::start_saving(const QString &path)
{
    const auto &table = model_->table();
    if (!table || computing() || saving())
        return;
    auto saving = std::make_shared<Saving>();
    saving->table = table;
    saving->file = QFileInfo(path).absoluteFilePath();
    saving->path = file_system_path(path);
    saving->captions = captions_->isChecked();
    saving->total = table->size() + table->blank_lines();
    saving_ = saving;
    saving_thread_ = std::make_unique<kit::WorkerThread>(
        this, [saving] { saving->run(); }, [this] { saving_done(); });
    set_saving(true);
}

void FirmTableWindow::saving_done()
{
    saving_thread_.reset();
    const std::shared_ptr<Saving> done = std::move(saving_);
    set_saving(false);
    show_summary();
    if (done->cancelled) {
        summary_->setText(QStringLiteral("Сохранение отменено, файл «%1» не изменен. ")
                              .arg(QFileInfo(done->file).fileName())
            + summary_->text());
    } else if (done->error.empty()) {
        last_saved_ = done->file;
        summary_->setText(
            QStringLiteral("Результаты сохранены в «%1». ").arg(QFileInfo(done->file).fileName())
            + summary_->text());
    }
    save_->setFocus(Qt::OtherFocusReason);
    emit savingEnded();
    if (!done->error.empty())
        show_error_box(QString::fromStdString(done->error));
}

QString FirmTableWindow::suggested_results_name() const
{
    return kit::fit_file_name(QFileInfo(file_).completeBaseName() + QStringLiteral(" — результаты"),
        QStringLiteral("Результаты"), QStringLiteral("csv"));
}

void FirmTableWindow::open_row(int row)
{
    const auto &table = model_->table();
    if (!table || row < 0 || row >= model_->rowCount())
        return;
    tables::Record record;
    table->row(model_->table_row(row), record);
    const tables::RowComputer computer(table->columns(), table->options());
    const cases::TableCaseColumns columns(table->header());
    if (!current_case_->offer_to_save(this))
        return;
    current_case_->show(columns.case_of(record, computer, table->decimal().separator, rate_set_));
}

void FirmTableWindow::OpenClick()
{
    const QString path =
        kit::open_file_name(this, QStringLiteral("Открыть таблицу фирм"), dialog_folder(), table_filter);
    if (!path.isEmpty())
        open_table(path);
}

void FirmTableWindow::SaveClick()
{
    if (!model_->table())
        return;
    const QString offered = QDir(dialog_folder()).filePath(suggested_results_name());
    const QString path = kit::save_file_name(this, QStringLiteral("Сохранить результаты"), offered,
        {{csv_filter, QStringLiteral("csv")}, {workbook_filter, QStringLiteral("xlsx")}});
    if (!path.isEmpty())
        start_saving(path);
}

void FirmTableWindow::CancelClick()
{
    cancel();
}

void FirmTableWindow::OpenRowClick()
{
    open_row(view_->currentIndex().row());
}

void FirmTableWindow::CloseClick()
{
    close();
}
