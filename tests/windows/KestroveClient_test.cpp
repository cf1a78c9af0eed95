// A C++ client of the registered Kestrove.dll: creation through the platform's runtime, the
// answers of the INA_Base chain through its virtual table, and rType through IDispatch.

#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include "component/INA_Kestrove.h"
#include "host/INA_Base4.h"
#include "tests/windows/KestroveServer.h"

namespace {

class KestroveClient : public RegisteredKestrove {
 protected:
  void SetUp() override {
    ASSERT_EQ(CoCreateInstance(CLSID_NA_Kestrove, nullptr, CLSCTX_INPROC_SERVER, IidOf<INA_Base3>(),
                               reinterpret_cast<void**>(&base_)),
              S_OK);
  }
  void TearDown() override {
    if (base_ != nullptr) base_->Release();
  }
  INA_Base3* base_ = nullptr;
};

// Catches the program identifier or class registration not leading to the class, and an
// interface map that answers INA_Base4 or splits the shared table.
TEST_F(KestroveClient, CreatedFromTheProgramIdentifierWithItsInterfaceMap) {
  CLSID clsid{};
  ASSERT_EQ(CLSIDFromProgID(L"Kestrove.NA_Kestrove", &clsid), S_OK);
  EXPECT_TRUE(IsEqualGUID(clsid, CLSID_NA_Kestrove));

  void* base = nullptr;
  void* base2 = nullptr;
  void* kestrove = nullptr;
  void* dispatch = nullptr;
  void* base4 = reinterpret_cast<void*>(1);
  ASSERT_EQ(base_->QueryInterface(IidOf<INA_Base>(), &base), S_OK);
  ASSERT_EQ(base_->QueryInterface(IidOf<INA_Base2>(), &base2), S_OK);
  ASSERT_EQ(base_->QueryInterface(IidOf<INA_Kestrove>(), &kestrove), S_OK);
  ASSERT_EQ(base_->QueryInterface(IID_IDispatch, &dispatch), S_OK);
  EXPECT_EQ(base, static_cast<void*>(base_));
  EXPECT_EQ(base2, static_cast<void*>(base_));
  EXPECT_EQ(dispatch, kestrove);
  EXPECT_EQ(base_->QueryInterface(IidOf<INA_Base4>(), &base4), E_NOINTERFACE);
  EXPECT_EQ(base4, nullptr);
  for (void* p : {base, base2, kestrove, dispatch}) static_cast<IUnknown*>(p)->Release();
}

// Catches a member at the wrong place of the virtual table or with the wrong calling convention
// (every answer would come from its neighbour, or the stack would be left unbalanced).
TEST_F(KestroveClient, EveryMemberAnswersThroughTheVirtualTable) {
  NALoginType login = naltENSURELOGINONLY;
  EXPECT_EQ(base_->get_LoginType(&login), S_OK);
  EXPECT_EQ(login, naltSTANDARDLOGIN);
  EXPECT_EQ(base_->OnSynchCompleted(), S_OK);

  BSTR text = nullptr;
  EXPECT_EQ(base_->get_DTD_ID(&text), S_OK);
  EXPECT_EQ(Take(text), "BVMAIN");
  EXPECT_EQ(base_->get_DTD_Version(&text), S_OK);
  EXPECT_EQ(Take(text), "1.0");
  VARIANT_BOOL again = VARIANT_TRUE;
  EXPECT_EQ(base_->get_IsAnotherSynchNeeded(&again), S_OK);
  EXPECT_EQ(again, VARIANT_FALSE);
  EXPECT_EQ(base_->get_ResponseTypesToParse(&text), S_OK);
  EXPECT_EQ(Take(text), "<null>");
  EXPECT_EQ(base_->ParseResponse(nullptr), S_OK);
  EXPECT_EQ(base_->get_ServiceID(&text), S_OK);
  EXPECT_EQ(Take(text), "<null>") << "no BuildXML yet";

  EXPECT_EQ(base_->Initialize(), S_OK);
  BYTE* data = reinterpret_cast<BYTE*>(1);
  EXPECT_EQ(base_->BuildData(&data), S_OK);
  EXPECT_EQ(data, nullptr);
  LONG size = -1;
  EXPECT_EQ(base_->get_DataSize(&size), S_OK);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(base_->get_URL(&text), S_OK);
  EXPECT_EQ(Take(text), "https://kes.example.com/recon/upload");
  EXPECT_EQ(base_->get_ContentType(&text), S_OK);
  EXPECT_EQ(Take(text), "application/x-zrn");
  EXPECT_EQ(base_->get_RequestHeaderParams(&text), S_OK);
  EXPECT_EQ(Take(text), "<null>");
  SHORT count = -1;
  EXPECT_EQ(base_->get_NumResponseHeaderParams(&count), S_OK);
  EXPECT_EQ(count, 0);
  for (SHORT index : {-1, 0, 1000}) {
    EXPECT_EQ(base_->get_ResponseHeaderParamName(index, &text), S_OK);
    EXPECT_EQ(Take(text), "<null>") << index;
  }
  BSTR name = SysAllocString(L"name");
  EXPECT_EQ(base_->SetResponseHeaderParamValue(name, nullptr), S_OK);
  SysFreeString(name);
  EXPECT_EQ(base_->get_XMLDocType(&text), S_OK);
  EXPECT_EQ(Take(text).rfind("ZRN PUBLIC '-//VELMOR//DTD BVN Platform BVMAIN 1.0//EN' '<http://", 0), 0u);
}

// Catches rType unreachable by name, a put that does not store or a get that does not read back
// through the platform's dispatch, and an unknown name that is not refused.
TEST_F(KestroveClient, RTypeThroughIDispatch) {
  IDispatch* dispatch = nullptr;
  ASSERT_EQ(base_->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)), S_OK);
  UINT count = 0;
  EXPECT_EQ(dispatch->GetTypeInfoCount(&count), S_OK);
  EXPECT_EQ(count, 1u);

  OLECHAR name[] = L"RTYPE";  // names match without regard to case
  LPOLESTR names[] = {name};
  DISPID id = DISPID_UNKNOWN;
  ASSERT_EQ(dispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id), S_OK);
  EXPECT_EQ(id, 1);

  VARIANT value;
  VariantInit(&value);
  value.vt = VT_BSTR;
  value.bstrVal = SysAllocString(L"Other,ReconFundingSyncItem");
  DISPID put = DISPID_PROPERTYPUT;
  DISPPARAMS write{&value, &put, 1, 1};
  EXPECT_EQ(
      dispatch->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &write, nullptr, nullptr, nullptr),
      S_OK);
  VariantClear(&value);

  VARIANT result;
  VariantInit(&result);
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  EXPECT_EQ(dispatch->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr),
            S_OK);
  EXPECT_EQ(result.vt, VT_BSTR);
  EXPECT_EQ(Text(result.bstrVal), "Other,ReconFundingSyncItem");
  VariantClear(&result);

  INA_Kestrove* kestrove = nullptr;
  ASSERT_EQ(dispatch->QueryInterface(IidOf<INA_Kestrove>(), reinterpret_cast<void**>(&kestrove)), S_OK);
  BSTR text = nullptr;
  EXPECT_EQ(kestrove->get_rType(&text), S_OK);
  EXPECT_EQ(Take(text), "Other,ReconFundingSyncItem") << "the dual interface's table sees the same list";
  kestrove->Release();

  OLECHAR unknown[] = L"ContentType";  // a member of INA_Base3, not of the dispatch interface
  LPOLESTR unknownNames[] = {unknown};
  EXPECT_EQ(dispatch->GetIDsOfNames(IID_NULL, unknownNames, 1, LOCALE_USER_DEFAULT, &id), DISP_E_UNKNOWNNAME);
  dispatch->Release();
}

