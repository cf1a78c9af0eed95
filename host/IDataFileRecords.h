#pragma once
// The data file records filed under one name.

#include "host/IDataFileRecord.h"
#include "host/IHostPlaceholders.h"

struct IDataFileRecords : IUnknown {
  KESTROVE_HOST_PLACEHOLDER(3)
  KESTROVE_HOST_PLACEHOLDER(4)
  KESTROVE_HOST_PLACEHOLDER(5)
  KESTROVE_HOST_PLACEHOLDER(6)
  /// Position 7. The existing record with identifier `id`, AddRef'ed; HOST_E_NORECORD when
  /// there is none.
  virtual HRESULT STDMETHODCALLTYPE Item(LONG id, IDataFileRecord** record) = 0;
  KESTROVE_HOST_PLACEHOLDER(8)
  KESTROVE_HOST_PLACEHOLDER(9)
  KESTROVE_HOST_PLACEHOLDER(10)
  KESTROVE_HOST_PLACEHOLDER(11)
  /// Position 12. VARIANT_TRUE when a record with identifier `id` is stored, else VARIANT_FALSE.
  virtual HRESULT STDMETHODCALLTYPE Exists(LONG id, VARIANT_BOOL* exists) = 0;
  /// Position 13. Adds the record with identifier `id` to the company file at once (data version
  /// 0, no properties) and hands it out, AddRef'ed. A record that another user added meanwhile
  /// is handed out as it is.
  virtual HRESULT STDMETHODCALLTYPE Add(LONG id, IDataFileRecord** record) = 0;

 protected:
  ~IDataFileRecords() = default;
};
KESTROVE_DEFINE_IID(IDataFileRecords, "5E93B7A0-81C4-4D2F-B6E8-0F4A2C9D71B3");
