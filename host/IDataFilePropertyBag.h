#pragma once
// The named properties of one data file record.

#include "host/IHostPlaceholders.h"
#include "platform/OleAuto.h"

struct IDataFilePropertyBag : IUnknown {
  KESTROVE_HOST_PLACEHOLDER(3)
  KESTROVE_HOST_PLACEHOLDER(4)
  KESTROVE_HOST_PLACEHOLDER(5)
  KESTROVE_HOST_PLACEHOLDER(6)
  KESTROVE_HOST_PLACEHOLDER(7)
  KESTROVE_HOST_PLACEHOLDER(8)
  /// Position 9. Copies the property `name` into `value` (the incoming value is cleared first).
  /// A property that is not there reads as VT_EMPTY with S_OK. A value written but not yet saved
  /// reads as written.
  virtual HRESULT STDMETHODCALLTYPE Read(BSTR name, VARIANT* value) = 0;
  /// Position 10. Sets the property `name` to a copy of `value` (the caller keeps its value);
  /// lasting after the record's Save. Values that cannot be stored (interfaces, arrays,
  /// references) answer DISP_E_BADVARTYPE.
  virtual HRESULT STDMETHODCALLTYPE Write(BSTR name, VARIANT value) = 0;

 protected:
  ~IDataFilePropertyBag() = default;
};
KESTROVE_DEFINE_IID(IDataFilePropertyBag, "E2C85A19-6F3B-4D70-9A4E-B8D1207C5F63");
