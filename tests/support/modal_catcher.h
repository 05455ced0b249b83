#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

// Answers the modal message boxes a window opens during a test, so that no
// box is left blocking, and records what each one said.
class ModalCatcher : public QObject {
public:
    struct Box {
        QString title;
        QString text;
        QMessageBox::Icon icon;
        QString second_line; // the informative text under the text
    };

    ModalCatcher()
    {
        timer_.setInterval(5);
        connect(&timer_, &QTimer::timeout, this, &ModalCatcher::answer);
        timer_.start();
    }

    // Called with each box before it is answered (e.g. to look at the windows).
    void on_box(std::function<void(QMessageBox *)> look) { look_ = std::move(look); }

    const QList<Box> &boxes() const { return boxes_; }
    QStringList texts() const
    {
        QStringList result;
        for (const Box &box : boxes_)
            result << box.text;
        return result;
    }
    void clear() { boxes_.clear(); }
    // The button the boxes are answered with from now on (OK at first): a
    // question answered Yes or No.
    void answer_with(QMessageBox::StandardButton button) { answer_ = button; }

private:
    void answer()
    {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible())
            return;
        boxes_.append({box->windowTitle(), box->text(), box->icon(), box->informativeText()});
        if (look_)
            look_(box);
        // Clicked, so that the box's static functions see the button.
        if (QAbstractButton *button = box->button(answer_))
            button->click();
        else
            box->done(answer_);
    }

    QTimer timer_;
    QList<Box> boxes_;
    std::function<void(QMessageBox *)> look_;
    QMessageBox::StandardButton answer_ = QMessageBox::Ok;
};
