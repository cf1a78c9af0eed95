// The host's object model over a real company file, reached as a component reaches it: through
// the class objects registered in this process.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "host/HostClassIds.h"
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
#include "hostapp/company/HostApplication.h"
#include "hostapp/varnel/VarnelSettings.h"
#include "platform/CComPtr.h"
#include "platform/ComText.h"
#include "platform/WinBase.h"
#include "platform/com/ComObject.h"
#include "tests/support/BstrVariant.h"
#include "tests/support/ScratchFolder.h"

namespace fs = std::filesystem;

// A class the factory can be asked for.
struct IProbe : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Answer(LONG* value) = 0;
};
KESTROVE_DEFINE_IID(IProbe, "0A1B2C3D-4E5F-4071-8293-A4B5C6D7E8F9");

namespace {

// A null BSTR and an empty one both read as empty text here, so a test that must tell them apart
// has to look at the pointer. The length comes from the BSTR itself, so an embedded zero character
// does not cut the text.
OleText Text(BSTR b) { return b ? OleText(b, SysStringLen(b)) : OleText(); }
// The same identifier is spelled out as text in the factory test's table, in both letter cases;
// the two must change together.
constexpr CLSID CLSID_Probe = MakeGuid("F1E2D3C4-B5A6-4978-8695-A4B3C2D1E0F9");
class CProbe : public ComObjectRootEx<ComSingleThreadModel>, public IProbe {
 public:
  KESTROVE_COM_MAP_BEGIN(CProbe)
  KESTROVE_COM_INTERFACE(IProbe)
  KESTROVE_COM_MAP_END()
  HRESULT STDMETHODCALLTYPE Answer(LONG* value) override {
    *value = 42;
    // The fixed 42 lets the factory test prove that a call through the created object really
    // arrives in this class.
    return S_OK;
  }
};

// Gives each test its own company file in a scratch folder, makes it the current company and
// registers the host's class objects. Tests then go in through COM, while company_ stays at hand
// to check the file behind the objects' backs.
class HostObjectsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = scratch_.path();
    CoInitialize(nullptr);
    // The settings are shared by the whole process, so a log folder set by one test would
    // otherwise show up in the next. TearDown resets them again for the same reason.
    Varnel::VarnelSettings::Reset();
    std::string why;
    company_ = HostApp::CompanyFile::Open((dir_ / "acme.kco").string(), "", &why);
    // A failed assertion here leaves SetUp at once and the test body is skipped, but TearDown
    // still runs, so it has to cope with a null company_ and with class objects that were not
    // registered.
    ASSERT_TRUE(company_) << why;
    HostApp::SetCurrentCompany(company_);
    ASSERT_EQ(HostApp::RegisterHostClassObjects(), S_OK);
  }
  // Undoes SetUp roughly backwards: no new objects can be created, then the company stops being
  // current, then the fixture's reference goes, and COM ends last. The factory test has already
  // revoked the class objects by now, so revoking twice must be harmless.
  void TearDown() override {
    HostApp::RevokeHostClassObjects();
    HostApp::SetCurrentCompany(nullptr);
    company_.reset();
    Varnel::VarnelSettings::Reset();
    CoUninitialize();
  }

  // Starts from the locator's class identifier, as a component does. The checks are EXPECT because
  // ASSERT cannot be used in a function that returns a value; on failure the caller gets an empty
  // pointer.
  CComPtr<IUnknown> Application() {
    CComPtr<IHostAppLocator> locator;
    EXPECT_EQ(CoCreateInstance(CLSID_HostAppLocator, nullptr, CLSCTX_INPROC_SERVER, IidOf<IHostAppLocator>(),
                               reinterpret_cast<void**>(&locator)),
              S_OK);
    CComPtr<IUnknown> app;
    if (locator) {
      EXPECT_EQ(locator->GetApplication(&app), S_OK);
    }
    return app;
  }
  // Walks the whole chain: locator, application, goodies, current company, then the collection of
  // that name. The result is empty when a step fails, so callers assert on it or on their first
  // call.
  CComPtr<IDataFileRecords> Records(const OLECHAR* name) {
    CComPtr<IHostApplication> app;
    EXPECT_EQ(Application().QueryInterface(&app), S_OK);
    CComPtr<IAddInGoodies> goodies;
    CComPtr<IHostCompany> company;
    CComPtr<IDataFileRecords> records;
    if (!app || FAILED(app->GetAddInGoodies(&goodies)) || FAILED(goodies->AttachToCurrentCompany(&company)))
      return records;
    BSTR b = SysAllocString(name);
    EXPECT_EQ(company->GetDataFileRecords(b, &records), S_OK);
    SysFreeString(b);
    return records;
  }
  // Changes the property in the record object's own bag; nothing reaches the file until the caller
  // saves. The result is returned instead of checked here, so each test decides what it expects.
  static HRESULT Write(IDataFileRecord* record, const OLECHAR* name, const OLECHAR* text) {
    CComPtr<IDataFilePropertyBag> bag;
    HRESULT hr = record->GetPropertyBag(&bag);
    if (FAILED(hr)) return hr;
    BSTR key = SysAllocString(name);
    VARIANT v = BstrVariant(text);
    hr = bag->Write(key, v);
    // Cleared whatever Write answered, so the text in the variant is freed on failure too.
    VariantClear(&v);
    SysFreeString(key);
    return hr;
  }
  static OleText Read(IDataFileRecord* record, const OLECHAR* name) {
    CComPtr<IDataFilePropertyBag> bag;
    EXPECT_EQ(record->GetPropertyBag(&bag), S_OK);
    BSTR key = SysAllocString(name);
    VARIANT v;
    VariantInit(&v);
    EXPECT_EQ(bag->Read(key, &v), S_OK);
    SysFreeString(key);
    // A property that is not there is read with S_OK and VT_EMPTY. The marker "<empty>" keeps that
    // apart from a stored empty text, which comes out as "".
    OleText out = v.vt == VT_BSTR ? Text(v.bstrVal) : v.vt == VT_EMPTY ? OLESTR("<empty>") : OLESTR("<other>");
    VariantClear(&v);
    return out;
  }

  ScratchFolder scratch_;
  fs::path dir_;
  std::shared_ptr<HostApp::CompanyFile> company_;
};

