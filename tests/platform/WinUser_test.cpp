#include "platform/WinUser.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Box {
  HWND owner;
  std::string text, caption;
  UINT type;
};
Box gLast;
int gBoxes = 0;

// Catches a window found when none was registered, or by the wrong class or title.
TEST(WinUser, FindWindowFindsOnlyRegisteredStandIns) {
  ClearStandInWindows();
  EXPECT_EQ(nullptr, FindWindowA("TirnFrame", nullptr));
  HWND w = RegisterStandInWindow("TirnFrame");
  ASSERT_NE(nullptr, w);
  EXPECT_EQ(w, RegisterStandInWindow("TirnFrame"));
  EXPECT_EQ(w, FindWindowA("TirnFrame", nullptr));
  EXPECT_EQ(nullptr, FindWindowA("OtherFrame", nullptr));
  EXPECT_EQ(nullptr, FindWindowA("TirnFrame", "Some Title"));
  ClearStandInWindows();
  EXPECT_EQ(nullptr, FindWindowA("TirnFrame", nullptr));
}

// Catches a message box that loses its owner, text, caption or style on the way to the sink.
TEST(WinUser, MessageBoxGoesToTheSink) {
  gBoxes = 0;
  SetMessageBoxSink([](HWND owner, const char* text, const char* caption, UINT type) {
    gLast = Box{owner, text, caption, type};
    ++gBoxes;
    return IDOK;
  });
  HWND owner = RegisterStandInWindow("TirnFrame");
  EXPECT_EQ(IDOK, MessageBoxA(owner, "Could not open the log file", "Network Adapter", MB_OK));
  EXPECT_EQ(1, gBoxes);
  EXPECT_EQ(owner, gLast.owner);
  EXPECT_EQ("Could not open the log file", gLast.text);
  EXPECT_EQ("Network Adapter", gLast.caption);
  EXPECT_EQ(MB_OK, gLast.type);
  SetMessageBoxSink(nullptr);
  ClearStandInWindows();
  testing::internal::CaptureStderr();
  EXPECT_EQ(IDOK, MessageBoxA(nullptr, "text", "caption", MB_OK));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(std::string::npos, err.find("caption")) << err;
  EXPECT_NE(std::string::npos, err.find("text")) << err;
  EXPECT_EQ(1, gBoxes);
}

}  // namespace
