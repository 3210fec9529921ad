/*
 * Stands in for the editor and mail libraries: the two exported entry functions hand out objects
 * that log calls instead of doing the real work. A call goes through Record, which appends it to a
 * shared log, counts it by name and throws when it matches the failure plan; the throw happens
 * inside QvGuard, whose result is the HRESULT. Log, counts, plan and editor numbering live in one
 * process-wide state, so a test calls Reset first, then FailAt, then runs the code under test and
 * reads Calls or CallsOf.
 */
#include "RecordingLibraries.h"

#include "QvComPtr.h"
#include "QvErrorSlot.h"
#include "uQV_Dll.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <stdexcept>

namespace rec {
namespace {
struct TState {
    QStringList calls;
    // Number of calls per name since the last Reset, summed over editors. Clearing the list
    // returned by Calls() leaves these counts as they are.
    QHash<QString, int> seen;
    QString failMethod;
    int failOccurrence = 0;
    QString failMessage;
    int editors = 0;
};

TState &State() {
    static TState state;
    return state;
}

// Keeps a null BSTR apart from an empty one: null becomes "<null>", empty becomes "". The length
// is passed on, so the conversion does not look for a terminator.
QString Text(BSTR text) {
    if (!text)
        return QStringLiteral("<null>");
    const auto view = QvBstrView(text);
    return QString::fromUtf16(view.data(), qsizetype(view.size()));
}

// Cuts at the first '(' before looking at dots, because arguments such as paths may contain both.
// "#1.RVE_Load(/a.rtf)" becomes "#1.RVE_Load" and then "RVE_Load"; "IQV_ZIrur.Editor" has no '#'
// and keeps its dot.
QString Name(const QString &call) {
    QString name = call.section(QLatin1Char('('), 0, 0);
    if (name.startsWith(QLatin1Char('#')))
        name = name.section(QLatin1Char('.'), 1);
    return name;
}

// Logs the call and throws when the plan says this one fails.
void Record(const QString &prefix, const QString &call) {
    TState &s = State();
    s.calls.append(prefix + call);
    const QString name = Name(call);
    const int count = ++s.seen[name];
    // Equality makes the plan strike once: with occurrence 2, call 1 passes, call 2 throws and
    // call 3 passes again.
    if (name == s.failMethod && count == s.failOccurrence)
        throw std::runtime_error(s.failMessage.toStdString());
}

// Replaces an existing file. It is opened without QIODevice::Text, so the line feed in the HTML
// page reaches the disk unchanged. Throws when the file cannot be opened, hence the QvGuard around
// its caller.
void WriteSavedFile(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error(
            QStringLiteral("cannot write \"%1\": %2").arg(path, file.errorString()).toStdString());
    file.write(SavedContent(path));
}

class TEditorDouble final : public TInterfacedObject<TEditorDouble, IRVEditor> {
public:
    TEditorDouble()
        : TInterfacedObject("TEditorDouble")
        , FPrefix(QStringLiteral("#%1.").arg(++State().editors)) {}
    // Appended directly and not through Record: the entry is neither counted nor open to a planned
    // failure, since a throw from a destructor would end the program.
    ~TEditorDouble() override { State().calls.append(FPrefix + QStringLiteral("destroyed")); }

    HRESULT QV_CALL RVE_SetParent(std::int32_t handle, std::int32_t left, std::int32_t top,
                                  std::int32_t width, std::int32_t height) override {
        return QvGuard([&] {
            Record(FPrefix, QStringLiteral("RVE_SetParent(%1,%2,%3,%4,%5)")
                                .arg(handle)
                                .arg(left)
                                .arg(top)
                                .arg(width)
                                .arg(height));
        });
    }
    HRESULT QV_CALL RVE_Close() override {
        return QvGuard([&] { Record(FPrefix, QStringLiteral("RVE_Close")); });
    }
    HRESULT QV_CALL RVE_Load(BSTR path) override { return Text1("RVE_Load", path); }
    HRESULT QV_CALL RVE_FieldValues(BSTR fields) override {
        return Text1("RVE_FieldValues", fields);
    }
    HRESULT QV_CALL RVE_SetTitle(BSTR title) override { return Text1("RVE_SetTitle", title); }
    HRESULT QV_CALL RVE_SetAuthor(BSTR author) override { return Text1("RVE_SetAuthor", author); }
    // Writes a small file as the real library would, so a run can read it back.
    HRESULT QV_CALL RVE_Save(BSTR path) override {
        const HRESULT hr = Text1("RVE_Save", path);
        // A planned failure returns here, before the write, so a failed save leaves no new file
        // behind.
        if (Failed(hr))
            return hr;
        return QvGuard([&] { WriteSavedFile(Text(path)); });
    }

private:
    HRESULT Text1(const char *method, BSTR text) {
        return QvGuard([&] {
            // Both values go into one arg() call, which replaces them in a single pass; text that
            // itself contains "%1" or "%2" is logged as it is.
            Record(FPrefix, QStringLiteral("%1(%2)").arg(QLatin1String(method), Text(text)));
        });
    }

