#include "EditorObject.h"

#include "DocumentIo.h"
#include "QvErrorSlot.h"
#include "ZError.h"
#include "model/ZDocument.h"
#include "uQV_Dll.h"
#include "widget/EditorView.h"

#include <QApplication>
#include <QTextDocument>

namespace qv::zirur {

namespace {

QString text(BSTR value) {
    const std::u16string_view view = QvBstrView(value);
    return QString::fromUtf16(view.data(), static_cast<qsizetype>(view.size()));
}

// The view shows the document's page, with the first page's header and footer.
void showPageOf(TEditorView &view, const TDocument &document) {
    view.setPage(document.page);
    view.setFrames(pageFrame(document, 0, false, true, false),
                   pageFrame(document, 0, true, true, false));
}

} // namespace

TZirurEditor::TZirurEditor()
    : TInterfacedObject("TZirurEditor")
    , FDocument(std::make_unique<TDocument>()) {}

TZirurEditor::~TZirurEditor() {
    // Without RVE_Close the view may still sit in a window; it shows our
    // document, so it goes first. Without an application there is no widget
    // left to delete safely.
    if (FView && QCoreApplication::instance())
        delete FView.data();
}

void TZirurEditor::requireOpen(const char *method) const {
    if (FClosed)
        throw EZirurError(QStringLiteral("%1: the editor was closed; RVE_Close is its last call")
                              .arg(QLatin1String(method)));
}

HRESULT TZirurEditor::RVE_SetParent(std::int32_t handle, std::int32_t left, std::int32_t top,
                                    std::int32_t width, std::int32_t height) {
    return QvGuard([&] {
        requireOpen("RVE_SetParent");
        if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
            throw EZirurError(QStringLiteral("RVE_SetParent needs a running QApplication"));
        if (width < 0 || height < 0)
            throw EZirurError(QStringLiteral("RVE_SetParent: the size %1 x %2 is negative")
                                  .arg(width)
                                  .arg(height));
        QWidget *parent = QWidget::find(static_cast<WId>(static_cast<std::uint32_t>(handle)));
        if (!parent)
            throw EZirurError(
                QStringLiteral("RVE_SetParent: no window has the handle %1").arg(handle));
        if (!FView) {
            FView = new TEditorView(FDocument->text(), parent);
            showPageOf(*FView, *FDocument);
        } else if (FView->parentWidget() != parent)
            FView->setParent(parent);
        FView->setGeometry(left, top, width, height);
        FView->show();
    });
}

HRESULT TZirurEditor::RVE_Close() {
    return QvGuard([&] {
        if (FView) {
            FView->hide();
            FView->setParent(nullptr);
            delete FView.data();
        }
        FClosed = true;
    });
}

HRESULT TZirurEditor::RVE_Load(BSTR path) {
    return QvGuard([&] {
        requireOpen("RVE_Load");
        std::unique_ptr<TDocument> loaded = loadDocument(text(path));
        // The view moves to the new document before the old one goes.
        if (FView) {
            FView->showDocument(loaded->text());
            showPageOf(*FView, *loaded);
        }
        FDocument = std::move(loaded);
    });
}

HRESULT TZirurEditor::RVE_FieldValues(BSTR fields) {
    return QvGuard([&] {
        requireOpen("RVE_FieldValues");
        fillFields(*FDocument, parseFieldValues(text(fields)));
    });
}

HRESULT TZirurEditor::RVE_SetTitle(BSTR title) {
    return QvGuard([&] {
        requireOpen("RVE_SetTitle");
        FDocument->title = text(title);
    });
}

HRESULT TZirurEditor::RVE_SetAuthor(BSTR author) {
    return QvGuard([&] {
        requireOpen("RVE_SetAuthor");
        FDocument->author = text(author);
    });
}

HRESULT TZirurEditor::RVE_Save(BSTR path) {
    return QvGuard([&] {
        requireOpen("RVE_Save");
        saveDocument(*FDocument, text(path));
    });
}

TZirurFactory::TZirurFactory()
    : TInterfacedObject("TZirurFactory") {}

HRESULT TZirurFactory::Editor(IRVEditor **editor) {
    if (!editor) {
        QvSetErrorMessage(u"QV_ZIrur: Editor was called without a place for its result");
        return E_POINTER;
    }
    *editor = nullptr;
    return QvGuard([&] {
        auto *created = new TZirurEditor;
        created->AddRef();
        *editor = created;
    });
}

} // namespace qv::zirur

extern "C" QV_EXPORT HRESULT QV_CALL QV_ZIrurIntf(IQV_ZIrur **result) {
    if (!result) {
        QvSetErrorMessage(u"QV_ZIrurIntf was called without a place for its result");
        return E_POINTER;
    }
    *result = nullptr;
    return QvGuard([&] {
        auto *factory = new qv::zirur::TZirurFactory;
        factory->AddRef();
        *result = factory;
    });
}
