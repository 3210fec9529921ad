/*
 * Holds the state behind the recording doubles: the log, the counts per call name, one failure
 * plan, the editor numbering and a hook for saved files. The functions in detail are the doubles'
 * way in, while those directly in rec serve the tests. A recorded call is appended first, then
 * counted, and only then compared with the plan, so a failing call is still in the log. Reset puts
 * everything back at once and belongs before the first call of a test.
 */
#include "RecordingInternals.h"
#include "RecordingLibraries.h"

#include <QFileInfo>
#include <QHash>

#include <functional>
#include <stdexcept>

namespace rec {
namespace {
struct TState {
    QStringList calls;
    QHash<QString, int> seen;
    QString failMethod;
    int failOccurrence = 0;
    QString failMessage;
    int editors = 0;
    std::function<void(const QString &)> afterSave;
};

TState &State() {
    static TState state;
    return state;
}

QString TextOf(BSTR text) {
    if (!text)
        return QStringLiteral("<null>");
    const auto view = QvBstrView(text);
    return QString::fromUtf16(view.data(), qsizetype(view.size()));
}

QString Name(const QString &call) {
    QString name = call.section(QLatin1Char('('), 0, 0);
    if (name.startsWith(QLatin1Char('#')))
        name = name.section(QLatin1Char('.'), 1);
    return name;
}

// Logs the call and throws when the plan says this one fails.
void RecordCall(const QString &prefix, const QString &call) {
    TState &s = State();
    s.calls.append(prefix + call);
    const QString name = Name(call);
    // Counted without the "#n." prefix: a save by editor 1 and one by editor 2 are occurrences 1
    // and 2 of RVE_Save.
    const int count = ++s.seen[name];
    if (name == s.failMethod && count == s.failOccurrence)
        throw std::runtime_error(s.failMessage.toStdString());
}

} // namespace

namespace detail {
QString Text(BSTR text) {
    return TextOf(text);
}
void Record(const QString &prefix, const QString &call) {
    RecordCall(prefix, call);
}
int NextEditorNumber() {
    return ++State().editors;
}
void RunAfterSave(const QString &path) {
    // Calling an empty std::function throws, so the case without a hook is left out here.
    if (State().afterSave)
        State().afterSave(path);
}
} // namespace detail

QStringList &Calls() {
    return State().calls;
}

QByteArray SavedContent(const QString &path) {
    const QString name = QFileInfo(path).fileName();
    if (path.endsWith(QLatin1String(".html")))
        return QStringLiteral("<html><body><p>%1</p>\n<p>zweite Zeile</p></body></html>")
            .arg(name)
            .toUtf8();
    return QStringLiteral("%PDF-double %1").arg(name).toUtf8();
}

void Reset() {
    // Drops the hook from AfterSave as well. Doubles still alive keep logging, now into the new
    // log.
    State() = TState();
}

void FailAt(const QString &method, int occurrence, const QString &message) {
    TState &s = State();
    s.failMethod = method;
    s.failOccurrence = occurrence;
    s.failMessage = message;
}

QStringList CallsOf(const QString &method) {
    QStringList out;
    for (const QString &call : State().calls)
        if (Name(call) == method)
            out.append(call);
    return out;
}

void AfterSave(std::function<void(const QString &)> hook) {
    State().afterSave = std::move(hook);
}

} // namespace rec
