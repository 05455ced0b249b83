#pragma once

#include "window_kit/design_on_demand.h"

#include <QHash>
#include <QString>
#include <QTextBrowser>
#include <QWidget>

class QUrl;

// The view of the user's manual: it loads nothing, neither a file nor
// anything from the network, and follows only links within the manual.
class ManualView : public QTextBrowser {
    Q_OBJECT

public:
    explicit ManualView(QWidget *parent = nullptr);

    // Shows a manual written in Markdown.
    void show_manual(const QString &markdown);
    // Follows a link: one to a heading of the manual ("#the-table-of-firms")
    // brings the heading to the top; any other link does nothing.
    void follow(const QUrl &link);

    QVariant loadResource(int type, const QUrl &name) override;

private:
    // The headings' anchors as Markdown links name them, and where each
    // heading starts.
    QHash<QString, int> headings_;
};

// The anchor a Markdown link gives a heading: its text in lower case,
// spaces as "-", only letters, digits, "-" and "_" kept ("The table of
// firms" is "the-table-of-firms").
QString heading_anchor(const QString &heading);

// "Руководство пользователя": the user's manual (docs/user-guide.md, compiled
// into the program) as a readable document, for a user who has no README.
// Built when first shown; Esc and "&Закрыть" close it.
class ManualWindow : public QWidget {
    Q_OBJECT

public:
    explicit ManualWindow(QWidget *parent = nullptr);
    ~ManualWindow() override;

    // Shows the manual, from its beginning when it was closed.
    void open_step();

    ManualView *view() const { return view_; }

    void CloseClick(); // "&Закрыть"

private:
    void build();

    ManualView *view_ = nullptr;
    kit::FirstPolishWatcher watcher_;
};

// The user's manual as compiled into the program.
QString manual_text();
