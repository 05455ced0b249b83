#include "case_fixtures.h"
#include "controls.h"
#include "cp1251_bytes.h"
#include "file_dialog_answer.h"
#include "scratch_mount.h"
#include "window_set_fixture.h"

#include "access/test1_2.h"
#include "calc_windows/Unit20.h"
#include "calc_windows/Unit3.h"
#include "calc_windows/Unit5.h"
#include "case_windows/current_case.h"
#include "case_windows/firm_details_window.h"
#include "case_windows/paid_taxes_window.h"
#include "case_windows/sector_references_window.h"
#include "cases/case_figures.h"
#include "cases/case_file.h"
#include "report/report_window.h"
#include "shell/Unitmenu.h"
#include "shell/window_set.h"
#include "window_kit/design_window.h"
#include "window_kit/error_box.h"
#include "window_kit/window_operations.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <sys/stat.h>

Q_DECLARE_METATYPE(cases::Case)

namespace {

// Makes a case the current one, as a firm opened from a table would be;
// what its computation says is not this test's concern.
void put_into_windows(ModalCatcher &catcher, const cases::Case &kept)
{
    shell::current_case()->show(kept);
    Form5->hide();
    QTest::qWait(20);
    catcher.clear();
}

QByteArray bytes_of(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool write_bytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QStringList result_texts()
{
    QStringList texts;
    for (const QLineEdit *field : Form5->result_fields())
        texts << field->text();
    return texts;
}

} // namespace

class CaseWindowsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { shell::prepare_application(); }
    void init();
    void cleanup();

    void details_window_refuses_a_wrong_taxpayer_number_naming_the_digit();
    void details_window_cancel_and_escape_keep_the_case_details();
    void new_windows_are_usable_from_the_keyboard_data();
    void new_windows_are_usable_from_the_keyboard();

    void save_then_open_gives_back_every_text_data();
    void save_then_open_gives_back_every_text();
    void opened_case_with_a_refused_text_leads_to_it();
    void bad_case_file_changes_nothing_data();
    void bad_case_file_changes_nothing();
    void failed_save_says_why_and_keeps_the_old_file();
    void menu_items_ask_for_the_file();
    void shortcuts_work_only_after_the_login();
    void offered_names_fit_the_file_system_data();
    void offered_names_fit_the_file_system();
    void typed_name_too_long_is_named_as_such();

    void paid_taxes_typed_as_russians_type_them_data();
    void paid_taxes_typed_as_russians_type_them();
    void sector_window_says_where_averages_are_published_and_keeps_them();
    void references_imported_from_a_spreadsheet();
    void sector_references_of_an_opened_case();

private:
    WindowSetFixture program_;
    std::unique_ptr<QTemporaryDir> dir_;
};

void CaseWindowsTest::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    CHECKED(program_.set_up());
    // The user's settings of this test alone, in a folder the test knows.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir_->filePath(QStringLiteral("config"))));
}

void CaseWindowsTest::cleanup()
{
    program_.tear_down();
    dir_.reset();
}

void CaseWindowsTest::details_window_refuses_a_wrong_taxpayer_number_naming_the_digit()
{
    control<QAction>(Form_main, "FirmDetailsItem")->trigger();
    QVERIFY(firm_details_window->isVisible());
    QCOMPARE(firm_details_window->windowTitle(), QStringLiteral("Реквизиты фирмы"));
    // Typed (QTest types Latin letters only).
    control<QLineEdit>(firm_details_window, "NameEdit")->insert(QStringLiteral("ООО «Ромашка»"));
    auto *inn = control<QLineEdit>(firm_details_window, "InnEdit");
    QTest::keyClicks(inn, QStringLiteral("7707083894"));
    QTest::keyClicks(control<QLineEdit>(firm_details_window, "PeriodEdit"), QStringLiteral("03.2024"));

    QTest::mouseClick(control<QPushButton>(firm_details_window, "OkButton"), Qt::LeftButton);
    QCOMPARE(program_.catcher().texts(),
        QStringList{"ИНН «7707083894»: не сходится контрольная 10-я цифра — по контрольной сумме она должна "
                    "быть 3."});
    QVERIFY(firm_details_window->isVisible());
    QCOMPARE(firm_details_window->focusWidget(), static_cast<QWidget *>(inn));
    QCOMPARE(inn->selectedText(), QStringLiteral("7707083894"));
    QVERIFY(firm_details_window->details().empty());

    // Typed over, the number is accepted; Enter presses "ОК".
    QTest::keyClicks(inn, QStringLiteral("7707083893"));
    QTest::keyClick(inn, Qt::Key_Return);
    QVERIFY(!firm_details_window->isVisible());
    QCOMPARE(firm_details_window->details(),
        (cases::FirmDetails{"ООО «Ромашка»", "7707083893", "", "03.2024", "", "", ""}));
    QCOMPARE(program_.catcher().texts().size(), 1);
}

