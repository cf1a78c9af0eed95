// A script client of the registered Kestrove.dll: creates it by its program identifier, writes
// rType and reads it back through the dispatch interface, and writes a name that interface does
// not carry (cscript ends silently with 0 on an uncaught error, so every error is caught and
// reported by number).
function hex(n) { return (n >>> 0).toString(16); }
try {
  var adapter = new ActiveXObject("Kestrove.NA_Kestrove");
  WScript.Echo("rType=[" + adapter.rType + "]");
  adapter.rType = "Other,ReconFundingSyncItem";
  WScript.Echo("rType=[" + adapter.rType + "]");
  try {
    adapter.ContentType = "text/plain";
    WScript.Echo("ContentType written");
  } catch (e) {
    WScript.Echo("ContentType " + hex(e.number));
  }
  WScript.Quit(0);
} catch (e) {
  WScript.Echo("error " + hex(e.number) + " " + e.description);
  WScript.Quit(1);
}
