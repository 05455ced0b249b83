#pragma once

#include "files/text_line_file.h"

#include <QWidget>

class QLabel;

#include <memory>
#include <optional>
#include <string>
namespace Ui {
class TForm1;
}

// The login window, the program's main window: shows the splash, takes the
// password and passes a user on to the main menu. Closing it ends the program.
class TForm1 : public QWidget {
    Q_OBJECT

public:
    // What the left button ("Выход" / "ОК") does.
    enum ButtonMode { exit_mode = 0, entry_mode = 3, done_mode = 5 };

    explicit TForm1(QWidget *parent = nullptr);
    ~TForm1() override;

    // Runs once, when the window first becomes active (FormActivate): reads
    // the stored password and shows the splash when its files are there.
    void FormActivate();
    // Click handler of "Вход": narrows the window to the password field.
    void BitBtn2Click();
    // Left-button step: ends the program, checks the password, or nothing.
    void BitBtn1Click();

    int button_mode() const { return button_mode_; }
    bool splash_text_open() const { return splash_text_.is_open(); }

signals:
    // The right password was entered: the login window has hidden itself
    // for good, and the working windows take over.
    void passed();

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    // Closing the login window, visible or not, ends the program.
    void closeEvent(QCloseEvent *event) override;

private:
    void activate_once();
    void show_splash();
    void show_splash_line(QLabel *label, int top, int left);
    void check_password();
    void pass_on(const QString &typed);

    int button_mode_ = exit_mode;
    bool activated_ = false;
    // Empty when the password file could not be read: then nothing matches.
    std::optional<std::string> stored_password_;
    // Open from the splash until a successful login.
    files::TextLineReader splash_text_;

    std::unique_ptr<Ui::TForm1> ui;
};

extern TForm1 *Form1;