void CaseWindowsTest::details_window_cancel_and_escape_keep_the_case_details()
{
    firm_details_window->set_details(firm_case().details);
    for (const bool escape : {false, true}) {
        firm_details_window->open_step();
        auto *name = control<QLineEdit>(firm_details_window, "NameEdit");
        QCOMPARE(name->text(), QStringLiteral("ООО «Ромашка»"));
        name->setText(QStringLiteral("другое"));
        if (escape)
            QTest::keyClick(name, Qt::Key_Escape);
        else
            QTest::mouseClick(control<QPushButton>(firm_details_window, "CancelButton"), Qt::LeftButton);
        QVERIFY(!firm_details_window->isVisible());
        QCOMPARE(firm_details_window->details(), firm_case().details);
    }
}

void CaseWindowsTest::new_windows_are_usable_from_the_keyboard_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QStringList>("order");

    QTest::newRow("firm details") << "FirmDetailsItem"
                                  << QStringList{"NameEdit", "InnEdit", "KppEdit", "PeriodEdit",
                                         "InspectorEdit", "OkvedEdit", "RegionEdit", "OkButton",
                                         "CancelButton"};
    QTest::newRow("paid taxes") << "PaidTaxesItem"
                                << QStringList{"PaidVatEdit", "PaidProfitTaxEdit", "PaidPropertyTaxEdit",
                                       "PaidIncomeTaxEdit", "PaidContributionsEdit", "PaidOtherTaxesEdit",
                                       "OkButton", "CancelButton"};
    QTest::newRow("sector references") << "SectorReferencesItem"
                                       << QStringList{"ReferencesTable", "ImportButton", "AddRowButton",
                                              "RemoveRowButton", "OkButton", "CancelButton"};
}

// Every field has an accessible name and a caption whose letter reaches it;
// Tab visits the fields, then the buttons; the first field has the focus.
void CaseWindowsTest::new_windows_are_usable_from_the_keyboard()
{
    QFETCH(QString, item);
    QFETCH(QStringList, order);
    control<QAction>(Form_main, qPrintable(item))->trigger();
    QWidget *window = QApplication::activeWindow();
    for (QWidget *shown : shell::case_windows())
        if (shown->isVisible())
            window = shown;
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QCOMPARE(window->palette().color(QPalette::Window), design::button_face());

    QWidget *first = window->findChild<QWidget *>(order.first());
    QCOMPARE(window->focusWidget(), first);
    QStringList visited{first->objectName()};
    for (QWidget *widget = first->nextInFocusChain(); widget != first && visited.size() < 20;
         widget = widget->nextInFocusChain())
        if (widget->focusPolicy() & Qt::TabFocus && widget->isVisible() && widget->window() == window)
            visited << widget->objectName();
    QCOMPARE(visited, order);

    for (QWidget *control : window->findChildren<QWidget *>())
        if (control->focusPolicy() & Qt::TabFocus && !control->objectName().startsWith(QLatin1String("qt_"))
            && qobject_cast<QAbstractButton *>(control) == nullptr)
            QVERIFY2(!control->accessibleName().isEmpty(), qPrintable(control->objectName()));
    for (QLineEdit *field : window->findChildren<QLineEdit *>()) {
        QVERIFY2(!field->accessibleName().isEmpty(), qPrintable(field->objectName()));
        bool captioned = false;
        for (const QLabel *label : window->findChildren<QLabel *>())
            captioned = captioned || (label->buddy() == field && label->text().contains(u'&'));
        QVERIFY2(captioned, qPrintable(field->objectName()));
    }
    QTest::keyClick(window, Qt::Key_Escape);
    QVERIFY(!window->isVisible());
}

