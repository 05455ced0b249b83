#pragma once

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QObject>
#include <QString>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <functional>

// Answers the file dialogs the program opens: `answer` is called with the
// dialog (to choose a file and accept, or to reject it), again until the
// dialog has closed: a dialog still reading its folder may not take the
// first answer.
class FileDialogAnswer : public QObject {
public:
    explicit FileDialogAnswer(std::function<void(QFileDialog *)> answer)
        : answer_(std::move(answer))
        , loop_level_(QThread::currentThread()->loopLevel())
    {
        connect(&timer_, &QTimer::timeout, this, [this] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            // Answered from the dialog's own event loop only: an answer while
            // the dialog is still being shown would end it before its loop.
            if (dialog == nullptr || !dialog->isVisible()
                || QThread::currentThread()->loopLevel() <= loop_level_)
                return;
            if (seen_.isEmpty()) {
                seen_ = dialog->windowTitle();
                offered_ = dialog->selectedFiles().value(0);
            }
            answer_(dialog);
        });
        timer_.start(20);
    }

    // The dialog's title and the file it offered.
    const QString &seen() const { return seen_; }
    const QString &offered() const { return offered_; }

private:
    std::function<void(QFileDialog *)> answer_;
    int loop_level_;
    QTimer timer_;
    QString seen_;
    QString offered_;
};

// Types the file's path into the dialog's name field, as a user would, and
// accepts.
inline std::function<void(QFileDialog *)> choose(const QString &path)
{
    return [path](QFileDialog *dialog) {
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(name != nullptr);
        name->setText(path);
        QMetaObject::invokeMethod(dialog, "accept");
    };
}

// Takes the name the dialog offers, in the given folder, and accepts.
inline std::function<void(QFileDialog *)> take_offered_name_in(const QString &folder)
{
    return [folder](QFileDialog *dialog) {
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(name != nullptr);
        name->setText(QDir(folder).filePath(QFileInfo(dialog->selectedFiles().value(0)).fileName()));
        QMetaObject::invokeMethod(dialog, "accept");
    };
}
