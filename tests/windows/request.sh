#!/usr/bin/env bash
# `wine kestrove.exe` against the Linux build's `kestrove`, case by case: the company files of a
# case are made and filled by one build (the builds take turns) and copied for each, so that
# each build reads files the other made; then both run the same command line. Standard output
# must be byte for byte the same; standard error and the status the same once the Windows paths
# (Z:\...) read as the Linux ones and CRLF as LF; the log entries the same but for their ctime
# stamps, every Windows line ending in CRLF; and `record list` afterwards the same.
# Arguments: the native kestrove, the folder of kestrove.exe and its DLLs.
set -uo pipefail
linux=$1
bin=$2
work=$(mktemp -d)
zwork="Z:${work//\//\\}"
cleanup() { rm -rf "$work"; }
trap cleanup EXIT
# The Linux build's own folders, all in the scratch folder; Wine keeps its own (the prefix's).
export HOME=$work/home XDG_STATE_HOME=$work/home/state XDG_CONFIG_HOME=$work/home/config XDG_DATA_HOME=$work/home/data
unset KESTROVE_REGISTRY KESTROVE_SETTINGS KESTROVE_COMPANY
linuxRegistry=$work/registry.json
passed=0
failed=0

tokenRecord=Velmor:NetworkAdapter:RecvPaymentSyncRs
watermarkRecord=Velmor:BVMS:Recon:Funding
uid="{8D1C5E2A-7F3B-4A69-B0E4-5C2D9A1F7E36}"
uidB="{0A1B2C3D-4E5F-4061-8273-94A5B6C7D8E9}"

# In a case this runs in a job of its own: its lines are the case's report.
fail() {
  failed=$((failed + 1))
  echo "FAILED: $1"
  shift
  for f in "$@"; do [ -f "$f" ] && { echo "  $f:"; head -c 3000 "$f" | sed 's/^/  | /'; }; done
}

# "%/name" in an argument is a file of the side's own folder, in that side's path form.
linuxArgs() {
  local side=$1
  shift
  out=()
  for a in "$@"; do out+=("${a//%\//$at/$side/}"); done
}
windowsArgs() {
  local side=$1
  shift
  out=()
  for a in "$@"; do out+=("${a//%\//$zat\\$side\\}"); done
}

# Standard input: the side's file named by $stdinFrom when it has one, else nothing.
input() { if [ -n "${stdinFrom:-}" ] && [ -f "$at/$1/$stdinFrom" ]; then echo "$at/$1/$stdinFrom"; else echo /dev/null; fi; }
# Runs one build on side folder $1, output to $1/out, $1/err, status to $1/status.
runLinux() {
  local side=$1
  shift
  linuxArgs "$side" "$@"
  KESTROVE_REGISTRY=$linuxRegistry "$linux" "${out[@]}" >"$at/$side/out" 2>"$at/$side/err" <"$(input "$side")"
  echo $? >"$at/$side/status"
}
runWindows() {
  local side=$1
  shift
  windowsArgs "$side" "$@"
  (cd "$kestroveFolder" && timeout 120 wine kestrove.exe "${out[@]}") >"$at/$side/out" 2>"$at/$side/err.raw" \
    <"$(input "$side")"
  echo $? >"$at/$side/status"
  # Wine's own diagnostics are not the command's.
  grep -Ev '^[0-9a-f]{4}:(err|fixme|warn|trace):' "$at/$side/err.raw" >"$at/$side/err"
}

# A side's text with the side's folder as "@", Windows paths in the Linux form, LF line ends.
normalise() {  # normalise FILE SIDE-FOLDER-IN-LINUX-FORM
  perl -pe 's/\r$//; s{Z:((?:\\{1,2}[^\\\s;:"'"'"',]+)+)}{my $p = $1; $p =~ s/\\{1,2}/\//g; $p}ge' "$1" |
    sed -e "s|$2|@|g"
}

# The entries of a log with their ctime stamps made alike and the line ends dropped.
entries() { tr -d '\r' <"$1" | sed -E 's/^[A-Z][a-z]{2} [A-Z][a-z]{2} [0-9 ][0-9] [0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4}$/STAMP/'; }