// Catches a request built without the host's company services, a log written in the wrong
// place or form (the C runtime's text mode gives CRLF; the stamp is the ctime line), or a filter
// that did not run before the failure.
TEST_F(KestroveClient, BuildXMLWithoutTheHostFailsAndLogsEachStep) {
  std::remove("NALog.log");  // no host names a log folder: the working folder's
  BSTR xml = nullptr;
  EXPECT_EQ(base_->BuildXML(0, &xml), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(xml, nullptr);
  BSTR service = nullptr;
  EXPECT_EQ(base_->get_ServiceID(&service), S_OK);
  EXPECT_EQ(Take(service), "1002") << "the filter ran: no rType selects every request";

  std::ifstream in("NALog.log", std::ios::binary);
  const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  const std::string stamp = "[A-Z][a-z]{2} [A-Z][a-z]{2} [0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4}\r\n   ";
  const std::regex entries(
      stamp +
      "Kestrove:CNA_Kestrove::RetreiveCompanyUID\\(OLAString\\*\\): Pellmark\\.dll may be missing or "
      "unregistered\\.  HRESULT=0x80040154\r\n" +
      stamp +
      "Kestrove:CNA_Kestrove::BuildBVSyncMsgsRq\\(XMLBuilder&\\): Failed while getting company unique ID\\.  "
      "HRESULT=0x80040154\r\n" +
      stamp +
      "Kestrove:CNA_Kestrove::BuildXML\\(short, BSTR\\*\\): Failed to build XML for BVMS Recon Sync "
      "request\\.  HRESULT=0x80040154\r\n");
  EXPECT_TRUE(std::regex_match(log, entries)) << log;
  std::remove("NALog.log");
}

}  // namespace
