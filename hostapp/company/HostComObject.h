#pragma once
// Creation of the host's COM objects that carry state from their creator.

#include <new>
#include <utility>

#include "platform/com/ComObject.h"

namespace HostApp {

/// A plain object of class T built from `args`, handed out as Q with one reference; `created`,
/// when given, points at the object (valid while the reference lives). E_OUTOFMEMORY or the
/// query's failure, with *out null.
template <class T, class Q, class... Args>
HRESULT MakeHostObject(Q** out, T** created, Args&&... args) noexcept {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  ComObject<T>* object = nullptr;
  try {
    object = new (std::nothrow) ComObject<T>(std::forward<Args>(args)...);
  } catch (...) {
    object = nullptr;
  }
  if (object == nullptr) return E_OUTOFMEMORY;
  object->InternalAddRef();
  HRESULT hr = object->FinalConstruct();
  if (SUCCEEDED(hr)) hr = object->QueryInterface(IidOf<Q>(), reinterpret_cast<void**>(out));
  if (SUCCEEDED(hr) && created != nullptr) *created = object;
  object->Release();
  return hr;
}

}  // namespace HostApp