# Fixture steps, run by the case's maker: `maker` names runLinux or runWindows.
mk() {
  "$maker" made --settings %/maker.ini "$@"
  if [ "$(cat "$at/made/status")" -ne 0 ]; then
    echo "setup step failed ($maker): $*"
    cat "$at/made/err"
  fi
}
fresh() { mk company create %/c.kco --uid "${1:-$uid}"; }
token() { mk record set --company %/c.kco "$tokenRecord" 1 token "$@"; }
watermark() { mk record set --company %/c.kco "$watermarkRecord" 1 Watermark "$@"; }
# A second company and a list of company files as the batch reads it (CR LF, a blank line, a
# missing file), written for each side in its own path form after the copy.
second() { mk company create %/b.kco --uid "$uidB" && mk record set --company %/b.kco "$tokenRecord" 1 token tok-b; }
# The company identifier replaced by one the component cannot hold.
hugeUid() { sqlite3 "$at/made/c.kco" "UPDATE company SET unique_id = '{' || replace(hex(zeroblob(40000)), '00', 'A') || '}'"; }
# A stored value one character over the component's limit.
overLimit() { sqlite3 "$at/made/c.kco" "UPDATE data_file_property SET value = replace(hex(zeroblob(32767)), '00', '7') WHERE property_name = '$1'"; }

# The settings of a case: every side logs into its own folder; "plain" also turns indentation
# and the log context off.
writeSettings() {  # writeSettings SIDE KIND FOLDER-IN-SIDE-FORM SEPARATOR
  {
    printf '[Host]\nLogFolder = %s%slogs%s\n' "$3" "$4" "$4"
    case "$2" in
      plain) printf '[ZRSSettings]\nNetworkAdapter.IndentXML = off\nNetworkAdapter.EnableLogContext = off\n' ;;
      noindent) printf '[ZRSSettings]\nNetworkAdapter.IndentXML = off\n' ;;
    esac
  } >"$at/$1/settings.ini"
}

# Cases run as jobs, each in its folder $work/N (Z:\...\N from Windows); their reports are
# read in order at the end. Wine's start-up is most of a case's time.
turn=0
jobs=$(nproc 2>/dev/null || echo 2)
if [ "$jobs" -gt 4 ]; then jobs=4; fi
# check NAME SETUP SETTINGS -- ARGS...: SETUP is fixture steps (eval'd), SETTINGS "", plain or noindent.
check() {
  turn=$((turn + 1))
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n; done
  at=$work/$turn
  zat=$zwork\\$turn
  mkdir -p "$at/made"
  maker=runLinux
  if [ $((turn % 2)) -eq 0 ]; then maker=runWindows; fi
  (
    failed=0
    runCase "$@" >"$at/report"
    [ "$failed" -eq 0 ]
  ) &
}
# All cases so far done; their reports said and counted.
collect() {
  wait
  local n
  for ((n = collected + 1; n <= turn; n++)); do
    if [ -s "$work/$n/report" ]; then
      cat "$work/$n/report"
      failed=$((failed + 1))
    else
      passed=$((passed + 1))
    fi
  done
  collected=$turn
}
collected=0
runCase() {
  local name=$1 setup=$2 settings=$3
  shift 4
  # The maker logs elsewhere, and names its settings so that Wine's prefix is not written.
  mkdir -p "$at/maker/logs"
  if [ "$maker" = runLinux ]; then writeSettings made "" "$at/maker" /; else writeSettings made "" "$zat\\maker" '\'; fi
  mv "$at/made/settings.ini" "$at/made/maker.ini"
  eval "$setup"
  rm -f "$at/made/out" "$at/made/err" "$at/made/err.raw" "$at/made/status" "$at/made/maker.ini"
  cp -R "$at/made" "$at/lin"
  cp -R "$at/made" "$at/win"
  if [ -f "$at/made/b.kco" ]; then
    printf '%s\r\n\n%s\n%s' "$at/lin/b.kco" "$at/lin/missing.kco" "$at/lin/c.kco" >"$at/lin/list.txt"
    printf '%s\r\n\n%s\n%s' "$zat\\win\\b.kco" "$zat\\win\\missing.kco" "$zat\\win\\c.kco" >"$at/win/list.txt"
  fi
  mkdir -p "$at/lin/logs" "$at/win/logs"
  writeSettings lin "$settings" "$at/lin" /
  writeSettings win "$settings" "$zat\\win" '\'
  runLinux lin --settings %/settings.ini "$@"
  runWindows win --settings %/settings.ini "$@"
  local ls ws
  ls=$(cat "$at/lin/status")
  ws=$(cat "$at/win/status")
  if [ "$ls" != "$ws" ]; then
    fail "$name ($maker made the files): exit $ls on Linux, $ws under Wine" "$at/lin/err" "$at/win/err"
    return
  fi
  if ! cmp -s "$at/lin/out" "$at/win/out" &&
    ! { [ -n "${pathsInOutput:-}" ] && [ "$(normalise "$at/lin/out" "$at/lin")" = "$(normalise "$at/win/out" "$at/win")" ]; }; then
    fail "$name ($maker made the files): standard output differs" "$at/lin/out" "$at/win/out"
    return
  fi
  if [ -n "${errPattern:-}" ]; then
    # Each line of the pattern's kinds, as many on each side.
    if [ ! -s "$at/lin/err" ] || normalise "$at/lin/err" "$at/lin" | grep -Evqx "$errPattern" ||
      normalise "$at/win/err" "$at/win" | grep -Evqx "$errPattern" ||
      [ "$(wc -l <"$at/lin/err")" -ne "$(wc -l <"$at/win/err")" ]; then
      fail "$name ($maker made the files): standard error is not $errPattern" "$at/lin/err" "$at/win/err"
      return
    fi
  elif [ "$(normalise "$at/lin/err" "$at/lin")" != "$(normalise "$at/win/err" "$at/win")" ]; then
    fail "$name ($maker made the files): standard error differs" "$at/lin/err" "$at/win/err"
    return
  fi
  local linuxLog=$at/lin/logs/NALog.log windowsLog=$at/win/logs/NALog.log
  if [ -f "$linuxLog" ] || [ -f "$windowsLog" ]; then
    local lines=0 crlf=0
    if [ -f "$windowsLog" ]; then
      lines=$(wc -l <"$windowsLog")
      crlf=$(grep -c $'\r$' "$windowsLog")
    fi
    if [ ! -f "$linuxLog" ] || [ ! -f "$windowsLog" ] || [ "$lines" -ne "$crlf" ] ||
      [ "$(entries "$linuxLog")" != "$(entries "$windowsLog")" ]; then
      fail "$name ($maker made the files): the log entries differ" "$linuxLog" "$windowsLog"
      return
    fi
  fi
  if [ -f "$at/lin/c.kco" ]; then
    runLinux lin --settings %/settings.ini record list --company %/c.kco
    runWindows win --settings %/settings.ini record list --company %/c.kco
    if ! cmp -s "$at/lin/out" "$at/win/out"; then
      fail "$name ($maker made the files): the records afterwards differ" "$at/lin/out" "$at/win/out"
      return
    fi
  fi
}

