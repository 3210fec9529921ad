// Recording doubles of both libraries, each a library of its own so a test may
// pair one double with the other real library. They define the entry functions,
// log every call with its arguments, and fail at a chosen call.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace rec {

// Every call so far, e.g. "QV_ZIrurIntf", "#1.RVE_Load(/path)", "#1.destroyed".
// Editors are numbered in creation order; "<null>" marks a null BSTR.
QStringList &Calls();
// Forgets the log, the failure plan and the editor numbering.
void Reset();
// The `occurrence`-th call (1-based) whose name is `method` fails with
// `message`; the call is logged first. Names are without the "#n." prefix.
void FailAt(const QString &method, int occurrence, const QString &message);
// What the editor double writes for RVE_Save(path): for ".html" a short page
// with a lone LF and no final line break, otherwise a stand-in PDF.
QByteArray SavedContent(const QString &path);
// Runs `hook` with the path after each file the editor double saves (empty:
// none); for cases such as a file removed between its save and its use.
void AfterSave(std::function<void(const QString &)> hook);
// The calls whose name (without "#n.") is `method`, in order.
QStringList CallsOf(const QString &method);

} // namespace rec
