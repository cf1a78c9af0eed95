/*
 * Answers window lookups from two lists behind one mutex: Windows() owns each record ever made,
 * and Live() points at those a lookup may return. Registering adds a record to both lists or puts
 * an old one back in Live(); clearing empties Live() alone. Message boxes go to a replaceable
 * function, which is picked under the same mutex but called outside it.
 */
#include "platform/WinUser.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct StandInWindow {
  std::string className;
};

std::mutex gMutex;
// Windows are never freed while the process runs, so a handle never dangles or gets reused.
std::vector<std::unique_ptr<StandInWindow>>& Windows() {
  static std::vector<std::unique_ptr<StandInWindow>> windows;
  return windows;
}
std::vector<StandInWindow*>& Live() {
  static std::vector<StandInWindow*> live;
  return live;
}
MessageBoxSink gSink = nullptr;

int StderrSink(HWND, const char* text, const char* caption, UINT) {
  std::fprintf(stderr, "[%s] %s\n", caption != nullptr ? caption : "Error", text != nullptr ? text : "");
  std::fflush(stderr);
  return IDOK;
}

}  // namespace

HWND FindWindowA(const char* className, const char* windowName) {
  std::lock_guard<std::mutex> lock(gMutex);
  for (StandInWindow* w : Live()) {
    // A null class name matches any live window, so the earliest registered one wins.
    if (className != nullptr && w->className != className) continue;
    // Stand-in windows have an empty title.
    if (windowName != nullptr && windowName[0] != '\0') continue;
    return w;
  }
  return nullptr;
}

HWND RegisterStandInWindow(const char* className) {
  std::lock_guard<std::mutex> lock(gMutex);
  const std::string name = className != nullptr ? className : "";
  for (StandInWindow* w : Live())
    if (w->className == name) return w;
  // A class that was cleared gets its old record back: registering "A", clearing and registering
  // "A" again yields the same handle.
  for (auto& w : Windows()) {
    if (w->className == name) {
      Live().push_back(w.get());
      return w.get();
    }
  }
  Windows().push_back(std::make_unique<StandInWindow>(StandInWindow{name}));
  Live().push_back(Windows().back().get());
  return Windows().back().get();
}

void ClearStandInWindows() {
  std::lock_guard<std::mutex> lock(gMutex);
  Live().clear();
}

int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type) {
  MessageBoxSink sink;
  {
    std::lock_guard<std::mutex> lock(gMutex);
    // Copied out so the sink runs unlocked: it may itself call FindWindowA or SetMessageBoxSink,
    // which take this non-recursive mutex.
    sink = gSink != nullptr ? gSink : &StderrSink;
  }
  // On the platform the box waits for the user; here the sink answers at once.
  return sink(owner, text, caption, type);
}

void SetMessageBoxSink(MessageBoxSink sink) {
  std::lock_guard<std::mutex> lock(gMutex);
  gSink = sink;
}
