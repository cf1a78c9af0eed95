#pragma once
// The COM error exception: what code that uses the COM string wrapper (and the builder, where a
// COM string cannot be made) throws, carrying an HRESULT and optionally the failing object; and
// the thread's last failure text, which the COM runtime, its registry and registrar write.

#include "platform/Unknwn.h"

/// Thrown by `_com_issue_error`; carries the result and, optionally, a reference to the object
/// that failed and the interface it was called through. Copies share the object by AddRef.
class _com_error {
 public:
  explicit _com_error(HRESULT hr, IUnknown* object = nullptr, REFIID iid = GUID_NULL) noexcept;
  _com_error(const _com_error& other) noexcept;
  _com_error& operator=(const _com_error& other) noexcept;
  virtual ~_com_error();

  /// The HRESULT that was raised, e.g. E_OUTOFMEMORY.
  HRESULT Error() const noexcept { return hr_; }
  /// The failing object (owned by the error; AddRef it to keep it), or null.
  IUnknown* Object() const noexcept { return object_; }
  /// The interface the failing call went through; GUID_NULL when none was given.
  const IID& Iid() const noexcept { return iid_; }
  /// A short English description: "Out of memory" for E_OUTOFMEMORY, "IDispatch error #n" for
  /// 0x80040200 + n, "Unknown error 0x80041234" for other codes. Never null; lives as long as the
  /// error.
  const char* ErrorMessage() const noexcept;

 private:
  HRESULT hr_;
  IUnknown* object_;
  IID iid_;
  mutable char message_[64];
};

/// Throws `_com_error(hr)`.
[[noreturn]] void _com_issue_error(HRESULT hr);
/// Throws `_com_error(hr, object, iid)`; the error takes its own reference on the object.
[[noreturn]] void _com_issue_errorex(HRESULT hr, IUnknown* object, REFIID iid);

/// What a COM member answers for the exception being handled, so that every member maps failures
/// the same way: E_OUTOFMEMORY for std::bad_alloc, the carried result for `_com_error`,
/// E_UNEXPECTED for anything else. `raised`, when given, tells whether it was one of the first
/// two (for members that log those). Call it only inside a catch block; it ends each member:
/// @code
///   try { ... } catch (...) { return ComExceptionResult(); }
/// @endcode
HRESULT ComExceptionResult(bool* raised = nullptr) noexcept;

/// A readable account of the last failure of a runtime, registry or registrar call on this
/// thread ("" when none), e.g. "cannot load server module /x/Kestrove.so: ... no such file".
/// Successful calls leave it as it was and format nothing. Valid until the thread's next failure.
const char* ComLastErrorMessage();
/// Records `message` as this thread's last failure text (used by the runtime, registry and registrar).
void ComSetLastErrorMessage(const char* message);
