/*
 * Reports success without keeping any state, so call order and repeats do not matter.
 */
#include "oleinit.h"

BOOL AfxOleInit()
{
    return TRUE;
}

void AfxEnableControlContainer() {}

BOOL AfxSocketInit(WSADATA* /*lpwsaData*/)
{
    return TRUE;
}
