#pragma once
// A company file of the test's own, opened as often as a test wants, and the record most tests use.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "hostapp/company/CompanyFile.h"
#include "platform/OleAuto.h"
#include "platform/WinBase.h"
#include "tests/support/BstrVariant.h"
#include "tests/support/ScratchFolder.h"

namespace fs = std::filesystem;
using HostApp::CompanyFile;
using HostApp::LockHolder;
using HostApp::StoredProperty;

inline constexpr char kRecord[] = "Velmor:BVMS:Recon:Funding";

class CompanyFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = scratch_.path();
    path_ = scratch_ / "acme.kco";
  }

  std::shared_ptr<CompanyFile> Open(const std::string& uid = "") {
    std::string why;
    auto file = CompanyFile::Open(path_, uid, &why);
    EXPECT_NE(file, nullptr) << why;
    return file;
  }
  LockHolder Holder(std::shared_ptr<CompanyFile>& file) { return {GetCurrentProcessId(), file->NewHolderToken()}; }

  ScratchFolder scratch_;
  fs::path dir_;
  std::string path_;
};
