// The editor library's double: logs every call, writes a small file on save.
#include "QvComPtr.h"
#include "QvErrorSlot.h"
#include "RecordingInternals.h"
#include "RecordingLibraries.h"
#include "uQV_Dll.h"

#include <QFile>

#include <stdexcept>

namespace rec {
namespace {
using detail::Record;
using detail::Text;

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
        , FPrefix(QStringLiteral("#%1.").arg(detail::NextEditorNumber())) {}
    ~TEditorDouble() override { rec::Calls().append(FPrefix + QStringLiteral("destroyed")); }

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
        if (Failed(hr))
            return hr;
        return QvGuard([&] {
            WriteSavedFile(Text(path));
            detail::RunAfterSave(Text(path));
        });
    }

private:
    HRESULT Text1(const char *method, BSTR text) {
        return QvGuard([&] {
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
            Record(QString(), QStringLiteral("IQV_ZIrur.Editor"));
            auto *made = new TEditorDouble;
            made->AddRef();
            *editor = made;
        });
    }
};

} // namespace
} // namespace rec

extern "C" HRESULT QV_CALL QV_ZIrurIntf(IQV_ZIrur **result) {
    *result = nullptr;
    return QvGuard([&] {
        rec::detail::Record(QString(), QStringLiteral("QV_ZIrurIntf"));
        auto *factory = new rec::TFactoryDouble;
        factory->AddRef();
        *result = factory;
    });
}
