// The exported objects: the factory behind QV_ZIrurIntf and the editor it
// hands out. Each editor owns its document; its view is created when the
// editor is first placed into a window and may be destroyed by that window.
#pragma once

#include "QvComPtr.h"
#include "uQV_ZIrurIntf.h"

#include <QPointer>

#include <memory>

namespace qv::zirur {

class TDocument;
class TEditorView;

class TZirurEditor final : public TInterfacedObject<TZirurEditor, IRVEditor> {
public:
    TZirurEditor();
    ~TZirurEditor() override;
    Q_DISABLE_COPY_MOVE(TZirurEditor)

    HRESULT QV_CALL RVE_SetParent(std::int32_t handle, std::int32_t left, std::int32_t top,
                                  std::int32_t width, std::int32_t height) override;
    HRESULT QV_CALL RVE_Close() override;
    HRESULT QV_CALL RVE_Load(BSTR path) override;
    HRESULT QV_CALL RVE_FieldValues(BSTR fields) override;
    HRESULT QV_CALL RVE_SetTitle(BSTR title) override;
    HRESULT QV_CALL RVE_SetAuthor(BSTR author) override;
    HRESULT QV_CALL RVE_Save(BSTR path) override;

private:
    void requireOpen(const char *method) const;

    std::unique_ptr<TDocument> FDocument;
    QPointer<TEditorView> FView;
    bool FClosed = false;
};

class TZirurFactory final : public TInterfacedObject<TZirurFactory, IQV_ZIrur> {
public:
    TZirurFactory();
    HRESULT QV_CALL Editor(IRVEditor **editor) override;
};

} // namespace qv::zirur
