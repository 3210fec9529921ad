/*
 * The string list does the parsing: "Anrede=Hallo|Name=N7" becomes two lines and gives the name
 * N7.
 */
#include "uMergeRecord.h"
#include "QvStringList.h"

QString DirectForm(const QString &record) {
    QString text = record;
    text.replace(QLatin1Char('|'), QLatin1String("\r\n"));
    return text;
}

QString ParseMergeRecord(const QString &record, TStringList &aSet) {
    aSet.setText(DirectForm(record));
    return aSet.value(QStringLiteral("Name"));
}
