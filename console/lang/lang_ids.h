#pragma once
// Resource ids of the console's language libraries (LangEng, LangPor, LangChn share them),
// one header per feature. Read by the resource compiler as well as the C++ code, so the
// headers hold plain defines only.
#include "console/lang/ids_accessories.h"
#include "console/lang/ids_bench.h"
#include "console/lang/ids_btscan.h"
#include "console/lang/ids_config.h"
#include "console/lang/ids_fieldtest.h"
#include "console/lang/ids_firmware.h"
#include "console/lang/ids_main.h"
#include "console/lang/ids_ops.h"
#include "console/lang/ids_positions.h"
#include "console/lang/ids_shared.h"
#include "console/lang/ids_start.h"
#include "console/lang/ids_waypoints.h"
