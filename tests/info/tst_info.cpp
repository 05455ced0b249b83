#include "build_settings.h"
#include "controls.h"
#include "window_set_fixture.h"

#include "info/Unit4.h"
#include "info/manual_window.h"
#include "info/titul.h"
#include "shell/Unitmenu.h"
#include "shell/window_set.h"
#include "window_kit/design_window.h"
#include "window_kit/window_operations.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QClipboard>
#include <QFontInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QUrl>

namespace {

// The help text as this build configured it (resources/help/help_text.txt.in
// with the initial password filled in), read from the build tree now: the
// file that is compiled in. Its lines end in a newline each; the help box
// holds no empty line after the last.
QStringList configured_help_lines()
{
    QFile file(QStringLiteral(KALVENTA_HELP_TEXT_FILE));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(file.readAll());
    if (!text.endsWith(QLatin1Char('\n')))
        return {};
    text.chop(1);
    return text.split(QLatin1Char('\n'));
}

// The first line of the shipped password file: the initial password.
QString shipped_password()
{
    QFile file(QStringLiteral(KALVENTA_DATA_DIR "/persent.txt"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("<no persent.txt>");
    const QByteArray bytes = file.readAll();
    return QString::fromLatin1(bytes.left(bytes.indexOf('\r')));
}

QImage image_of(const QIcon &icon)
{
    return icon.pixmap(QSize(16, 16)).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QString text_of(const QWidget *control)
{
    if (auto *label = qobject_cast<const QLabel *>(control))
        return label->text();
    if (auto *button = qobject_cast<const QAbstractButton *>(control))
        return button->text();
    return {};
}

// A caption as drawn: "&" marks the Alt letter and is not shown.
QString shown_caption(QString text)
{
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

// Room for a button's icon and caption inside its bevel and margins.
QRect caption_room(const QPushButton *button)
{
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    option.icon = button->icon();
    option.iconSize = button->iconSize();
    return button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
}

int caption_width(const QPushButton *button)
{
    const int text = button->fontMetrics().horizontalAdvance(shown_caption(button->text()));
    // The toolkit puts 4 pixels between the glyph and the caption.
    return button->icon().isNull() ? text : text + button->iconSize().width() + 4;
}

QString path_of(const QWidget *widget)
{
    return widget->window()->objectName() + QLatin1Char('.') + widget->objectName();
}

} // namespace

class InfoTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { shell::prepare_application(); }
    void init();
    void cleanup();

    void help_text_is_the_configured_text();
    void help_line_4_announces_the_initial_password_of_the_shipped_file();
    void help_text_cannot_be_edited_data();
    void help_text_cannot_be_edited();
    void help_text_scrolls_vertically();
    void help_lines_wrap_at_the_box_width_data();
    void help_lines_wrap_at_the_box_width();

    void design_controls_data();
    void design_controls();
    void about_window_bevel_panel_and_picture();
    void credit_lines_follow_the_build_settings();
    void a_long_credit_line_widens_its_label();

    void manual_item_shows_the_users_guide();
    void manual_links_stay_within_the_manual_data();
    void manual_links_stay_within_the_manual();
    void manual_loads_no_file();
    void heading_anchors_data();
    void heading_anchors();

    void menu_shows_the_window_hidden_by_button_or_frame_unchanged_data();
    void menu_shows_the_window_hidden_by_button_or_frame_unchanged();

    void design_fonts_map_to_an_installed_cyrillic_font_data();
    void design_fonts_map_to_an_installed_cyrillic_font();
    void system_font_is_always_bold();
    void every_caption_fits_its_control();

private:
    WindowSetFixture program_;
};

void InfoTest::init()
{
    CHECKED(program_.set_up());
}

// No test of these windows meets a message box.
void InfoTest::cleanup()
{
    const QStringList boxes = program_.catcher().texts();
    program_.tear_down();
    QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join(u'|')));
}

// The help box shows the configured text line for line: 70 lines, empty ones
// included, each with its spaces as written.
void InfoTest::help_text_is_the_configured_text()
{
    const QStringList configured = configured_help_lines();
    QCOMPARE(configured.size(), 70);
    const QPlainTextEdit *memo = control<QPlainTextEdit>(Form4, "Memo1");
    const QStringList shown = memo->toPlainText().split(QLatin1Char('\n'));
    for (int line = 0; line < qMin(shown.size(), configured.size()); ++line)
        QVERIFY2(shown[line] == configured[line],
            qPrintable(QStringLiteral("line %1: [%2], configured [%3]")
                           .arg(line + 1)
                           .arg(shown[line], configured[line])));
    QCOMPARE(shown.size(), 70);
    QCOMPARE(memo->blockCount(), 70);

    // Spaces at the ends of a line are kept: the first line has one at each.
    QVERIFY2(shown.first().startsWith(u' ') && shown.first().endsWith(u' '), qPrintable(shown.first()));
}

void InfoTest::help_line_4_announces_the_initial_password_of_the_shipped_file()
{
    const QString line_4 =
        control<QPlainTextEdit>(Form4, "Memo1")->toPlainText().section(QLatin1Char('\n'), 3, 3);
    QCOMPARE(line_4, QStringLiteral("!!! Первоначальный пароль - \"%1\"").arg(shipped_password()));
    QCOMPARE(shipped_password(), QString::fromUtf8(build_settings::initial_password));
}

void InfoTest::help_text_cannot_be_edited_data()
{
    QTest::addColumn<QTestEventList>("keys");
    QTestEventList typing;
    typing.addKeyClicks(QStringLiteral("tax 123"));
    QTestEventList deleting;
    deleting.addKeyClick(Qt::Key_Home, Qt::ControlModifier);
    deleting.addKeyClick(Qt::Key_Delete);
    deleting.addKeyClick(Qt::Key_End);
    deleting.addKeyClick(Qt::Key_Backspace);
    QTestEventList new_line;
    new_line.addKeyClick(Qt::Key_Return);
    QTestEventList cut_all;
    cut_all.addKeyClick(Qt::Key_A, Qt::ControlModifier);
    cut_all.addKeyClick(Qt::Key_X, Qt::ControlModifier);
    QTestEventList paste;
    paste.addKeyClick(Qt::Key_V, Qt::ControlModifier);
    QTest::newRow("typing") << typing;
    QTest::newRow("delete and backspace") << deleting;
    QTest::newRow("new line") << new_line;
    QTest::newRow("cut everything") << cut_all;
    QTest::newRow("paste") << paste;
}

void InfoTest::help_text_cannot_be_edited()
{
    QFETCH(QTestEventList, keys);
    QGuiApplication::clipboard()->setText(QStringLiteral("вставка"));
    kit::show(Form4);
    QVERIFY(QTest::qWaitForWindowExposed(Form4));
    const QString before = control<QPlainTextEdit>(Form4, "Memo1")->toPlainText();
    QVERIFY(control<QPlainTextEdit>(Form4, "Memo1")->isReadOnly());
    control<QPlainTextEdit>(Form4, "Memo1")->setFocus();
    keys.simulate(control<QPlainTextEdit>(Form4, "Memo1"));
    QCOMPARE(control<QPlainTextEdit>(Form4, "Memo1")->toPlainText(), before);
}

void InfoTest::help_text_scrolls_vertically()
{
    kit::show(Form4);
    QVERIFY(QTest::qWaitForWindowExposed(Form4));
    QPlainTextEdit *memo = control<QPlainTextEdit>(Form4, "Memo1");
    QCOMPARE(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QVERIFY(memo->verticalScrollBar()->maximum() > 0);
    QCOMPARE(memo->verticalScrollBar()->value(), 0);

    memo->setFocus();
    QTest::keyClick(memo, Qt::Key_End, Qt::ControlModifier);
    QVERIFY(memo->verticalScrollBar()->value() > 0);
    QVERIFY(memo->viewport()->rect().contains(memo->cursorRect())); // the last line is in view
    QTest::keyClick(memo, Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(memo->verticalScrollBar()->value(), 0);
}

void InfoTest::help_lines_wrap_at_the_box_width_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("first_line_wraps");
    QTest::newRow("the box's own width") << 409 << false;
    QTest::newRow("narrowed") << 180 << true;
}

void InfoTest::help_lines_wrap_at_the_box_width()
{
    QFETCH(int, width);
    QFETCH(bool, first_line_wraps);
    QPlainTextEdit *memo = control<QPlainTextEdit>(Form4, "Memo1");
    memo->resize(width, memo->height());
    kit::show(Form4);
    QVERIFY(QTest::qWaitForWindowExposed(Form4));

    const int room = memo->viewport()->width();
    for (QTextBlock block = memo->document()->begin(); block.isValid(); block = block.next()) {
        memo->document()->documentLayout()->blockBoundingRect(block); // lays the block out
        const QTextLayout *layout = block.layout();
        for (int line = 0; line < layout->lineCount(); ++line)
            QVERIFY2(layout->lineAt(line).naturalTextWidth() <= room,
                qPrintable(QStringLiteral("line %1 wider than the box").arg(block.blockNumber() + 1)));
    }
    QCOMPARE(memo->document()->begin().layout()->lineCount() > 1, first_line_wraps);
    QCOMPARE(memo->horizontalScrollBar()->maximum(), 0);
}

void InfoTest::design_controls_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("class_name");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("pixels");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<QString>("glyph");

    const QString system = QStringLiteral("System");
    const QString ms_sans = QStringLiteral("MS Sans Serif");
    QTest::newRow("Form4.Memo1") << "Memo1"
                                 << "QPlainTextEdit"
                                 << "Form4" << QRect(8, 7, 409, 228) << "" << ms_sans << 11 << false << "";
    QTest::newRow("Form4.BitBtn1") << "BitBtn1"
                                   << "QPushButton"
                                   << "Form4" << QRect(312, 239, 105, 24) << "Закрыть" << system << 12 << true
                                   << ":/images/glyph_ignore.png";

    QTest::newRow("Form8.Bevel1") << "Bevel1"
                                  << "QFrame"
                                  << "Form8" << QRect(8, 8, 521, 313) << "" << ms_sans << 11 << false << "";
    QTest::newRow("Form8.Label3") << "Label3"
                                  << "QLabel"
                                  << "Form8" << QRect(61, 15, 417, 16) << build_settings::credit_body
                                  << system << 12 << true << "";
    QTest::newRow("Form8.Label1") << "Label1"
                                  << "QLabel"
                                  << "Form8" << QRect(72, 36, 384, 16) << build_settings::credit_organisation
                                  << system << 12 << true << "";
    QTest::newRow("Form8.Label2") << "Label2"
                                  << "QLabel"
                                  << "Form8" << QRect(72, 58, 269, 16)
                                  << build_settings::credit_organisation_continued << system << 12 << true
                                  << "";
    QTest::newRow("Form8.Label6") << "Label6"
                                  << "QLabel"
                                  << "Form8" << QRect(48, 88, 4, 16) << "" << system << 12 << true << "";
    QTest::newRow("Form8.Label5") << "Label5"
                                  << "QLabel"
                                  << "Form8" << QRect(152, 96, 202, 16) << "Кальвента ver1.2" << system << 12
                                  << true << "";
    QTest::newRow("Form8.Image1") << "Image1"
                                  << "QLabel"
                                  << "Form8" << QRect(59, 136, 150, 164) << "" << ms_sans << 11 << false
                                  << "";
    QTest::newRow("Form8.Panel1") << "Panel1"
                                  << "QFrame"
                                  << "Form8" << QRect(262, 158, 235, 115) << "" << ms_sans << 11 << false
                                  << "";
    QTest::newRow("Form8.Label7") << "Label7"
                                  << "QLabel"
                                  << "Panel1" << QRect(8, 8, 90, 16) << "Исполнитель:" << system << 12 << true
                                  << "";
    QTest::newRow("Form8.Label8") << "Label8"
                                  << "QLabel"
                                  << "Panel1" << QRect(16, 24, 165, 16) << build_settings::credit_group
                                  << system << 12 << true << "";
    QTest::newRow("Form8.Label9") << "Label9"
                                  << "QLabel"
                                  << "Panel1" << QRect(13, 46, 97, 16) << build_settings::credit_author
                                  << system << 12 << true << "";
    QTest::newRow("Form8.Label10") << "Label10"
                                   << "QLabel"
                                   << "Panel1" << QRect(8, 69, 99, 16) << "Руководитель:" << system << 12
                                   << true << "";
    QTest::newRow("Form8.Label13") << "Label13"
                                   << "QLabel"
                                   << "Panel1" << QRect(16, 86, 88, 16) << build_settings::credit_supervisor
                                   << system << 12 << true << "";
    QTest::newRow("Form8.Label12") << "Label12"
                                   << "QLabel"
                                   << "Form8" << QRect(328, 296, 148, 16) << build_settings::credit_years
                                   << system << 12 << true << "";
    QTest::newRow("Form8.BitBtn1") << "BitBtn1"
                                   << "QPushButton"
                                   << "Form8" << QRect(432, 328, 97, 25) << "&Закрыть" << system << 12 << true
                                   << ":/images/glyph_close.png";
}

void InfoTest::design_controls()
{
    QFETCH(QString, control);
    QFETCH(QString, class_name);
    QFETCH(QString, parent);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    QFETCH(QString, family);
    QFETCH(int, pixels);
    QFETCH(bool, bold);
    QFETCH(QString, glyph);

    // The row's tag names the window: "Form4.Memo1".
    const QString window_name = QString::fromLatin1(QTest::currentDataTag()).section(u'.', 0, 0);
    QWidget *window = window_name == QLatin1String("Form4") ? static_cast<QWidget *>(Form4) : Form8;
    window->ensurePolished(); // a window builds its controls before it is first shown
    auto *widget = window->findChild<QWidget *>(control);
    QVERIFY(widget != nullptr);
    QCOMPARE(QString::fromLatin1(widget->metaObject()->className()), class_name);
    QCOMPARE(widget->parentWidget()->objectName(), parent);
    QCOMPARE(widget->geometry(), geometry);
    QCOMPARE(text_of(widget), text);
    QCOMPARE(widget->font().family(), family);
    QCOMPARE(widget->font().pixelSize(), pixels);
    QCOMPARE(widget->font().bold(), bold);
    if (auto *button = qobject_cast<QPushButton *>(widget))
        QCOMPARE(
            image_of(button->icon()), QImage(glyph).convertToFormat(QImage::Format_ARGB32_Premultiplied));
}

void InfoTest::about_window_bevel_panel_and_picture()
{
    QCOMPARE(control<QFrame>(Form8, "Bevel1")->frameShadow(), QFrame::Sunken);
    QVERIFY(control<QFrame>(Form8, "Bevel1")->frameShape() != QFrame::NoFrame);
    QCOMPARE(control<QFrame>(Form8, "Panel1")->frameShadow(), QFrame::Raised);
    QCOMPARE(control<QFrame>(Form8, "Panel1")->frameShape(), QFrame::Panel);
    QVERIFY(control<QFrame>(Form8, "Panel1")->autoFillBackground());
    QCOMPARE(control<QFrame>(Form8, "Panel1")->palette().color(QPalette::Window), design::button_face());
    QCOMPARE(Form8->palette().color(QPalette::Window), design::menu_colour());

    // The picture at its own size from the control's top-left corner.
    const QImage picture =
        control<QLabel>(Form8, "Image1")->pixmap().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(
        picture, QImage(QStringLiteral(":/images/about_picture.bmp")).convertToFormat(QImage::Format_RGB32));
    QVERIFY(!control<QLabel>(Form8, "Image1")->hasScaledContents());
    QCOMPARE(control<QLabel>(Form8, "Image1")->alignment(), Qt::AlignLeft | Qt::AlignTop);
}

void InfoTest::credit_lines_follow_the_build_settings()
{
    const AboutCredits credits = shipped_credits();
    QCOMPARE(credits.value(QStringLiteral("Label3")), QString::fromUtf8(build_settings::credit_body));
    QCOMPARE(credits.value(QStringLiteral("Label1")), QString::fromUtf8(build_settings::credit_organisation));
    QCOMPARE(credits.value(QStringLiteral("Label2")),
        QString::fromUtf8(build_settings::credit_organisation_continued));
    QCOMPARE(credits.value(QStringLiteral("Label8")), QString::fromUtf8(build_settings::credit_group));
    QCOMPARE(credits.value(QStringLiteral("Label9")), QString::fromUtf8(build_settings::credit_author));
    QCOMPARE(credits.value(QStringLiteral("Label13")), QString::fromUtf8(build_settings::credit_supervisor));
    QCOMPARE(credits.value(QStringLiteral("Label12")), QString::fromUtf8(build_settings::credit_years));
    QVERIFY(credits.value(QStringLiteral("Label8")).endsWith(QLatin1Char(':')));
}

void InfoTest::a_long_credit_line_widens_its_label()
{
    AboutCredits credits = shipped_credits();
    credits.insert(QStringLiteral("Label9"), QStringLiteral("Константинопольский К.К."));
    credits.insert(QStringLiteral("Label13"), QStringLiteral("<i>И.</i>"));
    Form8->show_credits(credits);

    QLabel *author = control<QLabel>(Form8, "Label9");
    QCOMPARE(author->pos(), QPoint(13, 46));
    QCOMPARE(author->height(), 16);
    QVERIFY(author->width() >= author->fontMetrics().horizontalAdvance(author->text()));
    // Credit lines are plain text, shown as written; a short one keeps its label's width.
    QCOMPARE(control<QLabel>(Form8, "Label13")->textFormat(), Qt::PlainText);
    QCOMPARE(control<QLabel>(Form8, "Label13")->text(), QStringLiteral("<i>И.</i>"));
    QCOMPARE(control<QLabel>(Form8, "Label13")->width(), 88);
}

void InfoTest::menu_shows_the_window_hidden_by_button_or_frame_unchanged_data()
{
    QTest::addColumn<QString>("window_name");
    QTest::addColumn<bool>("by_button");
    QTest::newRow("help, Закрыть") << "Form4" << true;
    QTest::newRow("help, frame close box") << "Form4" << false;
    QTest::newRow("about, &Закрыть") << "Form8" << true;
    QTest::newRow("about, frame close box") << "Form8" << false;
}

void InfoTest::menu_shows_the_window_hidden_by_button_or_frame_unchanged()
{
    QFETCH(QString, window_name);
    QFETCH(bool, by_button);
    const bool help = window_name == QLatin1String("Form4");
    QWidget *window = help ? static_cast<QWidget *>(Form4) : Form8;
    QAction *item = help ? control<QAction>(Form_main, "N9") : control<QAction>(Form_main, "N8");
    QPushButton *button =
        help ? control<QPushButton>(Form4, "BitBtn1") : control<QPushButton>(Form8, "BitBtn1");

    kit::show(Form_main);
    item->trigger();
    QVERIFY(window->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(window));
    const QRect geometry = window->geometry();
    const QString help_text = control<QPlainTextEdit>(Form4, "Memo1")->toPlainText();
    const QStringList credits = {control<QLabel>(Form8, "Label3")->text(),
        control<QLabel>(Form8, "Label9")->text(), control<QLabel>(Form8, "Label12")->text()};

    if (help) {
        control<QPlainTextEdit>(Form4, "Memo1")->setFocus();
        QTest::keyClicks(control<QPlainTextEdit>(Form4, "Memo1"), QStringLiteral("abc"));
    }
    if (by_button)
        QTest::mouseClick(button, Qt::LeftButton);
    else
        QVERIFY(window->close()); // what the frame's close box asks for
    QVERIFY(!window->isVisible());
    QVERIFY(Form_main->isVisible());

    item->trigger();
    QVERIFY(window->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QCOMPARE(window->geometry(), geometry);
    QCOMPARE(design::outer_size(window), help ? QSize(434, 305) : QSize(547, 387));
    QCOMPARE(control<QPlainTextEdit>(Form4, "Memo1")->toPlainText(), help_text);
    QCOMPARE(QStringList({control<QLabel>(Form8, "Label3")->text(), control<QLabel>(Form8, "Label9")->text(),
                 control<QLabel>(Form8, "Label12")->text()}),
        credits);
}

void InfoTest::design_fonts_map_to_an_installed_cyrillic_font_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("pixels");
    QTest::addColumn<bool>("bold");
    QTest::newRow("System 12 bold") << "System" << 12 << true;
    QTest::newRow("System 13 bold") << "System" << 13 << true;
    QTest::newRow("System 19 bold") << "System" << 19 << true;
    QTest::newRow("MS Sans Serif 10") << "MS Sans Serif" << 10 << false;
    QTest::newRow("MS Sans Serif 11") << "MS Sans Serif" << 11 << false;
}

void InfoTest::design_fonts_map_to_an_installed_cyrillic_font()
{
    QFETCH(QString, family);
    QFETCH(int, pixels);
    QFETCH(bool, bold);
    QFont font(family);
    font.setPixelSize(pixels);
    font.setBold(bold);
    const QFontInfo shown(font);
    QCOMPARE(shown.family(), QStringLiteral("Liberation Sans"));
    QCOMPARE(shown.pixelSize(), pixels);
    QCOMPARE(shown.bold(), bold);
    const QFontMetrics metrics(font);
    for (const QChar letter : QStringLiteral("АБВЖЩЫЭЮЯабвжщыэюяЁё№"))
        QVERIFY2(metrics.inFont(letter), qPrintable(QString(letter)));
}

// "System" is a bold font: every control that uses it is bold.
void InfoTest::system_font_is_always_bold()
{
    for (QWidget *window : shell::window_set()) {
        window->ensurePolished();
        QList<QWidget *> widgets = window->findChildren<QWidget *>();
        widgets.prepend(window);
        for (QWidget *widget : widgets)
            if (widget->font().family() == QLatin1String("System"))
                QVERIFY2(widget->font().bold(), qPrintable(path_of(widget)));
    }
}

// With the substituted fonts every caption of every window is drawn whole:
// one-line labels within their size, buttons' glyph and caption within their
// bevel.
void InfoTest::every_caption_fits_its_control()
{
    QStringList cut;
    for (QWidget *window : shell::window_set()) {
        for (QLabel *label : window->findChildren<QLabel *>()) {
            if (label->wordWrap() || label->text().isEmpty() || !label->pixmap().isNull())
                continue;
            const QFontMetrics metrics = label->fontMetrics();
            if (metrics.horizontalAdvance(label->text()) > label->contentsRect().width()
                || metrics.height() > label->contentsRect().height())
                cut << path_of(label) + QLatin1Char(' ') + label->text();
        }
        for (QPushButton *button : window->findChildren<QPushButton *>()) {
            if (button->text().isEmpty())
                continue;
            if (caption_width(button) > caption_room(button).width())
                cut << path_of(button) + QLatin1Char(' ') + button->text();
        }
    }
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral(" | "))));
}

