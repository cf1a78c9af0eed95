/*
 * Pairs a name with a VARIANT it owns: copies go through VariantCopy, while moves take the bits
 * and leave the source VT_EMPTY.
 */
#include "hostapp/company/StoredProperty.h"

#include <utility>

namespace HostApp {

StoredProperty::StoredProperty() { VariantInit(&value_); }

StoredProperty::StoredProperty(std::string name, const VARIANT& value) : name_(std::move(name)) {
  // VariantCopy clears its target first, so the target must already hold a valid type.
  VariantInit(&value_);
  VariantCopy(&value_, &value);
}

StoredProperty::StoredProperty(const StoredProperty& other) : name_(other.name_) {
  VariantInit(&value_);
  VariantCopy(&value_, &other.value_);
}

StoredProperty::StoredProperty(StoredProperty&& other) noexcept : name_(std::move(other.name_)), value_(other.value_) {
  // Without this, both destructors would free the same BSTR.
  VariantInit(&other.value_);
}

StoredProperty& StoredProperty::operator=(const StoredProperty& other) {
  if (this != &other) {
    name_ = other.name_;
    VariantCopy(&value_, &other.value_);
  }
  return *this;
}

StoredProperty& StoredProperty::operator=(StoredProperty&& other) noexcept {
  if (this != &other) {
    name_ = std::move(other.name_);
    // Frees the old value before its bits are overwritten; the self-check above keeps this from
    // destroying the value being moved.
    VariantClear(&value_);
    value_ = other.value_;
    VariantInit(&other.value_);
  }
  return *this;
}

StoredProperty::~StoredProperty() { VariantClear(&value_); }

StoredProperty StoredProperty::Take(std::string name, VARIANT* value) noexcept {
  StoredProperty property;
  property.name_ = std::move(name);
  property.value_ = *value;
  VariantInit(value);
  return property;
}

}  // namespace HostApp
