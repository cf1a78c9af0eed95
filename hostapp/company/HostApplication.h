#pragma once
// The host process's side of the add-in object model: the current company file and the class
// objects (locator, object factory) that components find through CoCreateInstance.
//
// Record objects (IDataFileRecords::Item and Add) hold their record as it was read when they
// were handed out and answer property reads from it, overlaid with their own unsaved writes; a
// change saved or deleted through the same company file makes their next read fetch the record
// again. Another process's saves show in record objects fetched after them. The company object
// also offers IHostCompanyIdentity, the company file's unique identifier.
//
// Typical host start:
//   CoInitialize(nullptr);
//   std::string why;
//   auto company = HostApp::CompanyFile::Open(path, "", &why);
//   HostApp::SetCurrentCompany(company);
//   HostApp::RegisterHostClassObjects();
//   ... components run ...
//   HostApp::RevokeHostClassObjects();
//   HostApp::SetCurrentCompany(nullptr);
//   CoUninitialize();

#include <memory>

#include "hostapp/company/CompanyFile.h"

namespace HostApp {

/// Makes `company` the company file open in the host (null: none). Objects handed out earlier
/// keep the company they were attached to.
void SetCurrentCompany(std::shared_ptr<CompanyFile> company);
/// The current company file, or null.
std::shared_ptr<CompanyFile> CurrentCompany();

/// Registers the locator (CLSID_HostAppLocator) and the object factory (CLSID_HostObjectFactory)
/// as this process's class objects. Registering again while registered does nothing (S_OK).
/// The runtime's failure otherwise.
HRESULT RegisterHostClassObjects();
/// Revokes what RegisterHostClassObjects registered; nothing when not registered.
void RevokeHostClassObjects();

}  // namespace HostApp
