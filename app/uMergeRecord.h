// Merge records: one memo line of key=value fields separated by "|".
#pragma once

#include <QString>

class TStringList;

// The field list text in its direct form: every "|" replaced by CR LF.
QString DirectForm(const QString &record);

// Parses `record` into `aSet` (one field per line) and returns its record
// name: the value of the first field whose key is "Name", case ignored.
QString ParseMergeRecord(const QString &record, TStringList &aSet);
