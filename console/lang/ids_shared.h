#pragma once
// String ids of the console's language libraries used by several features. windres reads
// this header too: the numbers are macros, the C++ names come from them.
#define KN_STR_DISTANCE 619  // also a field header and a unit status
#define KN_STR_LINK_GONE 659
#define KN_STR_LOG_SAVED 677
#define KN_STR_LOG_NOT_SAVED 679
#define KN_STR_DATE_AND_TIME 725  // also a unit status
#define KN_STR_TIME_ONLY 726      // also a unit status
#define KN_STR_EXPORT_FAILED 727

#ifdef __cplusplus
namespace kn::ids {

enum SharedString : unsigned {
  kStrDistance = KN_STR_DISTANCE,
  kStrLinkGone = KN_STR_LINK_GONE,
  kStrLogSaved = KN_STR_LOG_SAVED,
  kStrLogNotSaved = KN_STR_LOG_NOT_SAVED,
  kStrDateAndTime = KN_STR_DATE_AND_TIME,
  kStrTimeOnly = KN_STR_TIME_ONLY,
  kStrExportFailed = KN_STR_EXPORT_FAILED,
};

}  // namespace kn::ids
#endif
