#include "info/manual_window.h"

#include "window_kit/error_box.h"
#include "window_kit/plain_window.h"
#include "window_kit/window_operations.h"

#include <QFile>
#include <QHBoxLayout>
#include <QImage>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextList>
#include <QTextTable>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

QString heading_anchor(const QString &heading)
{
    QString anchor;
    for (const QChar c : heading.trimmed().toLower()) {
        if (c.isLetterOrNumber() || c == u'-' || c == u'_')
            anchor += c;
        else if (c.isSpace())
            anchor += u'-';
    }
    return anchor;
}

QString manual_text()
{
    QFile file(QStringLiteral(":/info/user-guide.md"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

ManualView::ManualView(QWidget *parent)
    : QTextBrowser(parent)
{
    setOpenLinks(false);
    setOpenExternalLinks(false);
    connect(this, &QTextBrowser::anchorClicked, this, &ManualView::follow);
}

void ManualView::show_manual(const QString &markdown)
{
    setMarkdown(markdown);
    headings_.clear();
    document()->setDocumentMargin(12);
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        if (block.blockFormat().headingLevel() > 0)
            headings_.insert(heading_anchor(block.text()), block.position());
        // Paragraphs set apart as on paper; a heading further from the text
        // above it.
        QTextCursor cursor(block);
        if (cursor.currentTable() != nullptr || block.textList() != nullptr)
            continue;
        QTextBlockFormat format = block.blockFormat();
        format.setBottomMargin(std::max(format.bottomMargin(), 6.0));
        if (format.headingLevel() > 0)
            format.setTopMargin(std::max(format.topMargin(), 10.0));
        cursor.setBlockFormat(format);
    }
}

void ManualView::follow(const QUrl &link)
{
    if (!link.isRelative() || !link.path().isEmpty() || !link.hasFragment())
        return;
    const auto heading = headings_.constFind(link.fragment());
    if (heading == headings_.constEnd())
        return;
    QTextCursor cursor(document());
    cursor.setPosition(*heading);
    // The heading at the top of the view: the cursor at the end first, so
    // that showing the heading scrolls down to it.
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    setTextCursor(cursor);
    ensureCursorVisible();
}

// Every resource is empty: a picture an empty one of a pixel (with no
// picture at all Qt would read the file itself), anything else no bytes.
QVariant ManualView::loadResource(int type, const QUrl &)
{
    if (type == QTextDocument::ImageResource) {
        QImage nothing(1, 1, QImage::Format_ARGB32);
        nothing.fill(Qt::transparent);
        return nothing;
    }
    return QByteArray();
}

ManualWindow::ManualWindow(QWidget *parent)
    : QWidget(parent, Qt::Window)
    , watcher_(this, [this] { build(); })
{
    setObjectName(QStringLiteral("manual_window"));
    kit::finish_plain_window(this, QStringLiteral("Руководство пользователя"));
}

ManualWindow::~ManualWindow() = default;

void ManualWindow::build()
{
    if (view_ != nullptr)
        return;
    view_ = new ManualView(this);
    view_->setObjectName(QStringLiteral("ManualView"));
    view_->setAccessibleName(QStringLiteral("Руководство пользователя"));
    kit::set_paper(view_);
    view_->show_manual(manual_text());

    QPushButton *close_button = kit::glyph_button(QStringLiteral("&Закрыть"), QStringLiteral("close"), this);
    close_button->setObjectName(QStringLiteral("CloseButton"));
    connect_handler(close_button, &QPushButton::clicked, this, &ManualWindow::CloseClick);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(close_button);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(view_, 1);
    layout->addLayout(buttons);
    kit::set_tab_order({view_, close_button});
    kit::resize_within_screen(this, QSize(760, 640));
}

void ManualWindow::open_step()
{
    ensurePolished();
    if (!isVisible())
        view_->moveCursor(QTextCursor::Start);
    kit::show(this);
    view_->setFocus(Qt::OtherFocusReason);
}

void ManualWindow::CloseClick()
{
    close();
}
