#pragma once
// Strings several features of the console show.
#define IDS_UNKNOWN_MODEL 870
