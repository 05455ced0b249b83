#include "calc_windows/Unit3.h"

#include "ui_Unit3.h"

#include "calc/vat_rate.h"
#include "cases/program_settings.h"
#include "window_kit/design_window.h"
#include "window_kit/error_box.h"
#include "window_kit/plain_window.h"
#include "window_kit/window_operations.h"
#include "window_kit/window_printing.h"

#include <QAccessible>
#include <QComboBox>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTimer>

#include <stdexcept>

TForm3 *Form3 = nullptr;

namespace {

// A key that would change a field's text if the field could be typed into.
bool edits_text(const QKeyEvent *key)
{
    if (key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete || key->matches(QKeySequence::Paste)
        || key->matches(QKeySequence::Cut))
        return true;
    const bool plain = (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) == 0;
    return plain && !key->text().isEmpty() && key->text().front().isPrint();
}

} // namespace

TForm3::TForm3(QWidget *parent)
    : QWidget(parent)
    , ui(this, [this] { finish_design(); })
{
    setObjectName(QStringLiteral("Form3"));
}

// The controls are in place: fonts, colours, size and position, handlers.
void TForm3::finish_design()
{
    design::apply(this);

    connect_handler(ui->BitBtn3, &QPushButton::clicked, this, &TForm3::BitBtn3Click);
    connect_handler(ui->BitBtn1, &QPushButton::clicked, this, &TForm3::BitBtn1Click);
    connect_handler(ui->BitBtn2, &QPushButton::clicked, this, &TForm3::BitBtn2Click);
    kit::close_on_escape(this);
    watch_typing_into_read_only_rates();
    build_rate_sets();
    load_rate_sets();
}

// The rate sets and the line about ст.1 take the free places of the design:
// under the left column of rates, and the row under both columns (which the
// read-only hint takes while it shows).
void TForm3::build_rate_sets()
{
    RateSetLabel = new QLabel(QStringLiteral("&Набор ставок:"), this);
    RateSetLabel->setObjectName(QStringLiteral("RateSetLabel"));
    RateSetLabel->setGeometry(8, 211, 86, 16);
    RateSetChoice = new QComboBox(this);
    RateSetChoice->setObjectName(QStringLiteral("RateSetChoice"));
    RateSetChoice->setAccessibleName(QStringLiteral("Набор ставок"));
    RateSetChoice->setGeometry(96, 207, 257, 21);
    RateSetLabel->setBuddy(RateSetChoice);
    SaveSetButton = kit::glyph_button(QStringLiteral("&Сохранить как набор…"), QStringLiteral("save"), this);
    SaveSetButton->setObjectName(QStringLiteral("SaveSetButton"));
    SaveSetButton->setGeometry(8, 232, 170, 22);
    RemoveSetButton = kit::glyph_button(QStringLiteral("&Удалить набор"), QStringLiteral("ignore"), this);
    RemoveSetButton->setObjectName(QStringLiteral("RemoveSetButton"));
    RemoveSetButton->setGeometry(183, 232, 170, 22);
    VatNote = new QLabel(this);
    VatNote->setObjectName(QStringLiteral("VatNote"));
    VatNote->setTextFormat(Qt::PlainText);
    VatNote->setGeometry(ui->ReadOnlyHint->geometry());
    for (QWidget *added : std::initializer_list<QWidget *>{
             RateSetLabel, RateSetChoice, SaveSetButton, RemoveSetButton, VatNote})
        added->show();
    // After the designed order: the drop-down and its two buttons.
    kit::set_tab_order({ui->BitBtn3, RateSetChoice, SaveSetButton, RemoveSetButton});

    connect(RateSetChoice, &QComboBox::activated, this, [this](int index) {
        guarded([this, index] {
            const QString name = RateSetChoice->itemData(index).toString();
            if (!name.isEmpty())
                choose_rate_set(name.toStdString());
        });
    });
    connect_handler(SaveSetButton, &QPushButton::clicked, this, &TForm3::SaveSetClick);
    connect_handler(RemoveSetButton, &QPushButton::clicked, this, &TForm3::RemoveSetClick);
    for (QLineEdit *field : rate_fields())
        connect(field, &QLineEdit::textChanged, this, &TForm3::show_rate_set_state);
    connect(ui->Edit1, &QLineEdit::textChanged, this, &TForm3::show_vat_note);
}

