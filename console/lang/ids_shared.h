#pragma once
// Strings several features of the console show.
#define IDS_UNKNOWN_MODEL 870
#define IDS_DISTANCE 619       // also a position field header and a unit status
#define IDS_LINK_GONE 659
#define IDS_LOG_SAVED 677
#define IDS_LOG_NOT_SAVED 679
#define IDS_DATE_AND_TIME 725  // also a unit status
#define IDS_TIME_ONLY 726      // also a unit status
#define IDS_EXPORT_FAILED 727
