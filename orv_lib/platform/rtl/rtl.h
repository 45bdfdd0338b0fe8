#pragma once
// The runtime layer in one include.
#include "orv_lib/platform/rtl/classes.h"
#include "orv_lib/platform/rtl/cp1251.h"
#include "orv_lib/platform/rtl/datetime.h"
#include "orv_lib/platform/rtl/sysutils.h"
