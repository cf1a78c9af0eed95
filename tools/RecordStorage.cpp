/*
 * Changes one record through the component's storage class. Each call uses its own storage object,
 * selects the record first and goes on only if that gave 0; otherwise the selection's code is
 * returned and nothing further is tried.
 */
#include "tools/RecordStorage.h"

#include "host/CDataFileStorage.h"
#include "tools/CommandText.h"

namespace KestroveTool {

std::int32_t WriteRecordProperty(const std::string& name, LONG id, const std::string& property, const VARIANT& value) {
  CDataFileStorage storage;
  std::int32_t result = storage.SelectDFR(AnsiFromUtf8(name).c_str(), id);
  if (result == 0) result = storage.WriteProperty(AnsiFromUtf8(property).c_str(), value);
  return result;
}

std::int32_t DeleteRecord(const std::string& name, LONG id) {
  CDataFileStorage storage;
  std::int32_t result = storage.SelectDFR(AnsiFromUtf8(name).c_str(), id);
  if (result == 0) result = storage.DeleteDFR();
  return result;
}

}  // namespace KestroveTool
