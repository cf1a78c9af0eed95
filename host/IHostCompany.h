#pragma once
// An open company file.

#include "host/IDataFileRecords.h"
#include "host/IHostPlaceholders.h"

struct IHostCompany : IUnknown {
  KESTROVE_HOST_PLACEHOLDER(3)
  KESTROVE_HOST_PLACEHOLDER(4)
  KESTROVE_HOST_PLACEHOLDER(5)
  KESTROVE_HOST_PLACEHOLDER(6)
  KESTROVE_HOST_PLACEHOLDER(7)
  KESTROVE_HOST_PLACEHOLDER(8)
  KESTROVE_HOST_PLACEHOLDER(9)
  KESTROVE_HOST_PLACEHOLDER(10)
  KESTROVE_HOST_PLACEHOLDER(11)
  /// Position 12. The data file records filed under `name` (a null BSTR is the empty name),
  /// AddRef'ed. The collection exists for every name; it may hold no record.
  virtual HRESULT STDMETHODCALLTYPE GetDataFileRecords(BSTR name, IDataFileRecords** records) = 0;

 protected:
  ~IHostCompany() = default;
};
KESTROVE_DEFINE_IID(IHostCompany, "C4A2E8F1-3B7D-4E96-8A05-D1F6B93C2E74");