void CaseWindowsTest::save_then_open_gives_back_every_text_data()
{
    QTest::addColumn<cases::Case>("kept");

    QTest::newRow("a firm") << firm_case();
    cases::Case awkward = firm_case();
    awkward.details.name = "ООО \"Рога; и, копыта\"\r\nфилиал\nN 2";
    awkward.details.inspector = " Иванов\t";
    awkward.details.inn = "7707083894";
    QTest::newRow("quotes, separators and line breaks in the name") << awkward;
    cases::Case refused = firm_case();
    refused.inputs = {"1 000 000", "12,5", "", " 8", "2e5 ", "-.", "+1E400"};
    refused.rates[0] = "16.67%";
    refused.rates[12] = "";
    // The window's own rates, no set's.
    refused.rate_set.clear();
    QTest::newRow("texts the computation refuses") << refused;
}

// What the windows hold is saved, and an opened case gives it back: the
// details, the twenty texts and the sector's averages.
void CaseWindowsTest::save_then_open_gives_back_every_text()
{
    QFETCH(cases::Case, kept);
    const QString path = dir_->filePath(QStringLiteral("case.csv"));
    put_into_windows(program_.catcher(), kept);
    shell::current_case()->save(path);
    QCOMPARE(shell::current_case()->file(), path);

    put_into_windows(program_.catcher(), design_case());
    program_.catcher().clear();
    guarded([&path] { shell::current_case()->open(path); });
    QCOMPARE(shell::current_case()->value(), kept);
    QVERIFY(Form5->isVisible());
    if (kept.inputs == firm_case().inputs && kept.rates == firm_case().rates) {
        QCOMPARE(program_.catcher().texts(), QStringList());
        QCOMPARE(result_texts().first(), QStringLiteral("1000000.00"));
        QCOMPARE(result_texts().last(), QStringLiteral("      5.15"));
    } else {
        // Opening computes: a text the computation refuses is reported.
        QCOMPARE(program_.catcher().texts().size(), 1);
    }
}

void CaseWindowsTest::opened_case_with_a_refused_text_leads_to_it()
{
    cases::Case refused = firm_case();
    refused.inputs[1] = "12,5";
    const QString path = dir_->filePath(QStringLiteral("refused.csv"));
    cases::write_case(path.toStdString(), refused);
    guarded([&path] { shell::current_case()->open(path); });
    QCOMPARE(program_.catcher().texts(),
        QStringList{
            "Поле \"% прямых затрат\" содержит неверное число \"12,5\": ошибка в символе 3. Десятичный "
            "разделитель — точка, а не запятая."});
    QVERIFY(Form20->isVisible());
    QCOMPARE(control<QLineEdit>(Form20, "Edit2")->selectedText(), QStringLiteral("12,5"));
}

void CaseWindowsTest::bad_case_file_changes_nothing_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    // What follows the file's name, as the error box shows it: a message
    // ending in a bracket gets no point.
    QTest::addColumn<QString>("reason");

    QTest::newRow("no K")
        << "no_k.csv" << QByteArray("S;pz;n;w;y3;y4\r\n1;2;3;4;5;6\r\n")
        << ", строка 1: в заголовке нет обязательного столбца «K» (Среднегодовая стоимость имущества)";
    QTest::newRow("two rows") << "two.csv"
                              << QByteArray("S;pz;n;w;K;y3;y4\r\n1;2;3;4;5;6;7\r\n1;2;3;4;5;6;7\r\n")
                              << ", строка 3: в файле больше одной строки расчета: здесь начинается вторая.";
    QTest::newRow("missing") << "missing.csv" << QByteArray()
                             << ": не удаётся открыть: нет такого файла или папки.";
    QTest::newRow("a FIFO") << "fifo.csv" << QByteArray()
                            << ": это не обычный файл, а устройство, канал или сокет.";
    QTest::newRow("a folder") << "folder.csv" << QByteArray() << ": это папка, а не файл.";
}

