/*
 * Carries COM failures in two forms: an exception that holds an HRESULT with an optional counted
 * reference to an object, and a per-thread text that outlives the call that set it. The
 * exception's description is built on the first request and kept inside the object.
 * ComExceptionResult turns a caught exception back into an HRESULT. The thread's text goes to a
 * growing heap block while the thread runs, and to a fixed buffer once that block is released or
 * cannot grow.
 */
#include "platform/ComError.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

_com_error::_com_error(HRESULT hr, IUnknown* object, REFIID iid) noexcept : hr_(hr), object_(object), iid_(iid) {
  // An empty first character means "not formatted yet"; ErrorMessage tests for it.
  message_[0] = '\0';
  if (object_ != nullptr) object_->AddRef();
}

_com_error::_com_error(const _com_error& other) noexcept : hr_(other.hr_), object_(other.object_), iid_(other.iid_) {
  message_[0] = '\0';
  if (object_ != nullptr) object_->AddRef();
}

_com_error& _com_error::operator=(const _com_error& other) noexcept {
  if (this != &other) {
    // AddRef comes before Release: if both errors hold the same object, releasing first could
    // destroy it while it is still needed.
    if (other.object_ != nullptr) other.object_->AddRef();
    if (object_ != nullptr) object_->Release();
    hr_ = other.hr_;
    object_ = other.object_;
    iid_ = other.iid_;
    // The cached text described the old hr_, so it must be rebuilt.
    message_[0] = '\0';
  }
  return *this;
}

_com_error::~_com_error() {
  if (object_ != nullptr) object_->Release();
}

const char* _com_error::ErrorMessage() const noexcept {
  if (message_[0] != '\0') return message_;
  // The platform asks the system message table; the stand-in knows the codes this project raises.
  struct Known {
    HRESULT hr;
    const char* text;
  };
  static const Known kKnown[] = {
      {S_OK, "The operation completed successfully"},
      {E_OUTOFMEMORY, "Out of memory"},
      {E_INVALIDARG, "The parameter is incorrect"},
      {E_POINTER, "Invalid pointer"},
      {E_NOTIMPL, "Not implemented"},
      {E_NOINTERFACE, "No such interface supported"},
      {E_FAIL, "Unspecified error"},
      {E_UNEXPECTED, "Catastrophic failure"},
      {E_ACCESSDENIED, "Access is denied"},
      {E_ABORT, "Operation aborted"},
      {DISP_E_TYPEMISMATCH, "Type mismatch"},
      {DISP_E_OVERFLOW, "Out of present range"},
      {DISP_E_BADVARTYPE, "Bad variable type"},
  };
  for (const Known& k : kKnown) {
    if (k.hr == hr_) {
      std::snprintf(message_, sizeof message_, "%s", k.text);
      return message_;
    }
  }
  // The unsigned view is needed because failure HRESULTs are negative. For example, 0x80040205
  // lies in the range and gives "IDispatch error #5".
  const std::uint32_t bits = static_cast<std::uint32_t>(hr_);
  if (bits >= 0x80040200u && bits <= 0x8004FFFFu)
    std::snprintf(message_, sizeof message_, "IDispatch error #%u", static_cast<unsigned>(bits - 0x80040200u));
  else
    std::snprintf(message_, sizeof message_, "Unknown error 0x%X", static_cast<unsigned>(bits));
  return message_;
}

HRESULT ComExceptionResult(bool* raised) noexcept {
  if (raised != nullptr) *raised = true;
  try {
    // Rethrows the exception being handled so its type can be sorted here; with none active, this
    // ends the process through std::terminate.
    throw;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (const _com_error& error) {
    return error.Error();
  } catch (...) {
    if (raised != nullptr) *raised = false;
    return E_UNEXPECTED;
  }
}

void _com_issue_error(HRESULT hr) { throw _com_error(hr); }

void _com_issue_errorex(HRESULT hr, IUnknown* object, REFIID iid) { throw _com_error(hr, object, iid); }

namespace {

// The last failure text of the thread. Plain thread_local storage, which stays usable for the
// whole life of the thread (also from static destructors, after the thread's thread_local
// objects are gone); the heap text is freed by ErrorTextRelease when the thread ends.
thread_local char* t_errorText = nullptr;
thread_local std::size_t t_errorCapacity = 0;
thread_local bool t_errorReleased = false;
thread_local char t_lateError[512];  // texts after the release, or when the heap refuses, cut to fit
thread_local const char* t_error = nullptr;

struct ErrorTextRelease {
  bool armed = false;
  ~ErrorTextRelease() {
    std::free(t_errorText);
    t_errorText = nullptr;
    t_errorCapacity = 0;
    t_errorReleased = true;
    // Drops a pointer into the block just freed, while text in the fixed buffer stays readable.
    if (t_error != t_lateError) t_error = nullptr;
  }
};
thread_local ErrorTextRelease t_errorRelease;

void StoreError(std::string_view text) {
  if (!t_errorReleased) {
    if (t_errorCapacity < text.size() + 1) {
      if (t_errorText == nullptr) t_errorRelease.armed = true;  // registers the release with this thread
      // If realloc fails, the old block and its capacity remain valid, and this text falls through
      // to the fixed buffer.
      if (char* grown = static_cast<char*>(std::realloc(t_errorText, text.size() + 1)); grown != nullptr) {
        t_errorText = grown;
        t_errorCapacity = text.size() + 1;
      }
    }
    if (t_errorCapacity >= text.size() + 1) {
      // The source may be this very block, when a caller passes back the current message; memmove
      // allows the overlap, and such text already fits, so no realloc has moved it.
      std::memmove(t_errorText, text.data(), text.size());
      t_errorText[text.size()] = '\0';
      t_error = t_errorText;
      return;
    }
  }
  // Keeps at most 511 bytes, leaving one for the NUL.
  const std::size_t n = std::min(text.size(), sizeof t_lateError - 1);
  std::memmove(t_lateError, text.data(), n);
  t_lateError[n] = '\0';
  t_error = t_lateError;
}

}  // namespace

const char* ComLastErrorMessage() { return t_error != nullptr ? t_error : ""; }
void ComSetLastErrorMessage(const char* message) { StoreError(message != nullptr ? message : ""); }
