// The boundary's building blocks: wide strings, the error slot, counted
// references and the leak report they feed.
#include "QvBstr.h"
#include "QvComPtr.h"
#include "QvErrorSlot.h"
#include "QvLeakReport.h"
#include "QvLeakTracker.h"

#include <QTest>

#include <stdexcept>

namespace {
struct ISample : IInterface {
    static constexpr GUID IID = {0x12345678, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 8}};

protected:
    ~ISample() = default;
};

class TSample final : public TInterfacedObject<TSample, ISample> {
public:
    explicit TSample(bool *destroyed)
        : TInterfacedObject("TSample")
        , FDestroyed(destroyed) {}
    ~TSample() override { *FDestroyed = true; }

private:
    bool *FDestroyed;
};
} // namespace

class TestBoundary : public QObject {
    Q_OBJECT

private slots:
    void wideString_emptyTextIsNull();
    void wideString_keepsLengthAndEmbeddedNul();
    void constBstr_hasBstrLayout();
    void utf8Conversion_roundTripsSurrogatesAndRejectsBrokenInput_data();
    void utf8Conversion_roundTripsSurrogatesAndRejectsBrokenInput();
    void guard_turnsExceptionIntoFailureAndMessage();
    void comPtr_releasesOnScopeExitAlsoByException();
    void queryInterface_answersOwnAndBaseOnly();
    void leakReport_listsLiveBlocksBySizeAndIsEmptyWhenClean();
};

void TestBoundary::wideString_emptyTextIsNull() {
    const TWideString empty(u"");
    QVERIFY(empty.get() == nullptr);
    QCOMPARE(QvSysStringLen(empty.get()), 0u);
}

void TestBoundary::wideString_keepsLengthAndEmbeddedNul() {
    const std::u16string text(u"a\0b", 3);
    const TWideString wide(text);
    QVERIFY(wide.get() != nullptr);
    QCOMPARE(QvSysStringLen(wide.get()), 3u);
    QVERIFY(QvBstrView(wide.get()) == text);
    QCOMPARE(wide.get()[3], u'\0');
}

void TestBoundary::constBstr_hasBstrLayout() {
    static constexpr TConstBstr sender(u"Quorvane");
    QCOMPARE(QvSysStringLen(sender.get()), 8u);
    QVERIFY(QvBstrView(sender.get()) == u"Quorvane");
}

void TestBoundary::utf8Conversion_roundTripsSurrogatesAndRejectsBrokenInput_data() {
    QTest::addColumn<QByteArray>("utf8");
    QTest::addColumn<QString>("text");
    QTest::newRow("ascii") << QByteArray("abc") << QStringLiteral("abc");
    QTest::newRow("umlaut") << QByteArray("Gr\xC3\xBC\xC3\x9F") << QStringLiteral("Grüß");
    QTest::newRow("astral") << QByteArray("\xF0\x9F\x98\x80") << QStringLiteral("\U0001F600");
    QTest::newRow("truncated sequence") << QByteArray("a\xC3") << QStringLiteral("a\uFFFD");
    QTest::newRow("stray continuation") << QByteArray("\x80z") << QStringLiteral("\uFFFDz");
}

void TestBoundary::utf8Conversion_roundTripsSurrogatesAndRejectsBrokenInput() {
    QFETCH(QByteArray, utf8);
    QFETCH(QString, text);
    const std::u16string wide = QvUtf8ToUtf16(std::string_view(utf8.constData(), utf8.size()));
    QCOMPARE(QString::fromStdU16String(wide), text);
    if (!text.contains(QChar(0xFFFD)))
        QCOMPARE(QByteArray::fromStdString(QvUtf16ToUtf8(wide)), utf8);
}

void TestBoundary::guard_turnsExceptionIntoFailureAndMessage() {
    const HRESULT ok = QvGuard([] {});
    QCOMPARE(ok, S_OK);
    const HRESULT failed = QvGuard([] { throw std::runtime_error("file \"a.rtf\" is empty"); });
    QVERIFY(Failed(failed));
    QCOMPARE(QString::fromStdU16String(QvTakeErrorMessage()),
             QStringLiteral("file \"a.rtf\" is empty"));
    QVERIFY(QvTakeErrorMessage().empty());
}

void TestBoundary::comPtr_releasesOnScopeExitAlsoByException() {
    bool destroyed = false;
    try {
        const auto held = TComPtr<ISample>::Share(new TSample(&destroyed));
        const TComPtr<ISample> copy = held;
        QVERIFY(!destroyed);
        throw std::runtime_error("leave the scope");
    } catch (const std::runtime_error &) {
    }
    QVERIFY(destroyed);
}

void TestBoundary::queryInterface_answersOwnAndBaseOnly() {
    bool destroyed = false;
    const auto sample = TComPtr<ISample>::Share(new TSample(&destroyed));
    void *out = nullptr;
    QCOMPARE(sample->QueryInterface(ISample::IID, &out), S_OK);
    static_cast<ISample *>(out)->Release();
    QCOMPARE(sample->QueryInterface(IInterface::IID, &out), S_OK);
    static_cast<IInterface *>(out)->Release();
    const GUID other = {0xDEADBEEF, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
    QCOMPARE(sample->QueryInterface(other, &out), E_NOINTERFACE);
    QVERIFY(out == nullptr);
}

void TestBoundary::leakReport_listsLiveBlocksBySizeAndIsEmptyWhenClean() {
    QVERIFY2(QvLeakReportText().isEmpty(), qPrintable(QvLeakReportText()));

    bool destroyed = false;
    auto *leaked = new TSample(&destroyed);
    leaked->AddRef();
    BSTR text = QvSysAllocStringLen(u"abc", 3);
    const QString report = QvLeakReportText();
    QVERIFY2(report.contains(QStringLiteral("%1 bytes: TSample x 1").arg(sizeof(TSample))),
             qPrintable(report));
    QVERIFY2(report.contains(QStringLiteral("12 bytes: WideString x 1")), qPrintable(report));

    QvSysFreeString(text);
    leaked->Release();
    QVERIFY(destroyed);
    QVERIFY2(QvLeakReportText().isEmpty(), qPrintable(QvLeakReportText()));
}

QTEST_MAIN(TestBoundary)
#include "tst_boundary.moc"
