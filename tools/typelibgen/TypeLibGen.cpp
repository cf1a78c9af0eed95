// The type-library generator: writes the library that the description source linked with it
// defines (TypeLibraryToGenerate) in the form a module embeds as its TYPELIB resource, so a
// module carries finished bytes instead of building them at every load.
//
//   typelibgen --resource OUT     the TYPELIB resource bytes of the Linux module
//   typelibgen --idl OUT          the interface definition the Windows build compiles into its
//                                 real type library
//
// OUT is replaced only when its bytes change, so an unchanged description rebuilds nothing.

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/com/TypeLib.h"
#include "tools/typelibgen/TypeLibIdl.h"

namespace {

bool WriteIfChanged(const std::string& path, const std::string& bytes) {
  {
    std::ifstream in(path, std::ios::binary);
    if (in) {
      std::ostringstream old;
      old << in.rdbuf();
      if (old.str() == bytes) return true;
    }
  }
  const std::string temporary = path + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) return false;
  }
  return std::rename(temporary.c_str(), path.c_str()) == 0;
}

int Usage() {
  std::fputs("usage: typelibgen --resource OUT | --idl OUT\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return Usage();
  if (std::strcmp(argv[1], "--idl") == 0) {
    std::string idl;
    std::string error;
    if (!TypeLibToIdl(TypeLibraryToGenerate(), &idl, &error)) {
      std::fprintf(stderr, "typelibgen: the description has no interface definition: %s\n", error.c_str());
      return 1;
    }
    if (!WriteIfChanged(argv[2], idl)) {
      std::fprintf(stderr, "typelibgen: cannot write %s\n", argv[2]);
      return 1;
    }
    return 0;
  }
  if (std::strcmp(argv[1], "--resource") != 0) return Usage();
  const std::string bytes = TypeLibSerialize(TypeLibraryToGenerate());
  // The generator's own reading back catches a description the runtime would refuse at load.
  TypeLibDesc check;
  std::string error;
  if (!TypeLibDeserialize(bytes.data(), bytes.size(), &check, &error)) {
    std::fprintf(stderr, "typelibgen: the description does not read back: %s\n", error.c_str());
    return 1;
  }
  if (!WriteIfChanged(argv[2], bytes)) {
    std::fprintf(stderr, "typelibgen: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