// "Информация → Руководство…" (and F1, from any window) shows the user's
// guide as compiled in: the docs/user-guide.md of this source tree, as a
// document with its headings; Esc and "Закрыть" close it.
void InfoTest::manual_item_shows_the_users_guide()
{
    QFile guide(QStringLiteral(KALVENTA_USER_GUIDE));
    QVERIFY(guide.open(QIODevice::ReadOnly));
    QCOMPARE(manual_text(), QString::fromUtf8(guide.readAll()));

    kit::show(Form_main);
    auto *item = control<QAction>(Form_main, "ManualItem");
    QCOMPARE(item->text(), QStringLiteral("Р&уководство…"));
    QCOMPARE(item->shortcut(), QKeySequence(Qt::Key_F1));
    item->trigger();
    ManualWindow *manual = Form_main->manual_window();
    QVERIFY(manual != nullptr);
    QVERIFY(manual->isVisible());
    QCOMPARE(manual->windowTitle(), QStringLiteral("Руководство пользователя"));
    ManualView *view = manual->view();
    QCOMPARE(view->accessibleName(), QStringLiteral("Руководство пользователя"));
    QVERIFY(view->isReadOnly());
    QStringList headings;
    for (QTextBlock block = view->document()->begin(); block.isValid(); block = block.next())
        if (block.blockFormat().headingLevel() > 0)
            headings << block.text();
    QCOMPARE(headings.value(0), QStringLiteral("Kalventa: a user's guide"));
    for (const char *heading : {"Cases, the report and the sector's averages", "The table of firms",
             "From the keyboard", "Many firms from the command line"})
        QVERIFY2(headings.contains(QString::fromUtf8(heading)), heading);
    // Markdown made a document: no "#" or "**" left in its text.
    QVERIFY(!view->document()->toPlainText().contains(QStringLiteral("## ")));
    QVERIFY(!view->document()->toPlainText().contains(QStringLiteral("**")));

    QVERIFY(QTest::qWaitForWindowActive(manual));
    QTest::keyClick(manual, Qt::Key_Escape);
    QVERIFY(!manual->isVisible());
    // F1 from another window opens it again, the same window.
    kit::show(Form4);
    QVERIFY(QTest::qWaitForWindowActive(Form4));
    QTest::keyClick(Form4, Qt::Key_F1);
    QVERIFY(manual->isVisible());
    QCOMPARE(Form_main->manual_window(), manual);
    control<QPushButton>(manual, "CloseButton")->click();
    QVERIFY(!manual->isVisible());
}

