' The same client in VBScript: CreateObject by the program identifier, rType written and read
' through the dispatch interface, and a read of a name that interface does not carry, which
' VBScript refuses with its error 438 (the object does not support the member).
On Error Resume Next
Set adapter = CreateObject("Kestrove.NA_Kestrove")
If Err.Number <> 0 Then
  WScript.Echo "error " & Hex(Err.Number)
  WScript.Quit 1
End If
adapter.rType = "ReconFundingSyncItem"
WScript.Echo "rType=[" & adapter.rType & "]"
value = adapter.ContentType
WScript.Echo "ContentType " & Err.Number
WScript.Quit 0
