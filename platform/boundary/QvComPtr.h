// A counted interface reference: holds one reference, releases it when it is
// reset or goes out of scope, also when the scope is left by an exception.
#pragma once

#include "QvBoundary.h"

#include "QvLeakTracker.h"

#include <atomic>
#include <cstddef>
#include <utility>

template <class T> class TComPtr {
public:
    TComPtr() = default;
    TComPtr(std::nullptr_t) {}
    // Takes over a reference that is already counted for the receiver.
    static TComPtr Adopt(T *raw) {
        TComPtr p;
        p.FRaw = raw;
        return p;
    }
    // Adds a reference of its own.
    static TComPtr Share(T *raw) {
        if (raw)
            raw->AddRef();
        return Adopt(raw);
    }
    TComPtr(const TComPtr &other)
        : FRaw(other.FRaw) {
        if (FRaw)
            FRaw->AddRef();
    }
    TComPtr(TComPtr &&other) noexcept
        : FRaw(std::exchange(other.FRaw, nullptr)) {}
    TComPtr &operator=(TComPtr other) noexcept {
        std::swap(FRaw, other.FRaw);
        return *this;
    }
    ~TComPtr() { reset(); }

    void reset() {
        if (T *raw = std::exchange(FRaw, nullptr))
            raw->Release();
    }
    // For an out parameter: drops the current reference and receives a new one.
    T **put() {
        reset();
        return &FRaw;
    }
    T *get() const { return FRaw; }
    T *operator->() const { return FRaw; }
    explicit operator bool() const { return FRaw != nullptr; }

private:
    T *FRaw = nullptr;
};

// Base for objects behind one interface: counts references, answers
// QueryInterface for IInterface and TInterface, and registers itself with the
// leak tracker so a reference never released shows up at program end.
template <class TDerived, class TInterface> class TInterfacedObject : public TInterface {
public:
    HRESULT QV_CALL QueryInterface(const GUID &iid, void **object) override {
        if (!object)
            return E_POINTER;
        if (iid == IInterface::IID || iid == TInterface::IID) {
            *object = static_cast<TInterface *>(this);
            this->AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    std::uint32_t QV_CALL AddRef() override { return ++FCount; }
    std::uint32_t QV_CALL Release() override {
        const std::uint32_t left = --FCount;
        if (left == 0)
            delete this;
        return left;
    }

protected:
    explicit TInterfacedObject(const char *kind) {
        QvTrackAllocation(this, sizeof(TDerived), kind);
    }
    virtual ~TInterfacedObject() { QvUntrackAllocation(this); }

private:
    std::atomic<std::uint32_t> FCount{0};
};