void InfoTest::manual_links_stay_within_the_manual_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("heading");

    QTest::newRow("a heading") << "#the-table-of-firms"
                               << "The table of firms";
    QTest::newRow("a heading with punctuation") << "#cases-the-report-and-the-sectors-averages"
                                                << "Cases, the report and the sector's averages";
    QTest::newRow("a heading that is not there") << "#nowhere" << QString();
    QTest::newRow("a page of the web") << "https://nalog.gov.ru/#the-table-of-firms" << QString();
    QTest::newRow("a file beside the guide") << "performance.md" << QString();
    QTest::newRow("a file of the system") << "file:///etc/passwd#the-table-of-firms" << QString();
}

// A link to a heading of the manual brings the heading into view; any other
// link leaves the manual where it is and opens nothing.
void InfoTest::manual_links_stay_within_the_manual()
{
    QFETCH(QString, link);
    QFETCH(QString, heading);
    control<QAction>(Form_main, "ManualItem")->trigger();
    ManualView *view = Form_main->manual_window()->view();
    QVERIFY(QTest::qWaitForWindowExposed(Form_main->manual_window()));
    const QString source = view->source().toString();
    const int before = view->textCursor().position();
    QCOMPARE(before, 0);

    emit view->anchorClicked(QUrl(link));
    if (heading.isEmpty()) {
        QCOMPARE(view->textCursor().position(), before);
        QCOMPARE(view->verticalScrollBar()->value(), 0);
    } else {
        QCOMPARE(view->textCursor().block().text(), heading);
        // At the top of the view.
        const QRectF shown = view->cursorRect().toRectF();
        QVERIFY2(shown.top() < view->viewport()->height() / 4, qPrintable(QString::number(shown.top())));
        QVERIFY(view->verticalScrollBar()->value() > 0);
    }
    QCOMPARE(view->source().toString(), source);
}

