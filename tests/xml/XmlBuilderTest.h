#pragma once
// What the builder's test files share: the document as text, a BSTR taken as text, the indent
// switch and the fixture that resets the settings and the heap seam.

#include <gtest/gtest.h>

#include <string>

#include "hostapp/varnel/VarnelSettings.h"
#include "ola/OLAHeap.h"
#include "platform/OleAuto.h"
#include "xml/OlaBuild.h"

namespace xml_test {

// COM text as a string (OLECHAR is char16_t on Linux, wchar_t on Windows).
using OleText = std::basic_string<OLECHAR>;

inline std::string Document(const XMLBuilder& builder) {
  const OLABuffer* buffer = builder.GetDocument();
  if (buffer == nullptr || buffer->GetLength() == 0) return std::string();
  return std::string(reinterpret_cast<const char*>(buffer->GetData()), buffer->GetLength());
}

inline OleText Take(BSTR text) {
  OleText out = text == nullptr ? OleText() : OleText(text, SysStringLen(text));
  SysFreeString(text);
  return out;
}

inline void SetIndent(bool on) { Varnel::VarnelSettings::SetSwitch("ZRSSettings", "NetworkAdapter.IndentXML", on); }

class XMLBuilderTest : public ::testing::Test {
 protected:
  void SetUp() override { Varnel::VarnelSettings::Reset(); }
  void TearDown() override {
    Varnel::VarnelSettings::Reset();
    OLAHeap::Reset();
  }
};

}  // namespace xml_test