// Catches a wrong log folder answer (kind 2 from the settings, empty when unset) or a missing face.
TEST_F(HostObjectsTest, ApplicationNamesTheLogFolder) {
  CComPtr<IUnknown> app = Application();
  CComPtr<IHostAppFolders> folders;
  ASSERT_EQ(app.QueryInterface(&folders), S_OK);
  BSTR path = nullptr;
  ASSERT_EQ(folders->GetFolderPath(2, &path), S_OK);
  // With no folder set the call still succeeds. Because of how Text works, a null answer would
  // pass here as well as an empty one.
  EXPECT_EQ(Text(path), OLESTR(""));
  SysFreeString(path);
  Varnel::VarnelSettings::SetLogFolder("C:\\Host\\Logs\xE9");
  ASSERT_EQ(folders->GetFolderPath(2, &path), S_OK);
  EXPECT_EQ(Text(path), OLESTR("C:\\Host\\Logs\u00e9")) << "the folder is ANSI text";
  SysFreeString(path);
  // An unknown kind is an argument error, unlike a known kind without a value, which succeeded
  // above.
  EXPECT_EQ(folders->GetFolderPath(3, &path), E_INVALIDARG);
}

// Catches a company handed out when none is open.
TEST_F(HostObjectsTest, NoCompanyOpenIsAFailure) {
  // The application and its goodies can still be had without a company; the failure appears only
  // when attaching.
  HostApp::SetCurrentCompany(nullptr);
  CComPtr<IHostApplication> app;
  ASSERT_EQ(Application().QueryInterface(&app), S_OK);
  CComPtr<IAddInGoodies> goodies;
  ASSERT_EQ(app->GetAddInGoodies(&goodies), S_OK);
  // Starts as a junk address so that the null check below proves the call cleared it. It is a raw
  // pointer because a smart pointer would try to release that address if the call left it alone.
  IHostCompany* company = reinterpret_cast<IHostCompany*>(1);
  EXPECT_EQ(goodies->AttachToCurrentCompany(&company), HOST_E_NOCOMPANY);
  EXPECT_EQ(company, nullptr);
}

