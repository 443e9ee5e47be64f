/*
 * Turns events of the protocol library into window notifications. OnLinkEvent takes the state lock
 * and calls RouteLinkEvent, which looks up the event's row in kRoutes, has CopyEvent move the
 * event's data into UnitState, and returns the posts to make. The posts go out after the lock is
 * released. Addresses sent with them point into UnitState, not into the library's buffer, so they
 * do not depend on that buffer after the callback. g_services supplies the posting and text
 * functions; until its post function is set, events change the state but reach no window.
 */
#include "legacy/console/routing.h"

#include <algorithm>
#include <cstring>

#include "common/bytes.h"
#include "legacy/console/display_text.h"
#include "legacy/console/unit_model.h"

namespace konsol {
namespace {

// kDialog means the first occupied dialog slot, or the main window when no slot is occupied.
enum To : uint8_t { kNone, kDialog, kMain };
// What the notification carries as lParam. kString sends the row's string id, not a text.
// kEventCode sends the event number itself, which lets events 57 and 58 share one notification and
// still be told apart.
enum Param : uint8_t { kZero, kU32, kU16, kString, kAddress, kEventCode };
// The order matters: RouteLinkEvent takes values above cStatus as copies that read data, apart
// from the exceptions it names. cNone and cStatus must stay first, and a new copy that reads no
// data must join those exceptions.
enum Copy : uint8_t {
  cNone,
  cStatus,
  cPeer,
  cIdentity,
  cPassword,
  cPin,
  cSmsPassword,
  cWaypoints,
  cAccessoryList,
  cAccessoryIds,
  cAccessoryConfig,
  cDefaults,
  cAccessoryResult,
  cParking,
  cEventMask,
  cScanIds,
  cIccid,
  cText,
  cGroupInfo,
  cExpanderMask,
  cDvr,
  cWaypointsEx,
  cPositionText,
};

struct Route {
  uint16_t id;
  To to;
  Param param;
  uint16_t value;  // string id
  Copy copy;
};

// Missing rows at the end would be zero and so ignored, while surplus rows do not compile. Row 0
// has no id either but is not ignored: its id is worked out from the status it carries.
constexpr size_t kEventCount = 76;
// Index = event code. Rows with no id are ignored.
constexpr Route kRoutes[kEventCount] = {
    /* 0 */ {0, kDialog, kZero, 0, cStatus},
    /* 1 */ {kNotifyUnitPacket, kMain, kZero, 0, cNone},
    /* 2 */ {kNotifyLinkPeer, kMain, kAddress, 0, cPeer},
    /* 3 */ {kNotifyIdentityRead, kDialog, kZero, 0, cIdentity},
    /* 4 */ {kNotifyDownloadStarted, kDialog, kU32, 0, cNone},
    /* 5 */ {kNotifyDownloadProgress, kDialog, kU32, 0, cNone},
    /* 6 */ {kNotifyDownloadDone, kDialog, kZero, 0, cNone},
    /* 7 */ {kNotifyPositionReport, kDialog, kZero, 0, cNone},
    /* 8 */ {kNotifyLogTotal, kDialog, kU16, 0, cNone},
    /* 9 */ {kNotifyLogPart, kDialog, kZero, 0, cNone},
    /* 10 */ {kNotifyMessage, kMain, kString, kStrGprsPaused, cNone},
    /* 11 */ {kNotifyMessage, kMain, kString, kStrGprsReady, cNone},
    /* 12 */ {kNotifyMessage, kMain, kString, kStrPoweredOff, cNone},
    /* 13 */ {kNotifyMessage, kMain, kString, kStrResetDone, cNone},
    /* 14 */ {kNotifyConfigWritten, kMain, kZero, 0, cNone},
    /* 15 */ {kNotifyMessage, kMain, kString, kStrPositionsCleared, cNone},
    /* 16 */ {kNotifyMessage, kMain, kString, kStrPanicOff, cNone},
    /* 17 */ {kNotifyMessage, kMain, kString, kStrPasswordSet, cPassword},
    /* 18 */ {kNotifyMessage, kMain, kString, kStrPinSet, cPin},
    /* 19 */ {kNotifyMessage, kMain, kString, kStrSmsPasswordSet, cSmsPassword},
    /* 20 */ {kNotifyWaypointsRead, kDialog, kZero, 0, cWaypoints},
    /* 21 */ {kNotifyWaypointAdded, kDialog, kZero, 0, cNone},
    /* 22 */ {kNotifyWaypointChanged, kDialog, kZero, 0, cNone},
    /* 23 */ {kNotifyWaypointDeleted, kDialog, kZero, 0, cNone},
    /* 24 */ {kNotifyWaypointsCleared, kDialog, kZero, 0, cNone},
    /* 25 */ {kNotifyWaypointPrioritySet, kDialog, kZero, 0, cNone},
    /* 26 */ {kNotifyWaypointGroupSet, kDialog, kZero, 0, cNone},
    /* 27 */ {kNotifyAccessoryList, kDialog, kZero, 0, cAccessoryList},
    /* 28 */ {0, kNone, kZero, 0, cNone},
    /* 29 */ {kNotifyAccessoryIdsWritten, kDialog, kZero, 0, cNone},
    /* 30 */ {kNotifyAccessoryIdsRead, kDialog, kZero, 0, cAccessoryIds},
    /* 31 */ {kNotifyMessage, kMain, kString, kStrInfoTargetSet, cNone},
    /* 32 */ {0, kNone, kZero, 0, cNone},
    /* 33 */ {kNotifyAccessoryConfigRead, kDialog, kZero, 0, cAccessoryConfig},
    /* 34 */ {kNotifyDefaultsApplied, kMain, kZero, 0, cDefaults},
    /* 35 */ {kNotifyOutputSet, kDialog, kZero, 0, cNone},
    /* 36 */ {kNotifyAccessoryConfigResult, kDialog, kAddress, 0, cAccessoryResult},
    /* 37 */ {kNotifyMessage, kMain, kString, kStrDisarmedSet, cNone},
    /* 38 */ {kNotifyMessage, kMain, kString, kStrParkingOff, cParking},
    /* 39 */ {kNotifyMessage, kMain, kString, kStrBuzzerSet, cNone},
    /* 40 */ {kNotifyDownloadCancelled, kDialog, kZero, 0, cNone},
    /* 41 */ {kNotifyMessage, kMain, kString, kStrEventsSet, cEventMask},
    /* 42 */ {kNotifyMessage, kMain, kString, kStrUsbOk, cNone},
    /* 43 */ {kNotifyIdentityRead, kDialog, kZero, 0, cIdentity},
    /* 44 */ {kNotifyScanIds, kDialog, kZero, 0, cScanIds},
    /* 45 */ {kNotifyCoordinatorConnected, kDialog, kZero, 0, cNone},
    /* 46 */ {kNotifyMessage, kMain, kString, kStrAlertSet, cNone},
    /* 47 */ {kNotifyIccidRead, kMain, kAddress, 0, cIccid},
    /* 48 */ {kNotifyTextSent, kDialog, kZero, 0, cNone},
    /* 49 */ {kNotifyTextSent, kDialog, kZero, 0, cNone},
    /* 50 */ {kNotifyTextRefused, kDialog, kZero, 0, cNone},
    /* 51 */ {kNotifyTextWritten, kDialog, kZero, 0, cNone},
    /* 52 */ {kNotifyTextRead, kDialog, kZero, 0, cText},
    /* 53 */ {kNotifyCoordinatorData, kDialog, kZero, 0, cNone},
    /* 54 */ {0, kNone, kZero, 0, cNone},
    /* 55 */ {kNotifyGroupInfo, kDialog, kZero, 0, cGroupInfo},
    /* 56 */ {kNotifyGroupDeleted, kDialog, kZero, 0, cNone},
    /* 57 */ {kNotifyPasswordAnswer, kDialog, kEventCode, 0, cNone},
    /* 58 */ {kNotifyPasswordAnswer, kDialog, kEventCode, 0, cNone},
    /* 59 */ {kNotifyExioOutputRefused, kDialog, kZero, 0, cNone},
    /* 60 */ {kNotifyExioMaskStored, kDialog, kZero, 0, cNone},
    /* 61 */ {kNotifyExioMaskRead, kDialog, kZero, 0, cExpanderMask},
    /* 62 */ {kNotifyExioMaskRefused, kDialog, kZero, 0, cNone},
    /* 63 */ {kNotifyDvrOk, kDialog, kZero, 0, cNone},
    /* 64 */ {kNotifyDvrFailed, kDialog, kZero, 0, cNone},
    /* 65 */ {kNotifyDvrData, kDialog, kAddress, 0, cDvr},
    /* 66 */ {kNotifyHeartbeat, kMain, kZero, 0, cNone},
    /* 67 */ {kNotifyWaypointsRead, kDialog, kZero, 0, cWaypointsEx},
    /* 68 */ {kNotifyWaypointChanged, kDialog, kZero, 0, cNone},
    /* 69 */ {kNotifyMessage, kMain, kString, kStrIgnitionCalibration, cNone},
    /* 70 */ {kNotifyMessage, kMain, kString, kStrPanicOn, cNone},
    /* 71 */ {kNotifyPositionReport, kDialog, kZero, 0, cPositionText},
    /* 72 */ {kNotifyRawSent, kDialog, kZero, 0, cNone},
    /* 73 */ {kNotifyRawRefused, kDialog, kZero, 0, cNone},
    /* 74 */ {kNotifyMessage, kMain, kString, kStrSealOn, cNone},
    /* 75 */ {kNotifyMessage, kMain, kString, kStrSealOff, cNone},
};

// Image offsets of the fields some answers confirm.
constexpr size_t kPasswordFlag = 4, kModulePassword = 5, kPinText = 0x17, kPukText = 0x29, kSmsPassword = 0x3B;
// 0x29 - 0x17 is 41 - 23 = 18 bytes, or nine characters of two bytes.
constexpr size_t kPinFieldBytes = kPukText - kPinText;  // each of PIN, PUK, module password: 18 bytes
constexpr size_t kSmsPasswordBytes = 18;
constexpr size_t kEventMask = 0x397, kEventMaskBytes = 16, kReferenceText = 0x3C7, kReferenceTextBytes = 66;
static_assert(sizeof(UnitState::eventMaskSent) == kEventMaskBytes);
// The module password starts at 5 and takes 18 bytes, which ends at 23 = 0x17, where the PIN
// begins. The SMS password runs from 59 up to 77.
static_assert(kModulePassword + kPinFieldBytes == kPinText && kSmsPassword + kSmsPasswordBytes == 77);

RoutingServices g_services;

std::u16string Latin1(const char* text, size_t n) {
  std::u16string out(n, u'\0');
  // Each byte becomes the character of the same number. The step through uint8_t matters where
  // char is signed: 0xE9 would otherwise widen to 0xFFE9.
  for (size_t i = 0; i < n; ++i) out[i] = char16_t(uint8_t(text[i]));
  return out;
}

void CopyImageField(UnitState& s, size_t offset, size_t bytes) {
  // These acknowledgements bring no values, so the unit's image takes what the working image
  // holds. Whoever sends the command must have stored the new value there first.
  std::memcpy(s.unitConfigImage.bytes + offset, s.workingConfigImage.bytes + offset, bytes);
}

// Status events: which notification, or none.
uint32_t StatusNotify(const UnitState& s, WindowHandle dialog, int32_t status) {
  switch (status) {
    case -987:
      return kNotifyUnknownReply;
    case qlp::LST_SEND_FAILED:
    case qlp::LST_NAK_CRC:
    case qlp::LST_NAK_REFUSED:
      // The download dialog handles its own failed frames.
      if (dialog && dialog == s.dialogSlots[kSlotDownload]) return 0;
      return kNotifySendFailed;
    // Unlike the three results above, this one is reported even while the download dialog is the
    // target.
    case qlp::LST_NAK_STATE:
      return kNotifySendFailed;
    case qlp::LST_TIMEOUT:
      return kNotifyTimeout;
    default:
      // An id of 0 makes RouteLinkEvent stop without a post.
      return 0;
  }
}

// Does the copy; false when the event must not be notified.
bool CopyEvent(UnitState& s, Copy copy, const uint8_t* d, uint32_t* id) {
  // d may be null for the copies that take nothing from it; RouteLinkEvent has checked it for the
  // others.
  switch (copy) {
    case cNone:
    case cStatus:
      return true;
    case cPeer:
      std::memcpy(&s.linkPeerCopy, d, sizeof s.linkPeerCopy);
      return true;
    case cIdentity:
      // The block is a configuration image with the unit information directly behind it.
      std::memcpy(s.unitConfigImage.bytes, d, qlp::kConfigImageSize);
      std::memcpy(s.unitInfoCopy, d + qlp::kConfigImageSize, kUnitInfoCopySize);
      LookupUnitModel(s);
      // The identity bytes of the image: only the model byte is known here.
      s.unitConfigImage.bytes[0] = 0;
      // The model is stored counting from 1, so index 0 becomes 1. This overwrites the byte just
      // copied from the block, so it has to follow the copy.
      s.unitConfigImage.bytes[1] = uint8_t(s.modelIndex + 1);
      s.unitConfigImage.bytes[2] = 0;
      s.unitConfigImage.bytes[3] = 0;
      return true;
    case cPassword:
      CopyImageField(s, kPasswordFlag, 1);
      CopyImageField(s, kModulePassword, kPinFieldBytes);
      return true;
    case cPin:
      CopyImageField(s, kPinText, kPinFieldBytes);
      CopyImageField(s, kPukText, kPinFieldBytes);
      return true;
    case cSmsPassword:
      CopyImageField(s, kSmsPassword, kSmsPasswordBytes);
      return true;
    case cWaypoints: {
      // The count is held to the table's size before it is stored, so the stored count and the
      // entries copied agree.
      const size_t count = std::min<size_t>(kn::Get16(d), kMaxWaypointEntries);
      s.waypoints.count = uint16_t(count);
      s.waypoints.second = kn::Get16(d + 2);
      std::memcpy(s.waypoints.entries, d + 4, count * sizeof(qlp::WaypointEntry));
      return true;
    }
    case cAccessoryList:
      // Nothing is copied. A list with a count of 0 is not notified at all.
      return kn::Get16(d) != 0;
    case cAccessoryIds: {
      const uint16_t total = kn::Get16(d);
      // The total stands at offset 0, the number of ids in this block at 2, and the ids follow
      // from 4, four bytes each. Only as many as the reply table holds are taken.
      const size_t count = std::min<size_t>(kn::Get16(d + 2), kMaxReplyIds);
      // The unit's total only drives the read: the list's own total is what it holds.
      s.accessoryIdReply.total = total;
      s.accessoryIdReply.count = uint16_t(count);
      for (size_t i = 0; i < count; ++i) s.accessoryIdReply.ids[i] = kn::Get32(d + 4 + 4 * i);
      return true;
    }
    case cAccessoryConfig:
      // The first byte is the length of what follows, so a block brings 255 bytes at most.
      s.accessoryConfigBlock.length = d[0];
      std::memcpy(s.accessoryConfigBlock.bytes, d + 1, d[0]);
      return true;
    case cDefaults:
      UnpackUnitParameters(s, *reinterpret_cast<const qlp::UnitReadout*>(d));
      return true;
    case cAccessoryResult:
      // Kept in the state because the notification carries the address of this field.
      s.accessoryConfigResult = d[0];
      return true;
    // Nothing is copied. The value marks the row so that RouteLinkEvent chooses the message by the
    // parking state requested.
    case cParking:
      return true;
    case cEventMask:
      // A mask marked as pending was sent from eventMaskSent, so that one is confirmed rather than
      // the working image's. Clearing the mark makes the next confirmation use the working image
      // again.
      if (s.eventMaskPending) {
        std::memcpy(s.unitConfigImage.bytes + kEventMask, s.eventMaskSent, kEventMaskBytes);
        s.eventMaskPending = 0;
      } else {
        CopyImageField(s, kEventMask, kEventMaskBytes);
      }
      std::memset(s.unitConfigImage.bytes + kReferenceText, 0, kReferenceTextBytes);
      // The unit's image is updated either way; this decides only whether a message is shown.
      return s.eventMaskAsked == 1;
    case cScanIds: {
      // Ids are added behind those already found. Holding the old count to the limit first keeps
      // the subtraction below from wrapping. With room for two more and five reported, two are
      // stored and the rest dropped.
      const uint32_t have = std::min<uint32_t>(s.scannedUnitIds.count, kMaxScannedIds);
      const uint32_t add = std::min<uint32_t>(kn::Get32(d), uint32_t(kMaxScannedIds - have));
      for (uint32_t i = 0; i < add; ++i) s.scannedUnitIds.ids[have + i] = kn::Get32(d + 4 + 4 * i);
      s.scannedUnitIds.count = have + add;
      return true;
    }
    case cIccid: {
      const char* text = reinterpret_cast<const char*>(d);
      // Looking one character past the limit tells a text that just fits from one that is too
      // long. The long one is refused whole, before the stored text changes.
      const size_t n = strnlen(text, kIccidChars + 1);
      if (n > kIccidChars) return false;
      const std::u16string wide = g_services.ansiToWide ? g_services.ansiToWide(text, n) : Latin1(text, n);
      // Zeroing first keeps the tail of a longer earlier text from showing behind a shorter one.
      std::memset(s.iccidText, 0, sizeof s.iccidText);
      std::copy_n(wide.data(), std::min(wide.size(), kIccidChars), s.iccidText);
      return true;
    }
    case cText: {
      const uint32_t n = std::min<uint32_t>(kn::Get32(d), 255);
      std::memset(s.displayText, 0, sizeof s.displayText);
      DecodeDisplayText(s, n, d + 4);
      // The index byte comes right after the text: with a length of 10 it is d[14].
      s.accessoryTextIndex = d[4 + n];
      return true;
    }
    case cGroupInfo: {
      std::memcpy(s.groupInfo, d, 4);
      const uint8_t n = d[0], m = d[1], third = d[2], f = d[3];
      // All four bytes must be nonzero and the fourth no smaller than the second: 1, 2, 1, 2
      // passes and 1, 2, 1, 1 does not. A failed test still notifies the dialog, under another id,
      // and leaves the display text as it was.
      if (!(n && m && third && f && f >= m)) {
        *id = kNotifyGroupInfoUnusable;
        return true;
      }
      std::memset(s.displayText, 0, sizeof s.displayText);
      // A length byte of 0 means the group has no name of its own, so one is made from the number
      // of the group being read.
      if (d[4]) {
        DecodeDisplayText(s, d[4], d + 5);
      } else {
        const std::u16string name = FormatGroupName(s.textReadGroup);
        std::copy_n(name.data(), std::min(name.size(), kDisplayTextChars), s.displayText);
      }
      return true;
    }
    case cExpanderMask:
      // An index outside the table stores nothing, yet the dialog is still notified.
      if (d[0] < kExpanderCount) s.expanderMasks[d[0]] = d[1];
      return true;
    case cDvr: {
      // The length is counted from the start of the block, its own four bytes included. At least
      // those four are copied, even when the length says less.
      const size_t n = std::min<size_t>(kn::Get32(d), kDvrDataSize);
      std::memset(s.dvrData, 0, sizeof s.dvrData);
      std::memcpy(s.dvrData, d, std::max<size_t>(n, 4));
      // The length word tells the bytes kept.
      if (n >= 4) kn::Put32(s.dvrData, uint32_t(n));
      return true;
    }
    case cWaypointsEx: {
      // Blocks outside a read would change a list the user owns.
      if (s.waypointExState != 2) return true;
      // The block starts with four 16-bit values: the point count at 0, the group at 2, the first
      // record's position at 4 and the number of records at 6. The records follow from 8.
      const uint32_t start = kn::Get16(d + 4);
      WaypointExTable& t = s.waypointsEx;
      t.pointCount = kn::Get16(d);
      t.searchGroup = kn::Get16(d + 2);
      // A start beyond the table gives 0 records. Testing it first also keeps the subtraction from
      // wrapping.
      const uint32_t count =
          start < kMaxWaypointEntries ? std::min<uint32_t>(kn::Get16(d + 6), uint32_t(kMaxWaypointEntries - start)) : 0;
      // Loaded: what was stored, never past the table.
      t.loaded = std::min<uint32_t>(start + kn::Get16(d + 6), kMaxWaypointEntries);
      // With a start outside the table the count is 0 and nothing is copied; index 0 merely keeps
      // the destination address inside the array.
      std::memcpy(t.records[start < kMaxWaypointEntries ? start : 0], d + 8, size_t(count) * kn::kWaypointRecordSize);
      return true;
    }
    case cPositionText:
      std::memcpy(&s.positionTextCopy, d, sizeof s.positionTextCopy);
      return true;
  }
  return true;
}

void Add(RoutedEvent& r, WindowHandle w, uint32_t id, intptr_t lParam) {
  // A missing window or id drops the post here, so callers need not test for either.
  if (!w || !id) return;
  r.posts[r.count++] = {w, id, lParam};
}

}  // namespace

std::u16string FormatGroupName(int32_t group) {
  std::u16string format = g_services.loadString ? g_services.loadString(kStrGroupName) : std::u16string();
  // Stands in when no loader is set or the string comes back empty.
  if (format.empty()) format = u"Grupo %d";
  const std::string digits = std::to_string(group);
  const size_t at = format.find(u"%d");
  if (at == std::u16string::npos) return format;
  // The number replaces the first %d by hand: group 3 gives "Grupo 3" with the built-in text. Any
  // other percent sign in the string stays as it is.
  return format.substr(0, at) + std::u16string(digits.begin(), digits.end()) + format.substr(at + 2);
}

RoutedEvent RouteLinkEvent(UnitState& s, int32_t event, const void* data) {
  RoutedEvent r;
  // The negative test comes first because the cast would turn -1 into a huge index.
  if (event < 0 || size_t(event) >= kEventCount) return r;
  const Route& route = kRoutes[event];
  const auto* d = static_cast<const uint8_t*>(data);
  // The first occupied slot wins, so the order of the slots sets which open dialog hears the
  // event. The main window is the fallback.
  WindowHandle dialog = s.mainWindow;
  for (WindowHandle w : s.dialogSlots)
    if (w) {
      dialog = w;
      break;
    }
  uint32_t id = route.id;
  if (route.copy == cStatus) {
    if (!d) return r;
    // The target dialog must be known by now, since the answer depends on whether it is the
    // download dialog.
    id = StatusNotify(s, dialog, kn::GetI32(d));
  }
  // Leaving before the copy means that an event without a notification does not change the state.
  if (!id) return r;
  // The library reports acknowledgements without data; their copies read none.
  const bool readsData = route.copy > cStatus && route.copy != cParking && route.copy != cEventMask &&
                         route.copy != cPassword && route.copy != cPin && route.copy != cSmsPassword;
  if (readsData && !d) return r;
  // The id is passed by address because the group information copy may replace it.
  if (!CopyEvent(s, route.copy, d, &id)) return r;
  WindowHandle to = route.to == kMain ? s.mainWindow : dialog;
  intptr_t lParam = 0;
  switch (route.param) {
    case kZero:
      break;
    case kU32:
      // A missing number is sent as 0; the notification still goes out.
      lParam = d ? intptr_t(kn::Get32(d)) : 0;
      break;
    case kU16:
      lParam = d ? intptr_t(kn::Get16(d)) : 0;
      break;
    case kString:
      // For parking the row's own string is not used: both outcomes arrive as event 38, and the
      // requested state tells them apart.
      lParam = route.copy == cParking ? uint32_t(s.parkingRequested == 1 ? kStrParkingOn : kStrParkingOff)
                                      : uint32_t(route.value);
      break;
    case kEventCode:
      lParam = event;
      break;
    case kAddress:
      switch (route.copy) {
        case cPeer:
          lParam = reinterpret_cast<intptr_t>(&s.linkPeerCopy);
          break;
        case cAccessoryResult:
          lParam = reinterpret_cast<intptr_t>(&s.accessoryConfigResult);
          break;
        case cIccid:
          lParam = reinterpret_cast<intptr_t>(s.iccidText);
          break;
        // The only row left that sends an address is the DVR data.
        default:
          lParam = reinterpret_cast<intptr_t>(s.dvrData);
          break;
      }
      break;
  }
  Add(r, to, id, lParam);
  // This event makes two posts to the same window, the one from its table row first.
  if (event == qlp::LEVT_POSITION_TEXT) Add(r, to, kNotifyPositionText, 0);
  return r;
}

void SetRoutingServices(const RoutingServices& services) { g_services = services; }

void QLP_CDECL OnLinkEvent(int32_t event, const void* data) {
  // Declared outside the guard's block so that the posts outlive the lock and go out without it.
  RoutedEvent r;
  {
    UnitStateGuard s;
    r = RouteLinkEvent(*s, event, data);
  }
  if (!g_services.post) return;
  for (int i = 0; i < r.count; ++i)
    g_services.post(r.posts[i].window, kNotifyWindowMessage, r.posts[i].id, r.posts[i].lParam);
}

}  // namespace konsol
