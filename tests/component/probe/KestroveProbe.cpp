// Creates NA_Kestrove by its program identifier in a process of its own and prints its DTD
// identifier: exit 0 when that worked, else the failing step's number.
#include <cstdio>

#include "host/INA_Base2.h"
#include "platform/com/ComRuntime.h"

int main() {
  if (FAILED(CoInitialize(nullptr))) return 1;
  CLSID clsid{};
  HRESULT hr = CLSIDFromProgID(OLESTR("Kestrove.NA_Kestrove"), &clsid);
  if (FAILED(hr)) {
    std::fprintf(stderr, "CLSIDFromProgID: 0x%08X %s\n", static_cast<unsigned>(hr), ComLastErrorMessage());
    return 2;
  }
  INA_Base2* base = nullptr;
  hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IidOf<INA_Base2>(), reinterpret_cast<void**>(&base));
  if (FAILED(hr)) {
    std::fprintf(stderr, "CoCreateInstance: 0x%08X %s\n", static_cast<unsigned>(hr), ComLastErrorMessage());
    return 3;
  }
  BSTR id = nullptr;
  hr = base->get_DTD_ID(&id);
  int rc = 4;
  if (SUCCEEDED(hr) && id != nullptr) {
    for (const OLECHAR* c = id; *c; ++c) std::putchar(static_cast<char>(*c));
    std::putchar('\n');
    rc = 0;
  }
  SysFreeString(id);
  base->Release();
  CoUninitialize();
  return rc;
}
