#include "case_windows/sector_references_window.h"

#include "cases/sector_references.h"
#include "files/input_file.h"
#include "window_kit/error_box.h"
#include "window_kit/file_dialogs.h"
#include "window_kit/plain_window.h"
#include "window_kit/window_operations.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <string>

kit::WindowOnDemand<SectorReferencesWindow> sector_references_window;

namespace {

// Where the references come from, in words: the program has none of its own.
const char *const where_published =
    "Среднеотраслевые показатели ФНС России публикует ежегодно, не позднее 5 мая следующего года, на своем "
    "сайте nalog.gov.ru среди общедоступных критериев самостоятельной оценки рисков для налогоплательщиков "
    "(Концепция системы планирования выездных налоговых проверок, приказ ФНС России от 30.05.2007 "
    "№ ММ-3-06/333@): налоговую нагрузку по видам экономической деятельности — в приложении 3 к приказу, "
    "рентабельность проданных товаров и активов — в приложении 4. Среднемесячную начисленную заработную "
    "плату "
    "по видам экономической деятельности в субъектах Российской Федерации публикует Росстат (rosstat.gov.ru) "
    "и его территориальные органы.\n\n"
    "Строка показателей — год, код ОКВЭД (класс «46» или точнее «46.3»), регион (две цифры; пусто — вся "
    "страна). Для фирмы берется строка года ее периода с самым длинным кодом, с которого начинается ее код: "
    "сначала по ее региону, затем по стране. Числа можно писать с пробелами между разрядами и десятичной "
    "запятой. Своих значений программа не содержит.";

// A path as the user knows it: the home folder as "~".
QString shown_path(const std::string &path)
{
    const QString full = QString::fromStdString(path);
    const QString home = QDir::homePath();
    if (home.size() > 1 && full.startsWith(home + u'/'))
        return QStringLiteral("~") + full.mid(home.size());
    return full;
}

QString column_caption(std::size_t column)
{
    const std::string_view name = tables::reference_columns[column];
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

bool same_key(const tables::SectorReferenceRow &a, const tables::SectorReferenceRow &b)
{
    return a.year == b.year && a.okved == b.okved && a.region == b.region;
}

} // namespace

SectorReferencesWindow::SectorReferencesWindow(QWidget *parent)
    : QDialog(parent)
    , watcher_(this, [this] { build(); })
{
    setObjectName(QStringLiteral("sector_references_window"));
    kit::finish_plain_window(this, QStringLiteral("Среднеотраслевые показатели"));
}

SectorReferencesWindow::~SectorReferencesWindow() = default;

// The controls, built when the window is first polished.
void SectorReferencesWindow::build()
{
    if (built_)
        return;
    built_ = true;
    auto *explanation = new QLabel(QString::fromUtf8(where_published), this);
    explanation->setObjectName(QStringLiteral("WherePublishedLabel"));
    explanation->setTextFormat(Qt::PlainText);
    explanation->setWordWrap(true);
    explanation->setTextInteractionFlags(Qt::TextSelectableByMouse);

    table_ = new QTableWidget(0, static_cast<int>(tables::reference_columns.size()), this);
    table_->setObjectName(QStringLiteral("ReferencesTable"));
    table_->setAccessibleName(QStringLiteral("Среднеотраслевые показатели"));
    QStringList captions;
    for (std::size_t column = 0; column < tables::reference_columns.size(); ++column)
        captions << column_caption(column);
    table_->setHorizontalHeaderLabels(captions);
    table_->horizontalHeader()->setDefaultAlignment(Qt::Alignment(Qt::AlignCenter | Qt::TextWordWrap));
    table_->horizontalHeader()->setMinimumHeight(table_->horizontalHeader()->fontMetrics().height() * 2 + 8);
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table_->setTabKeyNavigation(false);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    kit::set_paper(table_);

    QPushButton *import = kit::glyph_button(QStringLiteral("&Импорт из CSV…"), QStringLiteral("enter"), this);
    import->setObjectName(QStringLiteral("ImportButton"));
    QPushButton *add = kit::glyph_button(QStringLiteral("&Добавить строку"), QStringLiteral("all"), this);
    add->setObjectName(QStringLiteral("AddRowButton"));
    QPushButton *remove =
        kit::glyph_button(QStringLiteral("&Удалить строку"), QStringLiteral("ignore"), this);
    remove->setObjectName(QStringLiteral("RemoveRowButton"));
    connect_handler(import, &QPushButton::clicked, this, &SectorReferencesWindow::ImportClick);
    connect_handler(add, &QPushButton::clicked, this, &SectorReferencesWindow::AddRowClick);
    connect_handler(remove, &QPushButton::clicked, this, &SectorReferencesWindow::RemoveRowClick);

    // It names a folder of the environment's: shown as the characters it holds.
    kept_in_ = kit::text_label(this, QStringLiteral("KeptInLabel"));
    kept_in_->setWordWrap(true);

    const kit::OkCancelRow buttons = kit::ok_cancel_row(this);
    connect_handler(buttons.ok, &QPushButton::clicked, this, &SectorReferencesWindow::OkClick);
    connect_handler(buttons.cancel, &QPushButton::clicked, this, &SectorReferencesWindow::CancelClick);

    auto *row_buttons = new QHBoxLayout;
    row_buttons->addWidget(import);
    row_buttons->addWidget(add);
    row_buttons->addWidget(remove);
    row_buttons->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(explanation);
    layout->addWidget(table_, 1);
    layout->addLayout(row_buttons);
    layout->addWidget(kept_in_);
    layout->addLayout(buttons.layout);
    kit::set_tab_order({table_, import, add, remove, buttons.ok, buttons.cancel});
    kit::resize_within_screen(this, QSize(860, 560));
}

const tables::SectorReferenceTable &SectorReferencesWindow::references()
{
    return *shared_references();
}

std::shared_ptr<const tables::SectorReferenceTable> SectorReferencesWindow::shared_references()
{
    if (!references_) {
        references_ = std::make_shared<const tables::SectorReferenceTable>();
        try {
            references_ = std::make_shared<const tables::SectorReferenceTable>(
                cases::read_references(cases::default_references_file()));
        } catch (const std::exception &error) {
            show_error_box(QStringLiteral("Среднеотраслевые показатели не загружены: %1")
                               .arg(QString::fromUtf8(error.what())));
        }
    }
    return references_;
}

void SectorReferencesWindow::set_references(const tables::SectorReferenceTable &references)
{
    try {
        cases::write_references(cases::default_references_file(), references);
    } catch (const std::exception &error) {
        throw std::runtime_error("Среднеотраслевые показатели не сохранены: " + std::string(error.what()));
    }
    references_ = std::make_shared<const tables::SectorReferenceTable>(references);
    if (built_ && isVisible())
        show_rows(*references_);
}

void SectorReferencesWindow::show_rows(const tables::SectorReferenceTable &rows)
{
    table_->setRowCount(static_cast<int>(rows.size()));
    for (std::size_t row = 0; row < rows.size(); ++row) {
        const auto texts = tables::texts_of(rows[row]);
        for (std::size_t column = 0; column < texts.size(); ++column)
            table_->setItem(static_cast<int>(row), static_cast<int>(column),
                new QTableWidgetItem(QString::fromStdString(texts[column])));
    }
    kept_in_->setText(
        QStringLiteral("Показатели хранятся в файле %1; в сохраняемый расчет записывается строка, "
                       "с которой он сравнивался.")
            .arg(QDir::toNativeSeparators(shown_path(cases::default_references_file()))));
}

tables::SectorReferenceTable SectorReferencesWindow::shown_rows() const
{
    tables::SectorReferenceTable rows;
    for (int row = 0; row < table_->rowCount(); ++row) {
        std::array<std::string, tables::reference_columns.size()> texts;
        bool any = false;
        for (std::size_t column = 0; column < texts.size(); ++column) {
            const QTableWidgetItem *item = table_->item(row, static_cast<int>(column));
            texts[column] = item != nullptr ? item->text().trimmed().toStdString() : std::string();
            any = any || !texts[column].empty();
        }
        // A row left empty is no row.
        if (any)
            rows.push_back(tables::row_of(texts));
    }
    return rows;
}

void SectorReferencesWindow::select_cell(int row, int column)
{
    table_->setFocus(Qt::OtherFocusReason);
    table_->setCurrentCell(row, column);
}

void SectorReferencesWindow::import_file(const QString &path)
{
    tables::SectorReferenceTable rows = shown_rows();
    try {
        files::InputFile file(QFile::encodeName(path).toStdString());
        for (const tables::SectorReferenceRow &imported : tables::read_reference_table(file)) {
            const auto same = std::find_if(
                rows.begin(), rows.end(), [&imported](const auto &row) { return same_key(row, imported); });
            if (same != rows.end())
                *same = imported;
            else
                rows.push_back(imported);
        }
    } catch (const std::exception &error) {
        throw std::runtime_error("Показатели не импортированы: " + std::string(error.what()));
    }
    show_rows(rows);
    last_import_ = QFileInfo(path).absoluteFilePath();
}

void SectorReferencesWindow::open_step()
{
    ensurePolished();
    if (!isVisible()) {
        show_rows(references());
        table_->setFocus(Qt::OtherFocusReason);
    }
    kit::show(this);
}

void SectorReferencesWindow::ImportClick()
{
    const QString path = kit::open_file_name(this, QStringLiteral("Импорт среднеотраслевых показателей"),
        kit::dialog_folder({last_import_}), QStringLiteral("Таблицы CSV (*.csv *.txt);;Все файлы (*)"));
    if (!path.isEmpty())
        import_file(path);
}

void SectorReferencesWindow::AddRowClick()
{
    const int row = table_->rowCount();
    table_->insertRow(row);
    select_cell(row, 0);
}

void SectorReferencesWindow::RemoveRowClick()
{
    const int row = table_->currentRow();
    if (row >= 0)
        table_->removeRow(row);
}

// The rows are checked, then kept for the next runs and put in force. A
// faulty row is named, and the user is taken to it; nothing is kept.
void SectorReferencesWindow::OkClick()
{
    const tables::SectorReferenceTable rows = shown_rows();
    for (std::size_t row = 0; row < rows.size(); ++row) {
        if (const auto fault = tables::reference_fault(rows[row])) {
            show_error_box(QStringLiteral("Строка %1: %2").arg(row + 1).arg(QString::fromStdString(*fault)));
            select_cell(static_cast<int>(row), 0);
            return;
        }
        for (std::size_t earlier = 0; earlier < row; ++earlier)
            if (same_key(rows[earlier], rows[row])) {
                show_error_box(
                    QStringLiteral("Строки %1 и %2 — для одного года, кода ОКВЭД и региона: оставьте одну")
                        .arg(earlier + 1)
                        .arg(row + 1));
                select_cell(static_cast<int>(row), 0);
                return;
            }
    }
    set_references(rows);
    close();
}

void SectorReferencesWindow::CancelClick()
{
    close();
}