// Catches writes that reach the file before Save, or reads that miss one's own unsaved writes.
TEST_F(HostObjectsTest, RecordsAddReadWriteSaveAndDelete) {
  CComPtr<IDataFileRecords> records = Records(OLESTR("Velmor:BVMS:Recon:Funding"));
  ASSERT_TRUE(records);
  // Set to the opposite of the expected answer, so a call that succeeds without writing the result
  // is caught.
  VARIANT_BOOL exists = VARIANT_TRUE;
  ASSERT_EQ(records->Exists(1, &exists), S_OK);
  EXPECT_EQ(exists, VARIANT_FALSE);
  CComPtr<IDataFileRecord> missing;
  // Item does not create what it cannot find; that is left to Add.
  EXPECT_EQ(records->Item(1, &missing), HOST_E_NORECORD);

  CComPtr<IDataFileRecord> writer;
  ASSERT_EQ(records->Add(1, &writer), S_OK);
  ASSERT_EQ(records->Exists(1, &exists), S_OK);
  EXPECT_EQ(exists, VARIANT_TRUE) << "Add stores the record at once";

  ASSERT_EQ(Write(writer, OLESTR("Watermark"), OLESTR("17")), S_OK);
  EXPECT_EQ(Read(writer, OLESTR("Watermark")), OLESTR("17"));
  CComPtr<IDataFileRecord> reader;
  ASSERT_EQ(records->Item(1, &reader), S_OK);
  EXPECT_EQ(Read(reader, OLESTR("Watermark")), OLESTR("<empty>")) << "unsaved writes stay with their record object";

  ASSERT_EQ(writer->PutDataVersion(1), S_OK);
  ASSERT_EQ(writer->Save(), S_OK);
  // The reader was fetched before the save and is not fetched again, so a record object has to
  // pick up properties saved later through another one.
  EXPECT_EQ(Read(reader, OLESTR("Watermark")), OLESTR("17"));
  std::vector<HostApp::RecordInfo> listed;
  // Asks the company file directly, which shows that the version was stored and not just
  // remembered by the record object.
  ASSERT_EQ(company_->ListRecords(&listed), S_OK);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].dataVersion, 1);

  CComPtr<IDataFilePropertyBag> bag;
  ASSERT_EQ(writer->GetPropertyBag(&bag), S_OK);
  VARIANT object;
  VariantInit(&object);
  object.vt = VT_UNKNOWN;
  // The pointer is borrowed without adding a reference, so this variant must not be passed to
  // VariantClear, which would release a reference that bag still owns.
  object.punkVal = bag;
  BSTR key = SysAllocString(OLESTR("obj"));
  EXPECT_EQ(bag->Write(key, object), DISP_E_BADVARTYPE);
  SysFreeString(key);

  ASSERT_EQ(writer->Delete(), S_OK);
  ASSERT_EQ(records->Exists(1, &exists), S_OK);
  EXPECT_EQ(exists, VARIANT_FALSE);
  EXPECT_EQ(Read(reader, OLESTR("Watermark")), OLESTR("<empty>")) << "a record object notices its record deleted";
}

