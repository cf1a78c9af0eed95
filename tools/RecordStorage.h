#pragma once
// Record access through the component's record storage (CDataFileStorage), as the component
// itself reads and writes: names in the ANSI code page, the record's lock, the data version.

#include <cstdint>
#include <string>

#include "platform/OleAuto.h"

namespace KestroveTool {

/// Writes `property` of record `name`/`id` through CDataFileStorage (lock, data version, save).
std::int32_t WriteRecordProperty(const std::string& name, LONG id, const std::string& property, const VARIANT& value);
/// Deletes record `name`/`id` through CDataFileStorage.
std::int32_t DeleteRecord(const std::string& name, LONG id);

}  // namespace KestroveTool
