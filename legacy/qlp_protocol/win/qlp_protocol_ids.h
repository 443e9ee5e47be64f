#pragma once
// Resource ids of the legacy protocol library.
#define IDS_QLP_SOCKETS_FAILED 101
