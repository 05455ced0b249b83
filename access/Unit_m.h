#pragma once

#include "files/file_ops.h"
#include "window_kit/design_on_demand.h"

#include <QWidget>

#include <memory>
#include <string>
namespace Ui {
class TForm2;
}

// The password window: changes the password kept in the password file. The
// field never shows the stored password: it opens masked and unedited, and
// only a text the user has typed (or cleared) is saved.
class TForm2 : public QWidget {
    Q_OBJECT

public:
    explicit TForm2(QWidget *parent = nullptr);
    ~TForm2() override;

    // Runs while the window set is created (FormCreate): reads the splash text
    // file through and the first lines of the password file, so that a
    // missing file is reported at start-up. Nothing read is kept.
    void FormCreate();

    // Run by the main menu's "Пароль": reads the password file, then
    // shows the window with its field unedited. A file that cannot be read
    // shows no window.
    void open_step();

    // Click handler of "Закрыть" (also Enter in the field): an edited field becomes
    // the new password; then the window hides. A failed save leaves the
    // window open with the typed text.
    void BitBtn1Click();

    // The password file steps the login window uses as well: line 1 as
    // stored (a hash line or a plain password), and saving a new password.
    std::string read_password() const;
    void store_password(const QString &typed) const;

    // The system calls through which the password file is written; a test
    // substitutes one of them to make a save fail.
    void set_file_ops(const files::FileOps &ops) { file_ops_ = ops; }

    bool field_edited() const { return edited_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void show_field_unedited();
    void mark_field_edited();

    files::FileOps file_ops_;
    bool edited_ = false;

    void finish_design();

    kit::DesignOnDemand<Ui::TForm2> ui;
};

extern TForm2 *Form2;
