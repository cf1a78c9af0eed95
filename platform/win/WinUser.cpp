/*
 * Routes message boxes to a sink when one is set, and keeps a list of real hidden windows, one per
 * class name, for window lookups to find. The list is guarded by a mutex, and the sink is atomic.
 */
#include "platform/WinUser.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace {

std::atomic<MessageBoxSink> g_sink{nullptr};

struct StandIn {
  std::string className;
  HWND window;
};
std::mutex g_windowsMutex;
std::vector<StandIn> g_windows;

}  // namespace

#undef MessageBoxA
int PlatformMessageBoxA(HWND owner, const char* text, const char* caption, UINT type) {
  if (MessageBoxSink sink = g_sink.load()) return sink(owner, text, caption, type);
  return ::MessageBoxA(owner, text, caption, type);
}

void SetMessageBoxSink(MessageBoxSink sink) { g_sink.store(sink); }

HWND RegisterStandInWindow(const char* className) {
  if (className == nullptr) return nullptr;
  std::lock_guard<std::mutex> lock(g_windowsMutex);
  for (const StandIn& w : g_windows)
    if (w.className == className) return w.window;
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = className;
  RegisterClassA(&wc);  // fails harmlessly when the class is already there
  // Created without WS_VISIBLE, so it stays hidden. A failed creation is not recorded, and the
  // next call tries again.
  HWND window = CreateWindowExA(0, className, "", WS_OVERLAPPED, 0, 0, 1, 1, nullptr, nullptr, wc.hInstance, nullptr);
  if (window != nullptr) g_windows.push_back({className, window});
  return window;
}

void ClearStandInWindows() {
  std::lock_guard<std::mutex> lock(g_windowsMutex);
  // Windows can be destroyed only by the thread that created them, so call this on the registering
  // thread.
  for (const StandIn& w : g_windows) DestroyWindow(w.window);
  g_windows.clear();
}
