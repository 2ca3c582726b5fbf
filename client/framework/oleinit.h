// Start-up calls for embedded objects and sockets. Neither needs any set-up on this platform;
// they succeed so that the program's start-up runs as written.
#pragma once

#include "types.h"

struct WSADATA;

BOOL AfxOleInit();
void AfxEnableControlContainer();
// Sockets need no start-up here; a data block, when asked for, is left untouched.
BOOL AfxSocketInit(WSADATA* lpwsaData = nullptr);
