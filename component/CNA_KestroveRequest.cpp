#include "component/CNA_Kestrove.h"

// The request document is written by the funding request code; until it is in place, the
// filter runs (so ServiceID follows the list) and the call reports that nothing was built.
HRESULT CNA_Kestrove::BuildXML(SHORT /*indentLevel*/, BSTR* pXML) {
  ApplyRTypeFilter();
  (void)pXML;
  return E_NOTIMPL;
}