    QString FPrefix;
};

class TFactoryDouble final : public TInterfacedObject<TFactoryDouble, IQV_ZIrur> {
public:
    TFactoryDouble()
        : TInterfacedObject("TFactoryDouble") {}
    HRESULT QV_CALL Editor(IRVEditor **editor) override {
        *editor = nullptr;
        return QvGuard([&] {
            // Recorded before the editor is made: a planned failure leaves the result null and
            // uses up no editor number.
            Record(QString(), QStringLiteral("IQV_ZIrur.Editor"));
            auto *made = new TEditorDouble;
            // The reference for the caller, who has to release it; "#n.destroyed" shows up in the
            // log only after that.
            made->AddRef();
            *editor = made;
        });
    }
};

class TMailDouble final : public TInterfacedObject<TMailDouble, IQV_SendMail> {
public:
    TMailDouble()
        : TInterfacedObject("TMailDouble") {}
    ~TMailDouble() override { State().calls.append(QStringLiteral("mail.destroyed")); }

    HRESULT QV_CALL SetSMTPServer(BSTR v, IQV_SendMail **s) override {
        return Set("SetSMTPServer", Text(v), s);
    }
    HRESULT QV_CALL SetSMTPPort(std::int32_t v, IQV_SendMail **s) override {
        return Set("SetSMTPPort", QString::number(v), s);
    }
    HRESULT QV_CALL SetSMTPUserName(BSTR v, IQV_SendMail **s) override {
        return Set("SetSMTPUserName", Text(v), s);
    }
    HRESULT QV_CALL SetSMTPPassword(BSTR v, IQV_SendMail **s) override {
        return Set("SetSMTPPassword", Text(v), s);
    }
    HRESULT QV_CALL SetFromName(BSTR v, IQV_SendMail **s) override {
        return Set("SetFromName", Text(v), s);
    }
    HRESULT QV_CALL SetFromAddress(BSTR v, IQV_SendMail **s) override {
        return Set("SetFromAddress", Text(v), s);
    }
    HRESULT QV_CALL SetReplyAddress(BSTR v, IQV_SendMail **s) override {
        return Set("SetReplyAddress", Text(v), s);
    }
    HRESULT QV_CALL SetToAddresses(BSTR v, IQV_SendMail **s) override {
        return Set("SetToAddresses", Text(v), s);
    }
    HRESULT QV_CALL SetCCAddresses(BSTR v, IQV_SendMail **s) override {
        return Set("SetCCAddresses", Text(v), s);
    }
    HRESULT QV_CALL SetBCCAddresses(BSTR v, IQV_SendMail **s) override {
        return Set("SetBCCAddresses", Text(v), s);
    }
    HRESULT QV_CALL SetSubject(BSTR v, IQV_SendMail **s) override {
        return Set("SetSubject", Text(v), s);
    }
    HRESULT QV_CALL SetEmailBody(BSTR v, IQV_SendMail **s) override {
        return Set("SetEmailBody", Text(v), s);
    }
    HRESULT QV_CALL SetAttachments(BSTR v, IQV_SendMail **s) override {
        return Set("SetAttachments", Text(v), s);
    }
    HRESULT QV_CALL Exec(bool send, bool trace) override {
        return QvGuard([&] {
            Record(QString(), QStringLiteral("Exec(%1,%2)")
                                  .arg(send ? QLatin1String("true") : QLatin1String("false"),
                                       trace ? QLatin1String("true") : QLatin1String("false")));
        });
    }

private:
    // Common path of the setters. The result is null unless the call succeeds, so a chain cannot
    // go on from a failed setter.
    HRESULT Set(const char *method, const QString &value, IQV_SendMail **self) {
        *self = nullptr;
        return QvGuard([&] {
            Record(QString(), QStringLiteral("%1(%2)").arg(QLatin1String(method), value));
            // Each returned pointer carries its own reference. A caller that chains setters must
            // release one per call, or "mail.destroyed" is never logged.
            AddRef();
            *self = this;
        });
    }
};
} // namespace

QStringList &Calls() {
    return State().calls;
}

// The file name is part of the content, so files of different records can be told apart. The test
// for ".html" is case-sensitive.
QByteArray SavedContent(const QString &path) {
    const QString name = QFileInfo(path).fileName();
    if (path.endsWith(QLatin1String(".html")))
        return QStringLiteral("<html><body><p>%1</p>\n<p>zweite Zeile</p></body></html>")
            .arg(name)
            .toUtf8();
    return QStringLiteral("%PDF-double %1").arg(name).toUtf8();
}

void Reset() {
    State() = TState();
}

// Replaces an earlier plan; there is one at a time. Calls made since the last Reset already count
// towards the occurrence, even if the log was cleared meanwhile.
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

} // namespace rec

extern "C" HRESULT QV_CALL QV_ZIrurIntf(IQV_ZIrur **result) {
    *result = nullptr;
    return QvGuard([&] {
        rec::Record(QString(), QStringLiteral("QV_ZIrurIntf"));
        auto *factory = new rec::TFactoryDouble;
        factory->AddRef();
        *result = factory;
    });
}

extern "C" HRESULT QV_CALL QV_SendMailIntf(IQV_SendMail **result) {
    *result = nullptr;
    return QvGuard([&] {
        rec::Record(QString(), QStringLiteral("QV_SendMailIntf"));
        auto *mail = new rec::TMailDouble;
        mail->AddRef();
        *result = mail;
    });
}
