#!/usr/bin/env bash
# The Windows build's request against the Linux build's, byte for byte: company files made and
# filled by the Linux `kestrove` (the company file is the same SQLite file on both), the document
# of `kestrove request` beside the one kestrove_request.exe (the Windows host library,
# Pellmark.dll and Kestrove.dll) writes under Wine, and the log entries of both, which differ
# only in their line ends (CRLF from the Windows C runtime's text mode).
# Arguments: the native kestrove, the folder of the Windows programs and DLLs.
set -uo pipefail
kestrove=$1
bin=$2
work=$(mktemp -d)
trap 'rm -rf "$work" "$bin/NALog.log"' EXIT
export HOME=$work XDG_STATE_HOME=$work/state XDG_CONFIG_HOME=$work/config KESTROVE_REGISTRY=$work/registry.json
linuxLog=$XDG_STATE_HOME/kestrove/logs/NALog.log
windowsLog=$bin/NALog.log  # no host log folder is set there: the working folder's
passed=0
failed=0

fail() {
  failed=$((failed + 1))
  echo "FAILED: $1"
  shift
  for f in "$@"; do [ -f "$f" ] && sed 's/^/  | /' "$f"; done
}

# The entries of a log with their stamps (the ctime line) made alike and line ends dropped.
entries() { tr -d '\r' <"$1" | sed -E 's/^[A-Z][a-z]{2} [A-Z][a-z]{2} [0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4}$/STAMP/'; }

compare() {  # compare NAME COMPANY [RTYPE|- [INDENT]]
  local name=$1 company=$2 rtype=${3:--} indent=${4:-0}
  rm -f "$linuxLog" "$windowsLog" "$work/linux.xml" "$work/windows.xml"
  local linuxArgs=(request --company "$company" --indent "$indent")
  local windowsArgs=("Z:${company//\//\\}" "Z:${work//\//\\}\\windows.xml" "$rtype" "$indent")
  if [ "$rtype" != "-" ]; then linuxArgs+=(--rtype "$rtype"); fi
  # A case's own settings file ($settings), named to each in its own path form.
  local linuxEnv=() windowsEnv=()
  if [ -n "${settings:-}" ]; then
    linuxEnv=(KESTROVE_SETTINGS="$settings")
    windowsEnv=(KESTROVE_SETTINGS="Z:${settings//\//\\}")
  fi
  env "${linuxEnv[@]}" "$kestrove" "${linuxArgs[@]}" >"$work/linux.xml" 2>"$work/linux.err"
  local linuxStatus=$?
  (cd "$bin" && env "${windowsEnv[@]}" timeout 120 wine kestrove_request.exe "${windowsArgs[@]}") \
    >"$work/windows.out" 2>&1 </dev/null
  local windowsStatus=$?
  if [ "$linuxStatus" -ne 0 ] || [ "$windowsStatus" -ne 0 ]; then
    fail "$name: exit $linuxStatus on Linux, $windowsStatus under Wine" "$work/linux.err" "$work/windows.out"
    return
  fi
  if ! cmp -s "$work/linux.xml" "$work/windows.xml"; then
    fail "$name: the documents differ" "$work/linux.xml" "$work/windows.xml"
    return
  fi
  if [ -f "$linuxLog" ] || [ -f "$windowsLog" ]; then
    local lines crlf
    lines=$(wc -l <"$windowsLog")
    crlf=$(grep -c $'\r$' "$windowsLog")
    if [ "$lines" -ne "$crlf" ] || [ "$(entries "$linuxLog")" != "$(entries "$windowsLog")" ]; then
      fail "$name: the log entries differ" "$linuxLog" "$windowsLog"
      return
    fi
  fi
  passed=$((passed + 1))
}

acme=$work/acme.kco
"$kestrove" company create "$acme" --uid "{8D1C5E2A-7F3B-4A69-B0E4-5C2D9A1F7E36}" >/dev/null
"$kestrove" record set --company "$acme" Velmor:NetworkAdapter:RecvPaymentSyncRs 1 token tok-20261223-0042
"$kestrove" record set --company "$acme" Velmor:BVMS:Recon:Funding 1 Watermark 20261222 --type i4
compare "token and watermark" "$acme"
compare "another response type alone" "$acme" OtherSyncItem
compare "commas alone" "$acme" ",,,"
compare "an empty list" "$acme" ""
compare "the funding item among empty items, any case" "$acme" ",,reconFUNDINGsyncitem,"
compare "two items, the funding item second" "$acme" "OtherSyncItem,ReconFundingSyncItem"
compare "indented from level 2" "$acme" - 2
compare "a negative level" "$acme" - -1
settings=$work/plain.ini
printf '[ZRSSettings]\nNetworkAdapter.IndentXML = off\nNetworkAdapter.EnableLogContext = off\n' >"$settings"
compare "no indentation and no log context (settings file)" "$acme" - 2
settings=

numbers=$work/numbers.kco
"$kestrove" company create "$numbers" --uid "{22222222-3333-4444-5555-666666666666}" >/dev/null
"$kestrove" record set --company "$numbers" Velmor:NetworkAdapter:RecvPaymentSyncRs 1 token 1234 --type i4
"$kestrove" record set --company "$numbers" Velmor:BVMS:Recon:Funding 1 Watermark -2147483648 --type i4
compare "a number token and the most negative watermark" "$numbers"

marked=$work/marked.kco
"$kestrove" company create "$marked" --uid "{0F2B8C4D-1A3E-4B5F-9C6D-7E8F9A0B1C2D}" >/dev/null
"$kestrove" record set --company "$marked" Velmor:NetworkAdapter:RecvPaymentSyncRs 1 token $'a&b<c>"d\'\xc3\xa9'
"$kestrove" record set --company "$marked" Velmor:BVMS:Recon:Funding 1 Watermark 'x&y"z'
compare "a token with markup and a letter beyond ASCII" "$marked"

fresh=$work/fresh.kco
"$kestrove" company create "$fresh" --uid "{11111111-2222-3333-4444-555555555555}" >/dev/null
compare "a company without the records" "$fresh"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