// Catches Item handing out what an earlier Exists read when that read no longer holds: another
// identifier, a change saved in between, or a call in between on the same collection.
TEST_F(HostObjectsTest, ItemAfterExistsIsNeverStale) {
  CComPtr<IDataFileRecords> records = Records(OLESTR("Velmor:BVMS:Recon:Funding"));
  CComPtr<IDataFileRecord> writer;
  ASSERT_EQ(records->Add(1, &writer), S_OK);
  // An ASSERT inside this lambda returns from the lambda alone; the test goes on after a failed
  // save.
  auto save = [&](const OLECHAR* text) {
    ASSERT_EQ(Write(writer, OLESTR("Watermark"), text), S_OK);
    ASSERT_EQ(writer->Save(), S_OK);
  };
  save(OLESTR("1"));
  VARIANT_BOOL exists = VARIANT_FALSE;

  ASSERT_EQ(records->Exists(1, &exists), S_OK);
  // This save goes through the same company file object as the collection. Exists has just read
  // "1", so Item must notice the change and give "2".
  save(OLESTR("2"));
  CComPtr<IDataFileRecord> item;
  ASSERT_EQ(records->Item(1, &item), S_OK);
  EXPECT_EQ(Read(item, OLESTR("Watermark")), OLESTR("2")) << "saved between Exists and Item";

  ASSERT_EQ(records->Exists(1, &exists), S_OK);
  CComPtr<IDataFileRecord> other;
  // Record 1 was just found to exist, so an Item that reused that read without comparing
  // identifiers would succeed here.
  EXPECT_EQ(records->Item(2, &other), HOST_E_NORECORD) << "Exists asked for another identifier";

  // Saves through another connection, which this file's change count does not see.
  std::string why;
  auto second = HostApp::CompanyFile::Open((dir_ / "acme.kco").string(), "", &why);
  ASSERT_TRUE(second) << why;
  auto saveElsewhere = [&](const OLECHAR* text) {
    VARIANT v = BstrVariant(text);
    // The holder is this process with a fresh token, so each save comes from a different holder
    // than the record objects. No lock is held on the record in this test.
    ASSERT_EQ(second->SaveRecord("Velmor:BVMS:Recon:Funding", 1, nullptr, {HostApp::StoredProperty("Watermark", v)},
                                 {GetCurrentProcessId(), second->NewHolderToken()}),
              S_OK);
    VariantClear(&v);
  };
  ASSERT_EQ(records->Exists(1, &exists), S_OK);
  saveElsewhere(OLESTR("3"));
  // Asking for record 2 has to drop what Exists(1) read. The file holds "3" by then, saved by the
  // other connection, so an Item(1) that kept the earlier read would still give "2".
  ASSERT_EQ(records->Exists(2, &exists), S_OK);
  EXPECT_EQ(exists, VARIANT_FALSE);
  // The pointer still holds the record object from the earlier Item call and has to be empty
  // before it is filled again.
  item.Release();
  ASSERT_EQ(records->Item(1, &item), S_OK);
  EXPECT_EQ(Read(item, OLESTR("Watermark")), OLESTR("3")) << "another call came between Exists(1) and Item(1)";

  saveElsewhere(OLESTR("4"));
  // Here the save comes before Exists, so Exists itself must read the file afresh; Item may then
  // use that read and still give "4".
  ASSERT_EQ(records->Exists(1, &exists), S_OK);
  item.Release();
  ASSERT_EQ(records->Item(1, &item), S_OK);
  EXPECT_EQ(Read(item, OLESTR("Watermark")), OLESTR("4")) << "a record object fetched after another connection's save";
  saveElsewhere(OLESTR("5"));
  CComPtr<IDataFileRecord> added;
  // Record 1 exists already, so Add succeeds on it without clearing it or failing as a duplicate.
  ASSERT_EQ(records->Add(1, &added), S_OK);
  EXPECT_EQ(Read(added, OLESTR("Watermark")), OLESTR("5")) << "Add of a stored record hands out its properties";
}

// Catches a company object without its identity, or one that answers another identifier.
TEST_F(HostObjectsTest, CompanyObjectGivesItsUniqueIdentifier) {
  CComPtr<IHostApplication> app;
  ASSERT_EQ(Application().QueryInterface(&app), S_OK);
  CComPtr<IAddInGoodies> goodies;
  ASSERT_EQ(app->GetAddInGoodies(&goodies), S_OK);
  CComPtr<IHostCompany> company;
  ASSERT_EQ(goodies->AttachToCurrentCompany(&company), S_OK);
  CComPtr<IHostCompanyIdentity> identity;
  ASSERT_EQ(company.QueryInterface(&identity), S_OK);
  BSTR uid = nullptr;
  ASSERT_EQ(identity->GetUniqueID(&uid), S_OK);
  // Widened character by character below, which is right as long as the identifier is plain ASCII.
  const std::string expected = company_->UniqueId();
  EXPECT_EQ(Text(uid), OleText(expected.begin(), expected.end()));
  SysFreeString(uid);
  EXPECT_EQ(identity->GetUniqueID(nullptr), E_POINTER);
}

