// The client framework: include this to write application classes.
#pragma once

#include "app.h"
#include "asyncsocket.h"
#include "controls.h"
#include "cp932.h"
#include "cstring.h"
#include "geometry.h"
#include "modal.h"
#include "object.h"
#include "resources.h"
#include "types.h"
#include "wnd.h"