// A file that is not a case: one message naming the file and what is wrong,
// and the windows keep what they held.
void CaseWindowsTest::bad_case_file_changes_nothing()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    const QString path = dir_->filePath(name);
    if (name == QLatin1String("fifo.csv"))
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else if (name == QLatin1String("folder.csv"))
        QVERIFY(QDir().mkdir(path));
    else if (!bytes.isEmpty())
        QVERIFY(write_bytes(path, bytes));

    put_into_windows(program_.catcher(), firm_case());
    const QStringList results_before = result_texts();
    guarded([&path] { shell::current_case()->open(path); });
    QCOMPARE(program_.catcher().texts(), QStringList{QStringLiteral("Расчет не открыт: ") + path + reason});
    QCOMPARE(shell::current_case()->value(), firm_case());
    QCOMPARE(result_texts(), results_before);
    QVERIFY(!Form5->isVisible());
    QCOMPARE(shell::current_case()->file(), QString());
}

void CaseWindowsTest::failed_save_says_why_and_keeps_the_old_file()
{
    ScratchMount mount;
    if (!mount.mounted())
        QSKIP("mounting a tmpfs needs root");
    const QString path = mount.path(QStringLiteral("firm.csv"));
    put_into_windows(program_.catcher(), firm_case());
    shell::current_case()->save(path);
    const QByteArray old = bytes_of(path);
    QVERIFY(mount.make_folder_read_only());

    Form20->set_input_texts({"2000000", "80", "8", "3000", "200000", "10000", "8000"});
    guarded([&path] { shell::current_case()->save(path); });
    QCOMPARE(program_.catcher().texts(),
        QStringList{QStringLiteral("Расчет не сохранен: %1: не удаётся создать файл в папке «%2»: файловая "
                                   "система только для чтения.")
                        .arg(path, mount.path())});
    QCOMPARE(bytes_of(path), old);
}

void CaseWindowsTest::menu_items_ask_for_the_file()
{
    put_into_windows(program_.catcher(), firm_case());
    const QString path = dir_->filePath(QStringLiteral("chosen.csv"));
    {
        FileDialogAnswer answer(choose(path));
        control<QAction>(Form_main, "SaveCaseItem")->trigger();
        QCOMPARE(answer.seen(), QStringLiteral("Сохранить расчет"));
        QCOMPARE(QFileInfo(answer.offered()).fileName(), QStringLiteral("ООО «Ромашка» 03.2024.csv"));
    }
    QCOMPARE(program_.catcher().texts(), QStringList());
    QCOMPARE(cases::read_case(path.toStdString()), firm_case());

    put_into_windows(program_.catcher(), design_case());
    {
        FileDialogAnswer answer(choose(path));
        control<QAction>(Form_main, "OpenCaseItem")->trigger();
        QCOMPARE(answer.seen(), QStringLiteral("Открыть расчет"));
    }
    QCOMPARE(shell::current_case()->value(), firm_case());
    {
        // Cancelled, a dialog changes nothing.
        FileDialogAnswer answer([](QFileDialog *dialog) { dialog->reject(); });
        put_into_windows(program_.catcher(), design_case());
        control<QAction>(Form_main, "OpenCaseItem")->trigger();
        QVERIFY(!answer.seen().isEmpty());
    }
    QCOMPARE(shell::current_case()->value(), design_case());
    QCOMPARE(program_.catcher().texts(), QStringList());
}

