#pragma once
// CComPtr<T>: owns one reference to an interface and releases it.

#include <cassert>
#include <memory>
#include <utility>

#include "platform/Unknwn.h"

template <class T>
class CComPtr {
 public:
  CComPtr() noexcept = default;
  /// Takes a new reference (AddRef) to `p`.
  CComPtr(T* other) noexcept : p(other) {  // NOLINT(google-explicit-constructor): as the platform's
    if (p) p->AddRef();
  }
  CComPtr(const CComPtr& other) noexcept : CComPtr(other.p) {}
  CComPtr(CComPtr&& other) noexcept : p(std::exchange(other.p, nullptr)) {}
  ~CComPtr() { Release(); }

  CComPtr& operator=(T* other) noexcept {
    if (other) other->AddRef();  // before releasing, in case it is the one we hold
    T* old = std::exchange(p, other);
    if (old) old->Release();
    return *this;
  }
  CComPtr& operator=(const CComPtr& other) noexcept { return *this = other.p; }
  CComPtr& operator=(CComPtr&& other) noexcept {
    if (this != std::addressof(other)) {
      Release();
      p = std::exchange(other.p, nullptr);
    }
    return *this;
  }

  operator T*() const noexcept { return p; }  // NOLINT(google-explicit-constructor)
  T* operator->() const noexcept { return p; }
  T& operator*() const noexcept { return *p; }
  /// Address for an out parameter; the pointer must be empty (a held reference would leak).
  T** operator&() noexcept {
    assert(p == nullptr && "an out parameter would overwrite a held reference");
    return &p;
  }
  bool operator!() const noexcept { return p == nullptr; }

  /// Drops the held reference, if any.
  void Release() noexcept {
    T* old = std::exchange(p, nullptr);
    if (old) old->Release();
  }
  /// Takes over `p`'s reference without AddRef.
  void Attach(T* other) noexcept {
    Release();
    p = other;
  }
  /// Gives up the reference without Release.
  T* Detach() noexcept { return std::exchange(p, nullptr); }
  /// Hands a new reference out through `pp` (S_OK; E_POINTER for null `pp`).
  HRESULT CopyTo(T** pp) const noexcept {
    if (pp == nullptr) return E_POINTER;
    *pp = p;
    if (p) p->AddRef();
    return S_OK;
  }
  /// QueryInterface for Q into `pp`.
  template <class Q>
  HRESULT QueryInterface(Q** pp) const noexcept {
    if (pp == nullptr) return E_POINTER;
    *pp = nullptr;
    if (p == nullptr) return E_POINTER;
    return p->QueryInterface(IidOf<Q>(), reinterpret_cast<void**>(pp));
  }

  T* p = nullptr;
};
