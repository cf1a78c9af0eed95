// The settings reader on arbitrary file contents (through a memory file, so each run costs no disk
// write). A file is either taken whole or refused leaving the settings as they were; an accepted
// file read twice answers the same; long lines, stray bytes and NULs are within reach.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/VarnelAccess.h"
#include "hostapp/varnel/VarnelSettings.h"

namespace {

struct Answers {
  std::string url;
  std::string folder;
  bool context = false;
  bool indent = false;
  bool other = false;
  bool operator==(const Answers& o) const {
    return url == o.url && folder == o.folder && context == o.context && indent == o.indent && other == o.other;
  }
};

Answers Ask() {
  Answers a;
  const Util::TString url = Varnel::VarnelAccess::GetURLAddress("KES.UploadURL");
  a.url = url.c_str() != nullptr ? url.c_str() : "";
  a.folder = Varnel::VarnelSettings::LogFolder();
  a.context = Varnel::VarnelAccess::GetFeatureParamAsBool("ZRSSettings", "NetworkAdapter.EnableLogContext", nullptr);
  a.indent = Varnel::VarnelAccess::GetFeatureParamAsBool("zrssettings", "networkadapter.indentxml", nullptr);
  a.other = Varnel::VarnelAccess::GetFeatureParamAsBool("Other", "Switch", nullptr);
  return a;
}

int MemoryFile() {
  static const int fd = memfd_create("settings", 0);
  return fd;
}

[[noreturn]] void Fail(const char* what, const std::string& text) {
  std::fprintf(stderr, "%s\nfile: %s\n", what, text.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const int fd = MemoryFile();
  if (fd < 0 || ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) return 0;
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  const std::string text(reinterpret_cast<const char*>(data), size);

  Varnel::VarnelSettings::Reset();
  Varnel::VarnelSettings::SetURL("KES.UploadURL", "before");
  const Answers before = Ask();
  if (!Varnel::VarnelSettings::LoadFile(path.c_str())) {
    if (!(Ask() == before)) Fail("a refused file changed the settings", text);
    return 0;
  }
  const Answers first = Ask();
  if (!Varnel::VarnelSettings::LoadFile(path.c_str())) Fail("an accepted file is refused the second time", text);
  if (!(Ask() == first)) Fail("the same file read twice answers differently", text);
  return 0;
}
