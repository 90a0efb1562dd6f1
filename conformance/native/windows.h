// The probes include <windows.h>; on our side that is the stand-in platform.
#pragma once

#include <win32/windows.h>
