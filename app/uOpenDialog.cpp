/*
 * Builds a fresh Qt dialog for each Execute, seeds it from the public fields and writes the choice
 * back only after it is accepted.
 */
#include "uOpenDialog.h"

#include <QFileDialog>
#include <QStringList>

namespace {
QStringList QtNameFilters(const QString &filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList filters;
    // Parts are taken in pairs, so a last description without a pattern is dropped; an empty
    // filter splits into one empty part and gives no entries.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString &description = parts.at(i);
        const QString pattern =
            QString(parts.at(i + 1)).replace(QLatin1Char(';'), QLatin1Char(' '));
        // Qt reads the patterns from the last parentheses of an entry.
        if (description.endsWith(QLatin1Char(')')) && description.contains(pattern))
            filters.append(description);
        else
            filters.append(QStringLiteral("%1 (%2)").arg(description, pattern));
    }
    return filters;
}
} // namespace

TOpenDialog::TOpenDialog(QWidget *owner)
    : FOwner(owner) {}

bool TOpenDialog::Execute() {
    QFileDialog dialog(FOwner);
    dialog.setObjectName(QLatin1String(cOpenDialogName));
    // Qt's own dialog: the same on every desktop and reachable by tests.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setSizeGripEnabled(true);
    dialog.setDefaultSuffix(DefaultExt);
    const QStringList filters = QtNameFilters(Filter);
    dialog.setNameFilters(filters);
    // Index 2 picks filters.at(1); an index out of range leaves the dialog on its own initial
    // filter.
    if (FilterIndex >= 1 && FilterIndex <= filters.size())
        dialog.selectNameFilter(filters.at(FilterIndex - 1));
    if (!FileName.isEmpty())
        dialog.selectFile(FileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    FileName = dialog.selectedFiles().constFirst();
    // indexOf gives -1 for a filter that is not in the list; that becomes 0 here and is then
    // raised to 1, the first entry.
    FilterIndex = static_cast<int>(filters.indexOf(dialog.selectedNameFilter())) + 1;
    if (FilterIndex < 1)
        FilterIndex = 1;
    return true;
}