# A first request registers the modules the command ships with where the registry names others
# (here: those of another folder, or none), with notes; the cases start after it.
# The prefix's own folders stay untouched: the settings are named.
settle() {
  rm -rf "$at"
  mkdir -p "$at/lin/logs" "$at/win/logs"
  writeSettings lin "" "$at/lin" /
  writeSettings win "" "$zat\\win" '\'
  runLinux lin company create %/settle.kco
  runLinux lin request --settings %/settings.ini --company %/settle.kco
  runWindows win request --settings %/settings.ini --company "$zat\\lin\\settle.kco"
  if [ "$(cat "$at/win/status")" -ne 0 ]; then fail "settling the registrations under Wine" "$at/win/err"; fi
}
kestroveFolder=$bin
at=$work/setup
zat=$zwork\\setup
mkdir -p "$at/win"
# Registered for the user, where no administrator is needed; read back from the registry.
runWindows win register
if [ "$(cat "$at/win/status")" -ne 0 ] ||
  ! grep -q "registered Kestrove.dll, Pellmark.dll from .* in HKEY_CURRENT_USER.Software.Classes" "$at/win/err"; then
  fail "register: the modules are not registered for the user" "$at/win/err"
fi
adapterClsid=$(grep -o '{[0-9A-Fa-f-]*}' "$(dirname "$0")/../../component/Kestrove.rgs" | head -1)
timeout 60 wine reg query "HKCU\\Software\\Classes\\CLSID\\$adapterClsid\\InprocServer32" /ve >"$work/reg.out" 2>&1 </dev/null
if ! grep -q 'Kestrove\.dll' "$work/reg.out"; then fail "register: no per-user InprocServer32 for $adapterClsid" "$work/reg.out"; fi
# Where the registry is the platform's, a registry file named for isolation is refused, not
# quietly replaced by the platform's; `paths` names the key.
runWindows win --registry %/registry.json request --company %/none.kco
if [ "$(cat "$at/win/status")" -ne 1 ] || [ "$(tr -d '\r' <"$at/win/err")" != "kestrove: the registry here is the platform's own (HKEY_CURRENT_USER\Software\Classes), not a file: $zat\win\registry.json (named by --registry) cannot be used" ]; then
  fail "--registry under Wine: not refused as expected" "$at/win/err"