// The sets of the settings folder, and the set in force at the last run:
// its rates fill the fields. A file that cannot be read leaves the built-in
// sets, and says so once the window set is idle.
void TForm3::load_rate_sets()
{
    QStringList faults;
    try {
        sets_ = std::make_unique<cases::RateSets>(cases::default_rate_sets_file());
    } catch (const std::exception &error) {
        sets_ = std::make_unique<cases::RateSets>();
        faults << QStringLiteral("Наборы ставок не прочитаны: %1. Доступны встроенные наборы.")
                      .arg(QString::fromUtf8(error.what()));
    }
    std::string in_force;
    try {
        const cases::ProgramSettings settings = cases::read_settings(cases::default_settings_file());
        const auto found = settings.find(cases::rate_set_setting);
        if (found != settings.end())
            in_force = found->second;
    } catch (const std::exception &error) {
        faults << QStringLiteral("Настройки не прочитаны: %1. Действуют исходные ставки.")
                      .arg(QString::fromUtf8(error.what()));
    }
    // The first start: the design's rates, as the fields already hold them.
    if (const cases::RateSet *set = sets_->find(in_force)) {
        set_rate_texts(set->rates);
        chosen_ = set->name;
    } else {
        chosen_ = cases::design_rate_set_name;
    }
    fill_rate_set_choice();
    show_rate_set_state();
    show_vat_note();
    if (!faults.isEmpty())
        QTimer::singleShot(0, this, [faults] { show_error_box(faults.join(u'\n')); });
}

void TForm3::fill_rate_set_choice()
{
    const QSignalBlocker quiet(RateSetChoice);
    RateSetChoice->clear();
    // The window's own rates: shown while the fields hold no set, never chosen.
    RateSetChoice->addItem(QString::fromUtf8(cases::window_rates_name.data(),
                               static_cast<qsizetype>(cases::window_rates_name.size())),
        QString());
    if (auto *model = qobject_cast<QStandardItemModel *>(RateSetChoice->model()))
        model->item(0)->setEnabled(false);
    for (const cases::RateSet &set : sets_->all())
        RateSetChoice->addItem(QString::fromStdString(set.name), QString::fromStdString(set.name));
}

// The drop-down shows the set the fields hold, or the window's own rates;
// only a set of the inspector's can be removed.
void TForm3::show_rate_set_state()
{
    if (RateSetChoice == nullptr)
        return;
    const std::string name = rate_set_name();
    const int index = name.empty() ? 0 : RateSetChoice->findData(QString::fromStdString(name));
    const QSignalBlocker quiet(RateSetChoice);
    RateSetChoice->setCurrentIndex(std::max(index, 0));
    const cases::RateSet *set = sets_->find(name);
    RemoveSetButton->setEnabled(set != nullptr && !set->built_in);
}

// The hint and the line about ст.1 share their row: the hint, while it
// shows, in place of the line.
void TForm3::show_read_only_hint(bool shown)
{
    ui->ReadOnlyHint->setVisible(shown);
    if (VatNote != nullptr)
        VatNote->setVisible(!shown);
}

void TForm3::show_vat_note()
{
    VatNote->setText(QString::fromStdString(calc::vat_rate_note(ui->Edit1->text().toStdString())));
}

// The hint, on the free row between the rates and the buttons, waits for
// a user who types into a read-only rate.
void TForm3::watch_typing_into_read_only_rates()
{
    ui->ReadOnlyHint->hide();
    for (QLineEdit *field : rate_fields())
        field->installEventFilter(this);
}

// Typing into a read-only rate shows the hint, once: it stays until the
// rates are unlocked or the window is opened again.
bool TForm3::eventFilter(QObject *watched, QEvent *event)
{
    auto *field = qobject_cast<QLineEdit *>(watched);
    if (field != nullptr && field->isReadOnly() && event->type() == QEvent::KeyPress
        && edits_text(static_cast<QKeyEvent *>(event)) && !ui->ReadOnlyHint->isVisible()) {
        show_read_only_hint(true);
        QAccessibleEvent shown(ui->ReadOnlyHint, QAccessible::Alert);
        QAccessible::updateAccessibility(&shown);
    }
    return QWidget::eventFilter(watched, event);
}

TForm3::~TForm3() = default;

void TForm3::open_step()
{
    set_rates_read_only(true);
    show_read_only_hint(false);
    kit::show(this);
}

QList<QLineEdit *> TForm3::rate_fields() const
{
    return {ui->Edit1, ui->Edit2, ui->Edit3, ui->Edit4, ui->Edit5, ui->Edit6, ui->Edit7, ui->Edit8, ui->Edit9,
        ui->Edit10, ui->Edit11, ui->Edit12, ui->Edit13};
}

calc::RateTexts TForm3::rate_texts() const
{
    calc::RateTexts texts;
    const QList<QLineEdit *> fields = rate_fields();
    for (qsizetype i = 0; i < fields.size(); ++i)
        texts.at(static_cast<std::size_t>(i)) = fields[i]->text().toStdString();
    return texts;
}

