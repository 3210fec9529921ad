// A table cell's format read without copying it. Qt 6.4's
// QTextTableCell::format() copies the whole stored format to set its object
// type, which the stored one already has (~1,650 instructions a call); the
// PDF writer's table passes, the HTML writer and the RTF reader read every
// cell's format once or more per record.
#pragma once

#include <QTextDocument>
#include <QTextFormat>
#include <QTextTable>

namespace qv::zirur {

// What cell.format() gives, sharing the format the document stores.
inline QTextTableCellFormat cellFormat(const QTextTable &table, const QTextTableCell &cell) {
    if (!cell.isValid())
        return cell.format().toTableCellFormat();
    // The list is the document's own, shared: taken and dropped at once, so
    // that a later change to the document does not copy it.
    QTextFormat format = table.document()->allFormats().at(cell.tableCellFormatIndex());
    if (format.objectType() != QTextFormat::TableCellObject)
        format.setObjectType(QTextFormat::TableCellObject);
    return format.toTableCellFormat();
}

} // namespace qv::zirur