fi
runWindows win paths
if [ "$(head -1 "$at/win/out")" != 'registry: HKEY_CURRENT_USER\Software\Classes (default)' ]; then
  fail "paths under Wine: the registry line" "$at/win/out"
fi
settle

# A fresh user under Wine: no arguments, the files in the application-data folders (their
# places read from `paths`, C:\ being the prefix's drive_c); the document is the Linux one for
# the company file the first run made, the second run is silent, the log has both entries.
runWindows win paths
# A place of `paths` ("company: C:\...\kestrove\company.kco (default)") as a path of this machine.
place() {
  local p
  p=$(sed -n "s/^$1: C:\\\\\(.*\\\\kestrove\\\\$2\) (default)\$/\\1/p" "$at/win/out")
  [ -n "$p" ] && echo "${WINEPREFIX:?}/drive_c/${p//\\//}"
}
defaultCompany=$(place company company.kco)
defaultSettings=$(place settings settings.ini)
ownFolders() { rm -rf "$(dirname "$defaultCompany")" "$(dirname "$defaultSettings")"; }
if [ -z "$defaultCompany" ] || [ -z "$defaultSettings" ]; then
  fail "paths under Wine: no default company file and settings in the application-data folders" "$at/win/out"
else
  ownFolders
  defaultLogs=$(dirname "$defaultCompany")/logs
  runWindows win request
  cp "$at/win/out" "$at/first.xml"
  firstStatus=$(cat "$at/win/status")
  runWindows win request
  if [ "$firstStatus" -ne 0 ] || [ "$(cat "$at/win/status")" -ne 0 ] || [ -s "$at/win/err" ] ||
    ! cmp -s "$at/first.xml" "$at/win/out" || [ ! -f "$defaultCompany" ] || [ ! -f "$defaultSettings" ]; then
    fail "a fresh user under Wine: the request without arguments" "$at/first.xml" "$at/win/out" "$at/win/err"
  else
    cp "$defaultCompany" "$at/lin/fresh.kco"
    runLinux lin request --settings %/settings.ini --company %/fresh.kco
    if ! cmp -s "$at/first.xml" "$at/lin/out"; then fail "a fresh user: the Linux document differs" "$at/first.xml" "$at/lin/out"; fi
    if [ "$(entries "$defaultLogs/NALog.log" | grep -c '^STAMP$')" -ne 2 ] ||
      [ "$(wc -l <"$defaultLogs/NALog.log")" -ne "$(grep -c $'\r$' "$defaultLogs/NALog.log")" ]; then
      fail "a fresh user under Wine: the default log" "$defaultLogs/NALog.log"
    fi
    # Both records were added by the reads.
    runWindows win record list
    if [ "$(cat "$at/win/out")" != "$(printf '%s 1\n%s 1' "$watermarkRecord" "$tokenRecord")" ]; then
      fail "a fresh user under Wine: the records of the default company file" "$at/win/out" "$at/win/err"
    fi
  fi
  ownFolders
fi

check "neither record" 'fresh' "" -- request --company %/c.kco
check "token and watermark" 'fresh; token tok-20261223-0042; watermark 20261222 --type i4' "" -- request --company %/c.kco
# Each an argument list for `record set ... token`, as the shell reads it.
for t in "tok-77" "1234 --type i4" "'' --type text" "'a&b\"c'" $'"a&b<c>\\"d\'\xc3\xa9"'; do
  check "stored token $t" "fresh; token $t" "" -- request --company %/c.kco
done
for w in "--type empty" "-2147483648 --type i4" "'x&y\"z'" "-17 --type i4"; do
  check "stored watermark $w" "fresh; token 981 --type i4; watermark $w" "" -- request --company %/c.kco
done
check "text token \"\", watermark with markup" "fresh; token '' --type text; watermark 'R&D \"Q1\"'" "" -- request --company %/c.kco
for r in OtherSyncItem ",,," "" reconFUNDINGsyncITEM ",,ReconFundingSyncItem," "OtherSyncItem,ReconFundingSyncItem"; do
  check "response types '$r'" 'fresh' "" -- request --company %/c.kco --rtype "$r"