void TForm3::set_rate_texts(const calc::RateTexts &texts, const std::string &rate_set)
{
    put_in_ = rate_set;
    const QList<QLineEdit *> fields = rate_fields();
    for (qsizetype i = 0; i < fields.size(); ++i) {
        fields[i]->setText(QString::fromStdString(texts.at(static_cast<std::size_t>(i))));
        fields[i]->setCursorPosition(0);
    }
}

std::string TForm3::rate_set_name() const
{
    ui.build();
    const calc::RateTexts texts = rate_texts();
    for (const std::string *name : {&chosen_, &put_in_}) {
        const cases::RateSet *set = sets_->find(*name);
        if (set != nullptr && set->rates == texts)
            return set->name;
    }
    return {};
}

const cases::RateSets &TForm3::rate_sets() const
{
    ui.build();
    return *sets_;
}

bool TForm3::choose_rate_set(const std::string &name)
{
    ui.build();
    const cases::RateSet *set = sets_->find(name);
    if (set == nullptr)
        return false;
    chosen_ = set->name;
    set_rate_texts(set->rates, set->name);
    show_rate_set_state();
    try {
        cases::write_setting(cases::default_settings_file(), cases::rate_set_setting, chosen_);
    } catch (const std::exception &error) {
        throw std::runtime_error(
            "Набор ставок «" + chosen_ + "» действует, но к следующему запуску не запомнен: " + error.what());
    }
    return true;
}

void TForm3::save_rate_set(const std::string &name)
{
    ui.build();
    const calc::RateTexts rates = rate_texts();
    try {
        sets_->save(name, rates);
    } catch (const std::exception &error) {
        throw std::runtime_error("Набор ставок не сохранен: " + std::string(error.what()));
    }
    fill_rate_set_choice();
    choose_rate_set(name);
}

void TForm3::remove_rate_set()
{
    ui.build();
    const std::string name = rate_set_name();
    try {
        if (name.empty() || !sets_->remove(name))
            return;
    } catch (const std::exception &error) {
        throw std::runtime_error("Набор ставок не удален: " + std::string(error.what()));
    }
    chosen_.clear();
    fill_rate_set_choice();
    show_rate_set_state();
}

// Asks for the name; a set of the inspector's of that name is replaced only
// when the inspector says so.
void TForm3::SaveSetClick()
{
    bool accepted = false;
    const QString typed = QInputDialog::getText(this, QStringLiteral("Сохранить как набор"),
        QStringLiteral("Имя набора ставок (например, год):"), QLineEdit::Normal,
        QString::fromStdString(rate_set_name()), &accepted);
    if (!accepted)
        return;
    const std::string name = typed.trimmed().toStdString();
    if (const auto fault = cases::rate_set_name_fault(name))
        throw std::runtime_error("Набор ставок не сохранен: " + *fault);
    if (sets_->find(name) != nullptr
        && QMessageBox::question(this, windowTitle(),
               QStringLiteral("Набор «%1» уже есть. Заменить его ставки ставками окна?").arg(typed.trimmed()))
            != QMessageBox::Yes)
        return;
    save_rate_set(name);
}

void TForm3::RemoveSetClick()
{
    const std::string name = rate_set_name();
    if (name.empty())
        return;
    if (QMessageBox::question(this, windowTitle(),
            QStringLiteral("Удалить набор ставок «%1»? Ставки в окне останутся.")
                .arg(QString::fromStdString(name)))
        != QMessageBox::Yes)
        return;
    remove_rate_set();
}

void TForm3::set_rates_read_only(bool read_only)
{
    for (QLineEdit *field : rate_fields())
        field->setReadOnly(read_only);
}

void TForm3::select_rate(std::size_t index)
{
    QLineEdit *field = rate_fields().at(static_cast<qsizetype>(index));
    field->setFocus(Qt::OtherFocusReason);
    field->selectAll();
}

// Unlocks the rates; they lose the read-only look, and the hint, if shown,
// has done its work.
void TForm3::BitBtn3Click()
{
    set_rates_read_only(false);
    show_read_only_hint(false);
}

void TForm3::BitBtn1Click()
{
    close();
}

namespace {

// This window's print geometry: its outer size while printing
// and afterwards; the rates are read-only after a print.
constexpr QSize print_size(665, 315);
constexpr QSize size_after_printing(665, 370);

} // namespace

// The picture shows the rates, not the hint.
void TForm3::BitBtn2Click()
{
    show_read_only_hint(false);
    kit::print_window_routine(this, ui->Panel1,
        kit::PrintGeometry{print_size, size_after_printing, rate_fields(), {SaveSetButton, RemoveSetButton}});
}
