// Shared by the two doubles: the one call log and its failure plan.
#pragma once

#include "QvBstr.h"

#include <QString>

namespace rec::detail {
// A BSTR's text; "<null>" for a null pointer.
QString Text(BSTR text);
// Logs the call and throws when the plan says this one fails.
void Record(const QString &prefix, const QString &call);
// The next editor's number, counted from 1.
int NextEditorNumber();
// Runs the hook set by AfterSave, if any.
void RunAfterSave(const QString &path);
} // namespace rec::detail