done
for i in 0 2 -1 -32768 32767; do
  check "indentation from level $i" 'fresh; token tok-1' "" -- request --company %/c.kco --indent "$i"
done
check "indentation off" 'fresh' noindent -- request --company %/c.kco --indent 2
check "indentation and log context off" 'fresh; token tok-1' plain -- request --company %/c.kco --indent 2
check "send parameters" 'fresh; token tok-1' "" -- request --company %/c.kco --params
check "send parameters indented" 'fresh' "" -- request --company %/c.kco --params --indent 2
check "JSON" 'fresh; token tok-1; watermark 7 --type i4' "" -- request --company %/c.kco --json
check "JSON, another item only" 'fresh' "" -- request --company %/c.kco --json --rtype OtherSyncItem
check "a company identifier over the limit" 'fresh; hugeUid' "" -- request --company %/c.kco
check "a stored token over the limit" 'fresh; token x; overLimit token' "" -- request --company %/c.kco
check "a stored watermark over the limit" 'fresh; token x; watermark y; overLimit Watermark' "" -- request --company %/c.kco
check "a named company file that is missing" '' "" -- request --company %/missing.kco
check "an empty file as the company" ': >"$at/made/c.kco"' "" -- request --company %/c.kco
check "batch from a list" 'fresh; second' "" -- request --company %/c.kco --companies-from %/list.txt
stdinFrom=list.txt check "batch from standard input" 'fresh; second' "" -- request --companies-from -
check "batch, an empty file among them" 'fresh; : >"$at/made/e.kco"' "" -- request --company %/c.kco --company %/e.kco
check "batch from a list that is missing" '' "" -- request --companies-from %/none.txt
# Wrong options: the same message and usage line, status 2.
check "an unknown option" '' "" -- request --bogus
check "an indentation that is no number" '' "" -- request --indent two
check "an indentation out of range" '' "" -- request --indent 40000
check "--params with --json" '' "" -- request --params --json
check "an argument too many" '' "" -- request extra
check "an empty adapter" '' "" -- request --adapter ""
pathsInOutput=1 check "batch as JSON" 'fresh; second' "" -- request --json --company %/b.kco --company %/c.kco

collect

# Without the authentication module: the command's folder without Pellmark, on both builds;
# the registration that the request makes first fails, in the loader's own words.
nativeTree=$(cd "$(dirname "$linux")/.." && pwd)
mkdir -p "$work/nopellmark/native/bin" "$work/nopellmark/native/lib/kestrove" "$work/nopellmark/windows"
cp "$linux" "$work/nopellmark/native/bin/"
cp "$nativeTree"/lib/*.so "$work/nopellmark/native/lib/"
cp "$nativeTree/lib/kestrove/Kestrove.so" "$work/nopellmark/native/lib/kestrove/"
cp "$bin/kestrove.exe" "$bin/Kestrove.dll" "$bin/Varnel.dll" "$bin/VARiruvoror.dll" "$work/nopellmark/windows/"
fullLinux=$linux
linux=$work/nopellmark/native/bin/kestrove
kestroveFolder=$work/nopellmark/windows
# Both registries name the full folder's modules: the adapter's is said to be another's first.
errPattern='kestrove: (the registry named .*/Kestrove\.(so|dll) for Kestrove\.(so|dll), not the one shipped with this command|cannot load .*/Pellmark\.(so|dll): .+: HRESULT=0x80004005)' \
  check "the authentication module missing" 'fresh' "" -- request --company %/c.kco
collect
# The prefix is left as the other suites expect it, with neither module registered: for the
# user by the command, for the machine (where the request registered them too) by regsvr32.
at=$work/setup
kestroveFolder=$bin
runWindows win unregister
if [ "$(cat "$at/win/status")" -ne 0 ] ||
  ! grep -q "unregistered Kestrove.dll, Pellmark.dll from .* from HKEY_CURRENT_USER.Software.Classes" "$at/win/err"; then
  fail "unregister: the modules are not unregistered for the user" "$at/win/err"
fi
timeout 60 wine reg query "HKCU\\Software\\Classes\\CLSID\\$adapterClsid\\InprocServer32" /ve >"$work/reg.out" 2>&1 </dev/null
if grep -q 'Kestrove\.dll' "$work/reg.out"; then fail "unregister: the per-user InprocServer32 is still there" "$work/reg.out"; fi
for module in Kestrove.dll Pellmark.dll; do
  (cd "$bin" && timeout 60 wine regsvr32 /s /u "$module") >/dev/null 2>&1 </dev/null
done

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
