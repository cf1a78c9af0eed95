#pragma once
// A named VARIANT value that owns its value.

#include <string>

#include "platform/OleAuto.h"

namespace HostApp {

/// One property of a record with its value; owns the value (copies deep, clears on destruction).
class StoredProperty {
 public:
  StoredProperty();
  StoredProperty(std::string name, const VARIANT& value);
  StoredProperty(const StoredProperty& other);
  StoredProperty(StoredProperty&& other) noexcept;
  StoredProperty& operator=(const StoredProperty& other);
  StoredProperty& operator=(StoredProperty&& other) noexcept;
  ~StoredProperty();
  /// Takes `value` over without copying it; `value` is left VT_EMPTY.
  static StoredProperty Take(std::string name, VARIANT* value) noexcept;
  const std::string& Name() const { return name_; }
  const VARIANT& Value() const { return value_; }

 private:
  std::string name_;
  VARIANT value_;
};

}  // namespace HostApp