// The case items' shortcuts reach the whole program once the main menu is
// there, and nothing before the password has been given.
void CaseWindowsTest::shortcuts_work_only_after_the_login()
{
    QCOMPARE(control<QAction>(Form_main, "OpenCaseItem")->shortcut(), QKeySequence(QStringLiteral("Ctrl+O")));
    QCOMPARE(control<QAction>(Form_main, "SaveCaseItem")->shortcut(), QKeySequence(QStringLiteral("Ctrl+S")));
    QCOMPARE(control<QAction>(Form_main, "ReportItem")->shortcut(), QKeySequence(QStringLiteral("Ctrl+R")));

    kit::show(Form1);
    QVERIFY(QTest::qWaitForWindowActive(Form1));
    QTest::keyClick(Form1, Qt::Key_R, Qt::ControlModifier);
    QVERIFY(!report_window->isVisible());

    kit::show(Form_main);
    kit::show(Form20);
    QVERIFY(QTest::qWaitForWindowActive(Form20));
    QTest::keyClick(Form20, Qt::Key_R, Qt::ControlModifier);
    QVERIFY(report_window->isVisible());
}

// The names the save dialogs offer for a case and its report fit in a file
// name, their suffix with them, cut at the end of a character; saving under
// them works.
void CaseWindowsTest::offered_names_fit_the_file_system_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("133 Cyrillic letters") << QString(133, QChar(u'Ж'));
    QTest::newRow("300 Latin letters") << QString(300, QChar(u'x'));
    // Four bytes a character: the cut may not split one.
    QTest::newRow("letters with an accent") << QStringLiteral("е\u0301").repeated(100);
    QTest::newRow("letters beyond the basic plane") << QStringLiteral("\U0001D538").repeated(100);
}

void CaseWindowsTest::offered_names_fit_the_file_system()
{
    QFETCH(QString, name);
    cases::Case kept = firm_case();
    kept.details.name = name.toStdString();
    put_into_windows(program_.catcher(), kept);
    const QString folder = dir_->path();
    const auto check_offered = [&folder](
                                   const QString &offered, const QString &whole, const QString &suffix) {
        const QString file = QFileInfo(offered).fileName();
        const QByteArray bytes = QFile::encodeName(file);
        QVERIFY2(bytes.size() <= 255 && bytes.size() > 255 - 4, bytes.constData());
        QVERIFY2(file.endsWith(suffix), qPrintable(file));
        const QString stem = file.chopped(suffix.size());
        QVERIFY2(whole.startsWith(stem), qPrintable(file));
        // Cut between two characters: what follows is no accent, and no half
        // of a character beyond the basic plane is left.
        QVERIFY(!whole.at(stem.size()).isMark() && !whole.at(stem.size()).isLowSurrogate());
        QVERIFY2(QFileInfo::exists(QDir(folder).filePath(file)), qPrintable(file));
    };

    {
        FileDialogAnswer answer(take_offered_name_in(folder));
        control<QAction>(Form_main, "SaveCaseItem")->trigger();
        check_offered(answer.offered(), name + QStringLiteral(" 03.2024"), QStringLiteral(".csv"));
    }
    {
        FileDialogAnswer answer(take_offered_name_in(folder));
        report_window->show_report(kept);
        report_window->SavePdfClick();
        check_offered(answer.offered(), name + QStringLiteral(" 03.2024"), QStringLiteral(".pdf"));
    }
    QCOMPARE(program_.catcher().texts(), QStringList());
}

// A typed name longer than a file name can be is refused as such, not as a
// fault of its folder.
void CaseWindowsTest::typed_name_too_long_is_named_as_such()
{
    put_into_windows(program_.catcher(), firm_case());
    const QString path = dir_->filePath(QString(128, QChar(u'Ж')) + QStringLiteral(".csv"));
    guarded([&path] { shell::current_case()->save(path); });
    QCOMPARE(program_.catcher().texts(),
        QStringList{QStringLiteral("Расчет не сохранен: %1: не удаётся записать: имя файла длиннее, чем "
                                   "допускает файловая система (255 байт)")
                        .arg(path)});
    QVERIFY(!QFileInfo::exists(path));
}

