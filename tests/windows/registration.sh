#!/usr/bin/env bash
# regsvr32 on Kestrove.dll under Wine, the keys it writes and removes read back with `reg query`,
# and a script client between the two. Argument: the folder holding Kestrove.dll and the host's
# DLLs (the loader finds a module's DLLs in the program's working folder). Wine's output always
# goes through files (see scripts/wine-run.sh).
set -uo pipefail
bin=$1
here=$(cd "$(dirname "$0")" && pwd)
out=$(mktemp)
trap 'rm -f "$out"' EXIT
passed=0
failed=0

check() {  # check NAME EXPECTED-STATUS [TEXT] -- command...
  local name=$1 want=$2 text=$3
  shift 4
  (cd "$bin" && timeout 120 "$@") >"$out" 2>&1 </dev/null
  local status=$?
  if [ "$status" -eq "$want" ] && { [ -z "$text" ] || grep -qF -- "$text" "$out"; }; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED: $name (status $status, wanted $want${text:+ and \"$text\"})"
    sed 's/^/  | /' "$out"
  fi
}

clsid='{828E5386-74CF-4019-B356-C857CD028A7D}'
libid='{632EDB48-A68F-4E84-9E85-C5543BB69AD8}'

# Exit codes of regsvr32: 0 done, 3 the module does not load, 4 it has no DllRegisterServer.
check "register" 0 "" -- wine regsvr32 /s Kestrove.dll
check "no entry point" 4 "" -- wine regsvr32 /s Varnel.dll
check "no such module" 3 "" -- wine regsvr32 /s Missing.dll

check "program identifier" 0 "$clsid" -- wine reg query 'HKCR\Kestrove.NA_Kestrove\CLSID' /ve
check "CurVer names its own key" 0 "Kestrove.NA_Kestrove" -- wine reg query 'HKCR\Kestrove.NA_Kestrove\CurVer' /ve
check "class name" 0 "NA_Kestrove Class" -- wine reg query "HKCR\\CLSID\\$clsid" /ve
check "InprocServer32 is the module" 0 'Kestrove.dll' -- wine reg query "HKCR\\CLSID\\$clsid\\InprocServer32" /ve
check "no ThreadingModel" 1 "" -- wine reg query "HKCR\\CLSID\\$clsid\\InprocServer32" /v ThreadingModel
check "Programmable" 0 "" -- wine reg query "HKCR\\CLSID\\$clsid\\Programmable"
check "TypeLib as written" 0 '{632EDB48-A68F-4e84-9E85-C5543BB69AD8}' -- wine reg query "HKCR\\CLSID\\$clsid\\TypeLib" /ve
check "library registered" 0 "Kestrove 15.0 Type Library" -- wine reg query "HKCR\\TypeLib\\$libid\\1.0" /ve
check "library file" 0 'Kestrove.dll' -- wine reg query "HKCR\\TypeLib\\$libid\\1.0\\409\\win32" /ve

# The script clients, from the scripts' own folder (cscript wants a relative path); their lines
# compared with the expected ones.
script_client() {  # script_client NAME FILE EXPECTED-LINES
  (cd "$here" && timeout 120 wine cscript //nologo "$2") >"$out" 2>&1 </dev/null
  local status=$?
  local actual
  actual=$(tr -d '\r' <"$out" | grep -E '^(rType=|ContentType|error )')
  if [ "$status" -eq 0 ] && [ "$actual" = "$3" ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED: $1 (status $status)"
    sed 's/^/  | /' "$out"
  fi
}
script_client "JScript client" rtype.js $'rType=[]\nrType=[Other,ReconFundingSyncItem]\nContentType 80020006'
script_client "VBScript client" rtype.vbs $'rType=[ReconFundingSyncItem]\nContentType 438'

check "unregister" 0 "" -- wine regsvr32 /s /u Kestrove.dll
check "program identifier gone" 1 "" -- wine reg query 'HKCR\Kestrove.NA_Kestrove'
check "class gone" 1 "" -- wine reg query "HKCR\\CLSID\\$clsid"
check "library gone" 1 "" -- wine reg query "HKCR\\TypeLib\\$libid"
check "CLSID stays" 0 "" -- wine reg query 'HKCR\CLSID' /ve
check "TypeLib stays" 0 "" -- wine reg query 'HKCR\TypeLib' /ve
check "unregister again" 0 "" -- wine regsvr32 /s /u Kestrove.dll

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
