// The table positions of the host operations: the component calls them by position, so a
// miscounted placeholder would call the wrong operation of a real host.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "host/IAddInGoodies.h"
#include "host/IDataFilePropertyBag.h"
#include "host/IDataFileRecord.h"
#include "host/IDataFileRecords.h"
#include "host/IHostAppFolders.h"
#include "host/IHostAppLocator.h"
#include "host/IHostApplication.h"
#include "host/IHostCompany.h"
#include "host/IHostCompanyIdentity.h"
#include "host/IHostObjectFactory.h"
#include "host/INA_Base4.h"
#include "host/IPellmarkAuth.h"

namespace {

// Under the Itanium C++ ABI a pointer to a virtual member holds 1 + its byte offset in the table.
template <class M>
std::ptrdiff_t SlotOf(M member) {
  static_assert(sizeof(M) == 2 * sizeof(std::ptrdiff_t), "Itanium member pointer");
  std::ptrdiff_t raw[2];
  std::memcpy(raw, &member, sizeof raw);
  return (raw[0] - 1) / static_cast<std::ptrdiff_t>(sizeof(void*));
}

// Catches an operation that moved in its interface's table.
TEST(HostInterfaces, OperationsSitAtTheirTablePositions) {
  const struct {
    const char* name;
    std::ptrdiff_t slot;
    std::ptrdiff_t expected;
  } cases[] = {
      {"IHostAppLocator::GetApplication", SlotOf(&IHostAppLocator::GetApplication), 3},
      {"IHostApplication::GetAddInGoodies", SlotOf(&IHostApplication::GetAddInGoodies), 17},
      {"IHostAppFolders::GetFolderPath", SlotOf(&IHostAppFolders::GetFolderPath), 44},
      {"IAddInGoodies::AttachToCurrentCompany", SlotOf(&IAddInGoodies::AttachToCurrentCompany), 9},
      {"IHostCompany::GetDataFileRecords", SlotOf(&IHostCompany::GetDataFileRecords), 12},
      {"IHostCompanyIdentity::GetUniqueID", SlotOf(&IHostCompanyIdentity::GetUniqueID), 3},
      {"IDataFileRecords::Item", SlotOf(&IDataFileRecords::Item), 7},
      {"IDataFileRecords::Exists", SlotOf(&IDataFileRecords::Exists), 12},
      {"IDataFileRecords::Add", SlotOf(&IDataFileRecords::Add), 13},
      {"IDataFileRecord::PutDataVersion", SlotOf(&IDataFileRecord::PutDataVersion), 15},
      {"IDataFileRecord::AcquireLock", SlotOf(&IDataFileRecord::AcquireLock), 16},
      {"IDataFileRecord::Unlock", SlotOf(&IDataFileRecord::Unlock), 17},
      {"IDataFileRecord::Save", SlotOf(&IDataFileRecord::Save), 19},
      {"IDataFileRecord::Delete", SlotOf(&IDataFileRecord::Delete), 20},
      {"IDataFileRecord::GetPropertyBag", SlotOf(&IDataFileRecord::GetPropertyBag), 25},
      {"IDataFilePropertyBag::Read", SlotOf(&IDataFilePropertyBag::Read), 9},
      {"IDataFilePropertyBag::Write", SlotOf(&IDataFilePropertyBag::Write), 10},
      {"IHostObjectFactory::CreateObject", SlotOf(&IHostObjectFactory::CreateObject), 7},
      {"IPellmarkAuth::GetCompanyUniqueID", SlotOf(&IPellmarkAuth::GetCompanyUniqueID), 23},
      // The adapter's side, which the host calls: the first and last member of each part.
      {"INA_Base::BuildXML", SlotOf(&INA_Base::BuildXML), 3},
      {"INA_Base::get_LoginType", SlotOf(&INA_Base::get_LoginType), 5},
      {"INA_Base2::get_DTD_ID", SlotOf(&INA_Base2::get_DTD_ID), 6},
      {"INA_Base2::get_ServiceID", SlotOf(&INA_Base2::get_ServiceID), 11},
      {"INA_Base3::Initialize", SlotOf(&INA_Base3::Initialize), 12},
      {"INA_Base3::get_XMLDocType", SlotOf(&INA_Base3::get_XMLDocType), 21},
      {"INA_Base4::Base4Reserved", SlotOf(&INA_Base4::Base4Reserved), 22},
  };
  for (const auto& c : cases) EXPECT_EQ(c.slot, c.expected) << c.name;
}

}  // namespace