void CaseWindowsTest::paid_taxes_typed_as_russians_type_them_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("amount"); // NaN: refused

    const double refused = std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("digit groups and a decimal comma") << "125 000,50" << 125000.5;
    QTest::newRow("a decimal point") << "125000.50" << 125000.5;
    QTest::newRow("no-break spaces, as a document has them") << "1\u00A0250\u00A0000,5" << 1250000.5;
    QTest::newRow("narrow no-break spaces") << "33\u202F340" << 33340.0;
    QTest::newRow("spaces around") << "  33 340  " << 33340.0;
    QTest::newRow("a refund") << "-500,25" << -500.25;
    QTest::newRow("nothing paid") << "0" << 0.0;
    QTest::newRow("two commas") << "12,5,0" << refused;
    QTest::newRow("groups of two") << "1 00 000" << refused;
    QTest::newRow("points between the groups") << "1.250.000" << refused;
    QTest::newRow("a unit") << "125 000 руб." << refused;
}

// The paid taxes window takes amounts as Russians type them, and the case
// reads them so; an amount that is no number is named and not taken.
void CaseWindowsTest::paid_taxes_typed_as_russians_type_them()
{
    QFETCH(QString, typed);
    QFETCH(double, amount);
    control<QAction>(Form_main, "PaidTaxesItem")->trigger();
    QVERIFY(paid_taxes_window->isVisible());
    control<QLineEdit>(paid_taxes_window, "PaidVatEdit")->setText(typed);
    control<QPushButton>(paid_taxes_window, "OkButton")->click();
    if (std::isnan(amount)) {
        QCOMPARE(program_.catcher().texts(),
            QStringList{
                QStringLiteral("«Уплачено НДС»: «%1» — не число; суммы пишутся цифрами, например 125 000,50.")
                    .arg(typed.trimmed())});
        QVERIFY(paid_taxes_window->isVisible());
        QCOMPARE(paid_taxes_window->paid()[0], std::string());
        return;
    }
    QCOMPARE(program_.catcher().texts(), QStringList());
    QVERIFY(!paid_taxes_window->isVisible());
    QCOMPARE(QString::fromStdString(paid_taxes_window->paid()[0]), typed.trimmed());
    const cases::CaseFigures figures = cases::figures_of(shell::current_case()->value(), {});
    QCOMPARE(figures.paid[0], std::optional(amount));
    // Computed as that amount: the firm paid it, beside the model's VAT.
    QVERIFY(figures.taxes.has_value());
    QCOMPARE((*figures.taxes)[0].paid, amount);
}

void CaseWindowsTest::sector_window_says_where_averages_are_published_and_keeps_them()
{
    control<QAction>(Form_main, "SectorReferencesItem")->trigger();
    QVERIFY(sector_references_window->isVisible());
    const QString where = control<QLabel>(sector_references_window, "WherePublishedLabel")->text();
    for (const char *words :
        {"nalog.gov.ru", "ежегодно", "Концепция системы планирования выездных налоговых проверок",
            "ММ-3-06/333@", "приложении 3", "приложении 4", "Росстат"})
        QVERIFY2(where.contains(QString::fromUtf8(words)), words);
    const QString file = dir_->filePath(QStringLiteral("config/kalventa/sector-references.csv"));
    QVERIFY(control<QLabel>(sector_references_window, "KeptInLabel")->text().contains(file));

    // Rows typed, numbers as Russians write them; a faulty row is named.
    auto *table = control<QTableWidget>(sector_references_window, "ReferencesTable");
    const QStringList first{"2025", "46", "", "3,2", "12,5", "", "80 000"};
    const QStringList second{"2025", "46.3", "777", "2.9", "10", "", ""};
    for (const QStringList &row : {first, second}) {
        QTest::mouseClick(control<QPushButton>(sector_references_window, "AddRowButton"), Qt::LeftButton);
        for (int column = 0; column < row.size(); ++column)
            table->setItem(table->rowCount() - 1, column, new QTableWidgetItem(row[column]));
    }
    QTest::mouseClick(control<QPushButton>(sector_references_window, "OkButton"), Qt::LeftButton);
    QCOMPARE(program_.catcher().texts(),
        QStringList{
            "Строка 2: столбец «Регион»: «777» — не код региона; код — две цифры (77), для всей страны "
            "столбец пуст."});
    QVERIFY(sector_references_window->isVisible());
    QCOMPARE(table->currentRow(), 1);
    QVERIFY(!QFile::exists(file));

    table->item(1, 2)->setText(QStringLiteral("77"));
    QTest::mouseClick(control<QPushButton>(sector_references_window, "OkButton"), Qt::LeftButton);
    QVERIFY(!sector_references_window->isVisible());
    const tables::SectorReferenceTable kept{
        {"2025", "46", "", "3,2", "12,5", "", "80 000"}, {"2025", "46.3", "77", "2.9", "10", "", ""}};
    QCOMPARE(sector_references_window->references(), kept);
    QVERIFY(QFile::exists(file));

    // The next run of the program finds them.
    program_.recreate();
    QCOMPARE(sector_references_window->references(), kept);
    QCOMPARE(program_.catcher().texts(), QStringList());
}

