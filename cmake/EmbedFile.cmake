# Writes OUTPUT, a C++ source defining, for each pair NAME=FILE in FILES ("|"-separated), the
# bytes of FILE as `const char NAME[]` (with a final NUL) and `const std::size_t NAME##Size`
# (without it). Run at build time: cmake -DOUTPUT=... -DFILES=... -P EmbedFile.cmake
set(text "// Generated at build time by EmbedFile.cmake; do not edit.\n#include <cstddef>\n\n")
string(REPLACE "|" ";" FILES "${FILES}")
foreach(pair IN LISTS FILES)
  string(REPLACE "=" ";" parts "${pair}")
  list(GET parts 0 name)
  list(GET parts 1 file)
  file(READ "${file}" hex HEX)
  string(LENGTH "${hex}" hexLength)
  math(EXPR size "${hexLength} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  string(APPEND text "extern const char ${name}[] = {${bytes}'\\0'};\nextern const std::size_t ${name}Size = ${size};\n")
endforeach()
file(WRITE "${OUTPUT}.tmp" "${text}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
