#include "window_kit/file_dialogs.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTextBoundaryFinder>

namespace kit {

namespace {

const QString all_files = QStringLiteral("Все файлы (*)");

} // namespace

QString dialog_folder(std::initializer_list<QString> recent_files)
{
    for (const QString &file : recent_files)
        if (!file.isEmpty())
            return QFileInfo(file).absolutePath();
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QDir(documents).exists())
        return documents;
    return QDir::homePath();
}

QString fit_file_name(const QString &name, const QString &fallback, const QString &suffix)
{
    static const QString unfit = QStringLiteral("/\\:*?\"<>|");
    QString fit;
    for (const QChar c : name)
        fit += unfit.contains(c) || c.category() == QChar::Other_Control ? QChar(u'_') : c;
    fit = fit.simplified();
    if (fit.isEmpty() || fit.startsWith(u'.'))
        fit = fallback;
    const QString ending = suffix.isEmpty() ? QString() : u'.' + suffix;
    const qsizetype room = longest_file_name_bytes - QFile::encodeName(ending).size();
    if (QFile::encodeName(fit).size() > room) {
        // The last character boundary at which the name still fits.
        QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, fit);
        qsizetype cut = 0;
        qsizetype bytes = 0;
        for (qsizetype at = characters.toNextBoundary(); at > 0; at = characters.toNextBoundary()) {
            bytes += QFile::encodeName(fit.mid(cut, at - cut)).size();
            if (bytes > room)
                break;
            cut = at;
        }
        fit = fit.left(cut).trimmed();
        if (fit.isEmpty())
            fit = fallback;
    }
    return fit + ending;
}

QString open_file_name(QWidget *parent, const QString &caption, const QString &folder, const QString &filter)
{
    QFileDialog dialog(parent, caption, folder, filter);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

QString save_file_name(
    QWidget *parent, const QString &caption, const QString &offered, const QList<SavedKind> &kinds)
{
    QStringList filters;
    for (const SavedKind &kind : kinds)
        filters << kind.filter;
    filters << all_files;
    QFileDialog dialog(
        parent, caption, QFileInfo(offered).absolutePath(), filters.join(QStringLiteral(";;")));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.selectFile(offered);
    const auto suffix_of = [&kinds](const QString &filter) {
        for (const SavedKind &kind : kinds)
            if (kind.filter == filter)
                return kind.suffix;
        return kinds.isEmpty() ? QString() : kinds.constFirst().suffix;
    };
    QObject::connect(
        &dialog, &QFileDialog::filterSelected, &dialog, [&dialog, &suffix_of](const QString &filter) {
            // The name offered follows the kind of file chosen.
            const QString suffix = suffix_of(filter);
            const QStringList chosen = dialog.selectedFiles();
            if (filter != all_files && !suffix.isEmpty() && !chosen.isEmpty()) {
                const QString base = QFileInfo(chosen.constFirst()).completeBaseName();
                dialog.selectFile(fit_file_name(base, base, suffix));
            }
        });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    QString path = dialog.selectedFiles().constFirst();
    const QString suffix = suffix_of(dialog.selectedNameFilter());
    if (QFileInfo(path).suffix().isEmpty() && !suffix.isEmpty())
        path += u'.' + suffix;
    return path;
}

} // namespace kit