// A table from the statistics service's or the tax service's files, saved by
// a Russian spreadsheet program, is added to the rows: a row of the same
// year, code and region replaces the one shown.
void CaseWindowsTest::references_imported_from_a_spreadsheet()
{
    sector_references_window->set_references({{"2025", "46", "", "3.2", "12.5", "", ""}});
    const QString path = dir_->filePath(QStringLiteral("показатели.csv"));
    QVERIFY(write_bytes(path,
        cp1251(
            QStringLiteral("Год;Код ОКВЭД;Регион;Налоговая нагрузка, %;Рентабельность проданных товаров, %;"
                           "Средняя зарплата, руб.\r\n2025;46;;3,4;11,9;81 000\r\n2024;46;50;2,8;9,5;"
                           "72 500\r\n"))));
    sector_references_window->open_step();
    guarded([&path] { sector_references_window->import_file(path); });
    QCOMPARE(program_.catcher().texts(), QStringList());
    QTest::mouseClick(control<QPushButton>(sector_references_window, "OkButton"), Qt::LeftButton);
    QCOMPARE(sector_references_window->references(),
        (tables::SectorReferenceTable{{"2025", "46", "", "3,4", "11,9", "", "81 000"},
            {"2024", "46", "50", "2,8", "9,5", "", "72 500"}}));

    QVERIFY(write_bytes(path, "Год;Код ОКВЭД\r\n2025;46\r\n"));
    sector_references_window->open_step();
    guarded([&path] { sector_references_window->import_file(path); });
    QCOMPARE(program_.catcher().texts().size(), 1);
    QVERIFY(program_.catcher().texts()[0].startsWith(QStringLiteral("Показатели не импортированы: ") + path));
}

// A case is compared with the references' row of its year, code and region;
// without one, with the row its case file recorded. Opening a case changes
// nothing in the references kept.
void CaseWindowsTest::sector_references_of_an_opened_case()
{
    sector_references_window->set_references({{"2024", "46", "", "10", "15", "", "70000"}});
    const QString file = dir_->filePath(QStringLiteral("config/kalventa/sector-references.csv"));
    const QByteArray kept = bytes_of(file);

    // The firm's period is March 2024: the table's 2024 row.
    const QString path = dir_->filePath(QStringLiteral("firm.csv"));
    cases::write_case(path.toStdString(), firm_case());
    guarded([&path] { shell::current_case()->open(path); });
    QCOMPARE(shell::current_case()->value().sector,
        std::optional<tables::SectorReferenceRow>({"2024", "46", "", "10", "15", "", "70000"}));

    // Of 2025 the table has no row: the one the file recorded.
    cases::Case later = firm_case();
    later.details.period = "03.2025";
    cases::write_case(path.toStdString(), later);
    guarded([&path] { shell::current_case()->open(path); });
    QCOMPARE(shell::current_case()->value().sector, firm_case().sector);
    QCOMPARE(bytes_of(file), kept);
    QCOMPARE(program_.catcher().texts(), QStringList());
}

QTEST_MAIN(CaseWindowsTest)
#include "tst_case_windows.moc"
