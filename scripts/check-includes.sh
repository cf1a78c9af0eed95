#!/usr/bin/env bash
# Fails on any project include that crosses the folders' one-way dependencies:
#
#   folder                     may include
#   platform/                  platform/ (not platform/com/)
#   platform/com/              platform/
#   the host interfaces        platform/ (not platform/com/), the host interfaces
#   ola/                       platform/ (not platform/com/)
#   xml/, logging/             ola/, platform/, the host interfaces
#   host/ (the storage)        ola/, logging/, platform/, the host interfaces
#   component/                 all of the above
#   hostapp/                   platform/, ola/, the host interfaces
#   tools/                     anything but tests/
#   bench/, fuzz/              anything but tests/ other than tests/support/
#   tests/                     anything
#   examples/                  what the SDK installs (platform/, ola/, xml/, logging/, the
#                              storage, the host interfaces, component/), and the example's own
#                              headers by name (it is a project of its own)
#
# Every folder may include its own headers. The host interfaces are the headers under host/
# other than the storage's (host/CDataFileStorage.*); each must be listed in the host_interfaces
# target of host/CMakeLists.txt. Project headers are included from the root with quotes; a
# quoted include must name a file of the tree, or one of the generated headers below.
set -euo pipefail
cd "$(dirname "$0")/.."

generated=" PellmarkScript.h "

# The layer a path belongs to.
layer() {
  case "$1" in
    platform/com/*) echo platform-com ;;
    platform/*) echo platform ;;
    host/CDataFileStorage.*) echo storage ;;
    host/*) echo host-interfaces ;;
    ola/* | xml/* | logging/* | component/* | hostapp/* | tools/* | bench/* | fuzz/*) echo "${1%%/*}" ;;
    tests/support/*) echo test-support ;;
    examples/*) echo examples ;;
    tests/*) echo tests ;;
    *) echo other ;;
  esac
}

# The layers a layer may include (besides its own).
allowed() {
  case "$1" in
    platform) echo "" ;;
    platform-com) echo "platform" ;;
    host-interfaces) echo "platform" ;;
    ola) echo "platform" ;;
    xml | logging) echo "ola platform platform-com host-interfaces" ;;
    storage) echo "ola logging platform platform-com host-interfaces" ;;
    component) echo "xml logging storage ola platform platform-com host-interfaces" ;;
    hostapp) echo "ola platform platform-com host-interfaces" ;;
    tools) echo "component xml logging storage ola platform platform-com host-interfaces hostapp tools" ;;
    bench | fuzz) echo "component xml logging storage ola platform platform-com host-interfaces hostapp tools test-support" ;;
    examples) echo "component xml logging storage ola platform platform-com host-interfaces" ;;
    tests | test-support) echo "component xml logging storage ola platform platform-com host-interfaces hostapp tools tests test-support bench" ;;
    *) echo "" ;;
  esac
}

mapfile -t files < <({ git ls-files '*.cpp' '*.h'; git ls-files --others --exclude-standard '*.cpp' '*.h'; } | sort -u)
failures=0
fail() {
  echo "check-includes: $1" >&2
  failures=$((failures + 1))
}

for file in "${files[@]}"; do
  [ -f "$file" ] || continue
  from=$(layer "$file")
  if [ "$from" = other ]; then
    fail "$file: a source outside the known folders (add its folder to scripts/check-includes.sh)"
    continue
  fi
  may=" $from $(allowed "$from") "
  while IFS=: read -r line text; do
    target=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]([^">]+)[">].*/\1/' <<<"$text")
    if [[ "$text" =~ \<[^\>]*\> ]]; then
      # System and library headers come in angle brackets; the tree's own never do.
      [ -f "$target" ] && fail "$file:$line: \"$target\" is the tree's own header: include it with quotes"
      continue
    fi
    if [[ "$target" != */* ]]; then
      [ "$from" = examples ] && [ -f "$(dirname "$file")/$target" ] && continue
      [[ "$generated" == *" $target "* ]] || fail "$file:$line: \"$target\": include from the root (\"folder/$target\")"
      continue
    fi
    if [ ! -f "$target" ]; then
      fail "$file:$line: \"$target\" is no file of the tree (includes go from the root)"
      continue
    fi
    to=$(layer "$target")
    [[ "$may" == *" $to "* ]] || fail "$file:$line: $from may not include $to (\"$target\")"
  done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]' "$file" || true)
done

# Every host interface header is part of the host_interfaces target.
for header in host/*.h; do
  [ "$(layer "$header")" = host-interfaces ] || continue
  grep -qw "$(basename "$header")" host/CMakeLists.txt ||
    fail "$header: a host interface missing from host_interfaces in host/CMakeLists.txt"
done

if [ $failures -gt 0 ]; then
  echo "check-includes: $failures include(s) break the folders' dependencies" >&2
  exit 1
fi
echo "check-includes: ${#files[@]} files, every include allowed"
