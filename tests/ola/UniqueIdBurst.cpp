// A process that makes identifiers: `unique_id_burst COUNT FILE` writes COUNT identifiers to
// FILE, one per line. The identifier tests start several at once to compare their output.

#include <cstdio>
#include <cstdlib>

#include "ola/OLAUniqueId.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const long count = std::strtol(argv[1], nullptr, 10);
  std::FILE* out = std::fopen(argv[2], "wb");
  if (out == nullptr) return 1;
  char id[kUniqueIdSize];
  for (long i = 0; i < count; ++i) {
    MakeUniqueId(id);
    id[kUniqueIdSize - 1] = '\n';
    std::fwrite(id, 1, kUniqueIdSize, out);
  }
  return std::fclose(out) == 0 ? 0 : 1;
}
