#pragma once
// One data file record: a numbered record under a name, holding named properties.

#include "host/IDataFilePropertyBag.h"
#include "host/IHostPlaceholders.h"

/// A record object is one holder of the record's lock. Writes through its property bag stay
/// with the object until Save; Save and Delete are refused (HOST_E_NOTLOCKED) while another
/// holder has the lock.
struct IDataFileRecord : IUnknown {
  KESTROVE_HOST_PLACEHOLDER(3)
  KESTROVE_HOST_PLACEHOLDER(4)
  KESTROVE_HOST_PLACEHOLDER(5)
  KESTROVE_HOST_PLACEHOLDER(6)
  KESTROVE_HOST_PLACEHOLDER(7)
  KESTROVE_HOST_PLACEHOLDER(8)
  KESTROVE_HOST_PLACEHOLDER(9)
  KESTROVE_HOST_PLACEHOLDER(10)
  KESTROVE_HOST_PLACEHOLDER(11)
  KESTROVE_HOST_PLACEHOLDER(12)
  KESTROVE_HOST_PLACEHOLDER(13)
  KESTROVE_HOST_PLACEHOLDER(14)
  /// Position 15. The data version that the next Save stamps on the record.
  virtual HRESULT STDMETHODCALLTYPE PutDataVersion(LONG version) = 0;
  /// Position 16. Asks for the record's lock, across every process using the company file.
  /// VARIANT_TRUE: this object holds it (also when it held it already). VARIANT_FALSE with S_OK:
  /// another holder has it. A lock whose holding process has ended counts as free.
  virtual HRESULT STDMETHODCALLTYPE AcquireLock(VARIANT_BOOL* granted) = 0;
  /// Position 17. Gives the lock back; S_FALSE when this object did not hold it.
  virtual HRESULT STDMETHODCALLTYPE Unlock() = 0;
  KESTROVE_HOST_PLACEHOLDER(18)
  /// Position 19. Makes the properties written through the bag and the data version lasting,
  /// in one transaction.
  virtual HRESULT STDMETHODCALLTYPE Save() = 0;
  /// Position 20. Removes the record and its properties from the company file.
  virtual HRESULT STDMETHODCALLTYPE Delete() = 0;
  KESTROVE_HOST_PLACEHOLDER(21)
  KESTROVE_HOST_PLACEHOLDER(22)
  KESTROVE_HOST_PLACEHOLDER(23)
  KESTROVE_HOST_PLACEHOLDER(24)
  /// Position 25. The record's property bag, AddRef'ed.
  virtual HRESULT STDMETHODCALLTYPE GetPropertyBag(IDataFilePropertyBag** bag) = 0;

 protected:
  ~IDataFileRecord() = default;
};
KESTROVE_DEFINE_IID(IDataFileRecord, "A71F4C3E-92D8-4B05-8E6A-3C5D0B1F9E28");