// A manual that names a picture or a file has them shown as nothing: the
// view reads no file.
void InfoTest::manual_loads_no_file()
{
    QTemporaryDir dir;
    const QString picture = dir.filePath(QStringLiteral("picture.png"));
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    QVERIFY(image.save(picture));
    ManualView view;
    view.resize(400, 300);
    view.show_manual(QStringLiteral("# A\n\n![picture](%1)\n\n![picture](file://%1)\n").arg(picture));
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const QImage shown = view.grab().toImage();
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            QVERIFY2(shown.pixelColor(x, y) != QColor(Qt::red), "the picture was read and shown");
    for (const QUrl &name : {QUrl(picture), QUrl::fromLocalFile(picture)})
        QVERIFY(view.document()->resource(QTextDocument::ImageResource, name).value<QImage>().size()
            != image.size());
}

void InfoTest::heading_anchors_data()
{
    QTest::addColumn<QString>("heading");
    QTest::addColumn<QString>("anchor");
    QTest::newRow("words") << "The table of firms"
                           << "the-table-of-firms";
    QTest::newRow("a comma and an apostrophe") << "Cases, the report and the sector's averages"
                                               << "cases-the-report-and-the-sectors-averages";
    QTest::newRow("a colon") << "Kalventa: a user's guide"
                             << "kalventa-a-users-guide";
    QTest::newRow("Cyrillic") << "Таблица фирм"
                              << "таблица-фирм";
    QTest::newRow("a hyphen kept") << "kalventa-batch and its --captions"
                                   << "kalventa-batch-and-its---captions";
}

void InfoTest::heading_anchors()
{
    QFETCH(QString, heading);
    QFETCH(QString, anchor);
    QCOMPARE(heading_anchor(heading), anchor);
}

QTEST_MAIN(InfoTest)
#include "tst_info.moc"
