#pragma once
// Strings several features of the console show.
#define IDS_UNKNOWN_MODEL 870
#define IDS_REFUSED 110    // the unit refused the request
#define IDS_TIMED_OUT 111  // the unit did not answer
#define IDS_PASSWORD_LENGTH 582
#define IDS_PASSWORD_CHARS 583
#define IDS_BAD_VALUE 584
#define IDS_LINK_GONE 659  // the unit's link went away
#define IDS_LOG_SAVED 677
#define IDS_LOG_NOT_SAVED 679
#define IDS_EXPORT_FAILED 727
#define IDS_DONE 881       // the operation was carried out
// Configuration files (the editor and the self-test front end).
#define IDS_FILE_NOT_CONFIG 580
#define IDS_FILE_OTHER_MODEL 581
#define IDS_FILE_SAVED 677
#define IDS_FILE_NOT_SAVED 679
#define IDS_FILE_CANNOT_OPEN 795
// Bluetooth (the scan dialog and the self-test's Bluetooth step).
#define IDS_NO_BT_RADIO 799