// Catches a lock shared by two record objects, and one kept by a record object that is gone.
TEST_F(HostObjectsTest, EachRecordObjectIsOneLockHolder) {
  CComPtr<IDataFileRecords> records = Records(OLESTR("Velmor:NetworkAdapter:RecvPaymentSyncRs"));
  CComPtr<IDataFileRecord> first;
  CComPtr<IDataFileRecord> second;
  ASSERT_EQ(records->Add(1, &first), S_OK);
  // Both objects stand for record 1 and live in the same process and thread, so the lock can be
  // told apart only by record object.
  ASSERT_EQ(records->Item(1, &second), S_OK);
  VARIANT_BOOL granted = VARIANT_FALSE;
  ASSERT_EQ(first->AcquireLock(&granted), S_OK);
  EXPECT_EQ(granted, VARIANT_TRUE);
  ASSERT_EQ(first->AcquireLock(&granted), S_OK);
  EXPECT_EQ(granted, VARIANT_TRUE) << "asking again is granted";
  ASSERT_EQ(second->AcquireLock(&granted), S_OK);
  // A refused lock is not an error: the call answers S_OK and the refusal is in granted alone.
  EXPECT_EQ(granted, VARIANT_FALSE);
  // Writing to the bag needs no lock; the check comes with Save and Delete.
  ASSERT_EQ(Write(second, OLESTR("token"), OLESTR("x")), S_OK);
  EXPECT_EQ(second->Save(), HOST_E_NOTLOCKED) << "no save past another holder's lock";
  EXPECT_EQ(second->Delete(), HOST_E_NOTLOCKED);

  // This is the last reference, so the record object is destroyed here without a call to Unlock.
  first.Release();  // goes away holding the lock
  ASSERT_EQ(second->AcquireLock(&granted), S_OK);
  EXPECT_EQ(granted, VARIANT_TRUE);
  // Stores the "x" written while the lock was refused; the failed Save did not use up the right to
  // try again.
  EXPECT_EQ(second->Save(), S_OK);
  EXPECT_EQ(second->Unlock(), S_OK);
  EXPECT_EQ(second->Unlock(), S_FALSE) << "nothing left to give back";
}

// Catches the factory creating from malformed text, or not reaching registered classes.
TEST_F(HostObjectsTest, FactoryCreatesByClassIdentifierText) {
  // Keeps CProbe registered until the end of the test, so it must outlive the loop below.
  ComProcessClassRegistration<CProbe> probe(CLSID_Probe);
  ASSERT_EQ(probe.Result(), S_OK);
  CComPtr<IHostObjectFactory> factory;
  ASSERT_EQ(CoCreateInstance(CLSID_HostObjectFactory, nullptr, CLSCTX_INPROC_SERVER, IidOf<IHostObjectFactory>(),
                             reinterpret_cast<void**>(&factory)),
            S_OK);
  // The third row is well formed but differs from the probe's identifier in its last digit, so it
  // fails at the lookup. The last two rows fail earlier, when the text is parsed, and give a
  // different error.
  const struct {
    const OLECHAR* text;
    HRESULT expected;
  } cases[] = {
      {OLESTR("{F1E2D3C4-B5A6-4978-8695-A4B3C2D1E0F9}"), S_OK},
      {OLESTR("{f1e2d3c4-b5a6-4978-8695-a4b3c2d1e0f9}"), S_OK},
      {OLESTR("{F1E2D3C4-B5A6-4978-8695-A4B3C2D1E0F0}"), REGDB_E_CLASSNOTREG},
      {OLESTR("not a class"), CO_E_CLASSSTRING},
      {OLESTR(""), CO_E_CLASSSTRING},
  };
  for (const auto& c : cases) {
    BSTR text = SysAllocString(c.text);
    CComPtr<IUnknown> object;
    EXPECT_EQ(factory->CreateObject(text, &object), c.expected);
    SysFreeString(text);
    if (c.expected == S_OK) {
      CComPtr<IProbe> face;
      ASSERT_EQ(object.QueryInterface(&face), S_OK);
      LONG answer = 0;
      EXPECT_EQ(face->Answer(&answer), S_OK);
      EXPECT_EQ(answer, 42);
    } else {
      // A failed creation must leave the result empty.
      EXPECT_FALSE(object);
    }
  }

  // The factory object obtained above is still held; revoking is checked against new requests
  // only.
  HostApp::RevokeHostClassObjects();
  CComPtr<IHostObjectFactory> gone;
  EXPECT_NE(CoCreateInstance(CLSID_HostObjectFactory, nullptr, CLSCTX_INPROC_SERVER, IidOf<IHostObjectFactory>(),
                             reinterpret_cast<void**>(&gone)),
            S_OK)
      << "revoked class objects are not found";
}

}  // namespace
