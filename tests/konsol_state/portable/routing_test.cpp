// Event routing: every event and status to its notification, window and lParam, and the
// copies into the unit state with their caps.
#include "legacy/console/routing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "common/bytes.h"
#include "legacy/console/unit_model.h"

namespace konsol {
namespace {

// Made-up handles: routing just compares and returns them. Each slot gets a different value, so a
// test can tell which window was chosen.
WindowHandle Main() { return reinterpret_cast<WindowHandle>(uintptr_t(0x1000)); }
WindowHandle Slot(int i) { return reinterpret_cast<WindowHandle>(uintptr_t(0x2000 + i)); }

// Works on a state of its own, passed to RouteLinkEvent directly, so these tests need neither the
// global state nor its lock. The main window is set and the dialogs start closed.
struct RoutingTest : ::testing::Test {
  std::unique_ptr<UnitState> s = std::make_unique<UnitState>();
  void SetUp() override {
    ResetUnitState(*s);
    s->mainWindow = Main();
  }
  RoutedEvent Route(int event, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> buffer(data);
    // Events that copy a block of fixed size may read more than a test supplies, so short data is
    // padded with zeros to 8192 bytes. The buffer is gone when Route returns; an address in the
    // result has to point into the state.
    buffer.resize(std::max<size_t>(buffer.size(), 8192));
    return RouteLinkEvent(*s, event, buffer.data());
  }
  RoutedEvent Route(int event) { return Route(event, {}); }
};

std::vector<uint8_t> U32(uint32_t v) {
  std::vector<uint8_t> b(4);
  kn::Put32(b.data(), v);
  return b;
}

// Every event as it routes with a dialog open and with none: id, main or dialog, lParam.
TEST_F(RoutingTest, EveryEventReachesItsWindowWithItsLParam) {
  // D goes to the open dialog, or to the main window when none is open; M goes to the main window
  // in both cases.
  enum { D, M };
  struct Row {
    int event;
    uint32_t id;
    int to;
    intptr_t lParam;
    std::vector<uint8_t> data;
  };
  std::vector<uint8_t> one = {1, 0};
  // Most lParams are fixed numbers, but some come from the event. Events 4 and 5 pass their 32-bit
  // value, event 8 passes just the first 16 bits, so the 0x55 bytes must not show up, and 57 and
  // 58 share one id and pass their own code. Event 27 needs a nonzero count to be routed.
  const Row rows[] = {
      {1, 1135, M, 0, {}},         {4, 1127, D, 0x12345678, U32(0x12345678)},
      {5, 1128, D, 777, U32(777)}, {6, 1129, D, 0, {}},
      {7, 1132, D, 0, {}},         {8, 1133, D, 0xBEEF, {0xEF, 0xBE, 0x55, 0x55}},
      {9, 1134, D, 0, {}},         {10, 1136, M, 243, {}},
      {11, 1136, M, 252, {}},      {12, 1136, M, 247, {}},
      {13, 1136, M, 246, {}},      {14, 1137, M, 0, {}},
      {15, 1136, M, 248, {}},      {16, 1136, M, 249, {}},
      {17, 1136, M, 122, {}},      {18, 1136, M, 125, {}},
      {19, 1136, M, 250, {}},      {20, 1138, D, 0, {}},
      {21, 1139, D, 0, {}},        {22, 1140, D, 0, {}},
      {23, 1141, D, 0, {}},        {24, 1142, D, 0, {}},
      {25, 1143, D, 0, {}},        {26, 1144, D, 0, {}},
      {27, 1145, D, 0, one},       {29, 1155, D, 0, {}},
      {30, 1146, D, 0, {}},        {31, 1136, M, 358, {}},
      {33, 1149, D, 0, {}},        {34, 1147, M, 0, {}},
      {35, 1167, D, 0, {}},        {37, 1136, M, 399, {}},
      {38, 1136, M, 402, {}},      {39, 1136, M, 410, {}},
      {40, 1151, D, 0, {}},        {42, 1136, M, 445, {}},
      {43, 1125, D, 0, {}},        {3, 1125, D, 0, {}},
      {44, 1153, D, 0, {}},        {45, 1154, D, 0, {}},
      {46, 1136, M, 833, {}},      {48, 1158, D, 0, {}},
      {49, 1158, D, 0, {}},        {50, 1161, D, 0, {}},
      {51, 1160, D, 0, {}},        {52, 1159, D, 0, {}},
      {53, 1162, D, 0, {}},        {55, 1166, D, 0, {}},
      {56, 1164, D, 0, {}},        {57, 1165, D, 57, {}},
      {58, 1165, D, 58, {}},       {59, 1168, D, 0, {}},
      {60, 1169, D, 0, {}},        {61, 1170, D, 0, {}},
      {62, 1171, D, 0, {}},        {63, 1172, D, 0, {}},
      {64, 1173, D, 0, {}},        {66, 1175, M, 0, {}},
      {67, 1138, D, 0, {}},        {68, 1140, D, 0, {}},
      {69, 1136, M, 1128, {}},     {70, 1136, M, 1129, {}},
      {72, 1177, D, 0, {}},        {73, 1178, D, 0, {}},
      {74, 1136, M, 1235, {}},     {75, 1136, M, 1236, {}},
  };
  for (bool dialogOpen : {false, true}) {
    s->dialogSlots[kSlotWayPoint] = dialogOpen ? Slot(kSlotWayPoint) : nullptr;
    for (const Row& r : rows) {
      SCOPED_TRACE(::testing::Message() << "event " << r.event << " dialog " << dialogOpen);
      RoutedEvent out = Route(r.event, r.data);
      ASSERT_EQ(out.count, 1);
      EXPECT_EQ(out.posts[0].id, r.id);
      // The main window is expected for M rows and, as the fallback, for D rows in the pass
      // without a dialog.
      EXPECT_EQ(out.posts[0].window, r.to == M || !dialogOpen ? Main() : Slot(kSlotWayPoint));
      EXPECT_EQ(out.posts[0].lParam, r.lParam);
    }
  }
  // Events without a row, and codes out of range.
  for (int event : {28, 32, 54, 76, 200, -1}) EXPECT_EQ(Route(event).count, 0) << event;
}

// The notification is posted and handled later, when the event's data may be gone. The lParam
// therefore has to be the address of a copy in the unit state, and the contents are checked there.
TEST_F(RoutingTest, AddressesAreTheConsolesOwnCopies) {
  std::vector<uint8_t> peer(140, 0x5A);
  RoutedEvent out = Route(2, peer);
  EXPECT_EQ(out.posts[0].lParam, reinterpret_cast<intptr_t>(&s->linkPeerCopy));
  EXPECT_EQ(std::memcmp(&s->linkPeerCopy, peer.data(), 140), 0);
  out = Route(36, {9});
  EXPECT_EQ(out.posts[0].lParam, reinterpret_cast<intptr_t>(&s->accessoryConfigResult));
  EXPECT_EQ(s->accessoryConfigResult, 9);
  out = Route(47, {'8', '9', '5', '5', 0});
  EXPECT_EQ(out.posts[0].lParam, reinterpret_cast<intptr_t>(s->iccidText));
  // The text arrives as single bytes and is stored as 16-bit characters.
  EXPECT_EQ(std::u16string(s->iccidText), u"8955");
  out = Route(65, U32(8));
  EXPECT_EQ(out.posts[0].lParam, reinterpret_cast<intptr_t>(s->dvrData));
}

// The first open slot in table order takes the dialog events.
TEST_F(RoutingTest, FirstOpenSlotInTableOrderIsTheTarget) {
  // The slots are opened from the back of the table to the front, so each newly opened one takes
  // over from the one before.
  s->dialogSlots[kSlotDvrCtrl] = Slot(kSlotDvrCtrl);
  EXPECT_EQ(Route(9).posts[0].window, Slot(kSlotDvrCtrl));
  s->dialogSlots[kSlotZigDevIdEditor] = Slot(kSlotZigDevIdEditor);
  EXPECT_EQ(Route(9).posts[0].window, Slot(kSlotZigDevIdEditor));
  s->dialogSlots[kSlotAccTransSend] = Slot(kSlotAccTransSend);
  EXPECT_EQ(Route(9).posts[0].window, Slot(kSlotAccTransSend));
  // Nothing goes to a missing window.
  std::memset(s->dialogSlots, 0, sizeof s->dialogSlots);
  s->mainWindow = nullptr;
  EXPECT_EQ(Route(9).count, 0);
  EXPECT_EQ(Route(10).count, 0);
}

TEST_F(RoutingTest, StatusesByCodeAndTheDownloadDialogsOwn) {
  // An id of 0 means the status is not passed on at all.
  struct Row {
    int32_t status;
    int slot;  // open slot, -1 none
    uint32_t id;
  };
  // While the download dialog is open, -985, -983 and -982 are held back, but -981 and -984 still
  // reach it. Another open dialog, such as the position one, does not hold -985 back.
  const Row rows[] = {
      {-987, -1, 1126},
      {-985, -1, 1130},
      {-983, -1, 1130},
      {-982, -1, 1130},
      {-981, -1, 1130},
      {-984, -1, 1148},
      {-985, kSlotDownload, 0},
      {-983, kSlotDownload, 0},
      {-982, kSlotDownload, 0},
      {-981, kSlotDownload, 1130},
      {-984, kSlotDownload, 1148},
      {-985, kSlotPositionInfo, 1130},
      {-990, -1, 0},
      {-988, -1, 0},
      {-978, -1, 0},
      {0, -1, 0},
  };
  for (const Row& r : rows) {
    std::memset(s->dialogSlots, 0, sizeof s->dialogSlots);
    if (r.slot >= 0) s->dialogSlots[r.slot] = Slot(r.slot);
    std::vector<uint8_t> d(4);
    kn::Put32(d.data(), uint32_t(r.status));
    RoutedEvent out = Route(0, d);
    SCOPED_TRACE(r.status);
    if (!r.id) {
      EXPECT_EQ(out.count, 0);
      continue;
    }
    ASSERT_EQ(out.count, 1);
    EXPECT_EQ(out.posts[0].id, r.id);
    EXPECT_EQ(out.posts[0].window, r.slot >= 0 ? Slot(r.slot) : Main());
    EXPECT_EQ(out.posts[0].lParam, 0);
  }
  // A status without data carries no code and is dropped.
  EXPECT_EQ(RouteLinkEvent(*s, 0, nullptr).count, 0);
}

// Builds a whole readout whose bytes follow a pattern that repeats after 256, so a block copied
// from a shifted offset shows up. The 64 bytes of the product name are cleared first, which leaves
// the name terminated if it is shorter than 32 characters.
std::vector<uint8_t> Readout(const char16_t* product) {
  std::vector<uint8_t> r(qlp::kUnitReadoutSize);
  for (size_t i = 0; i < r.size(); ++i) r[i] = uint8_t(i * 7 + 1);
  std::memset(r.data() + 2752, 0, 64);
  for (size_t i = 0; product[i]; ++i) kn::Store<char16_t>(r.data(), 2752 + 2 * i, product[i]);
  return r;
}

TEST_F(RoutingTest, IdentityFillsBothCopiesAndTheModel) {
  struct Row {
    const char16_t* product;
    uint8_t model;
    const char16_t* stored;
  };
  // The name has to match completely and in the same case: "vek500" and "VEK50" both end as 21.
  // The ending "_D" of R700_Modem_D is dropped from the stored name, and the model stays 17.
  const Row rows[] = {
      {u"VEK500", 0, u"VEK500"},          {u"VEK550_SC+", 8, u"VEK550_SC+"},  {u"R700_Modem_D", 17, u"R700_Modem"},
      {u"R700_Modem", 17, u"R700_Modem"}, {u"VEK540 A/B", 12, u"VEK540 A/B"}, {u"vek500", 21, u"vek500"},
      {u"VEK501N", 20, u"VEK501N"},       {u"VEK50", 21, u"VEK50"},           {u"", 21, u""}};
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.product, r.product + std::char_traits<char16_t>::length(r.product)));
    for (int event : {3, 43}) {
      const std::vector<uint8_t> readout = Readout(r.product);
      ASSERT_EQ(Route(event, readout).posts[0].id, 1125u);
      EXPECT_EQ(s->modelIndex, r.model);
      EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(s->unitInfoCopy + kInfoProductName)), r.stored);
      // Bytes 0-3 of the image: 0, model + 1, 0, 0; the rest as read.
      EXPECT_EQ(s->unitConfigImage.bytes[0], 0);
      EXPECT_EQ(s->unitConfigImage.bytes[1], r.model + 1);
      EXPECT_EQ(s->unitConfigImage.bytes[2], 0);
      EXPECT_EQ(s->unitConfigImage.bytes[3], 0);
      // The readout holds the configuration image up to 2336, and its first 4 bytes are replaced,
      // leaving 2332 to compare. The unit information starts at 2336, and 416 bytes lie between it
      // and the product name at 2752.
      EXPECT_EQ(std::memcmp(s->unitConfigImage.bytes + 4, readout.data() + 4, 2332), 0);
      EXPECT_EQ(std::memcmp(s->unitInfoCopy, readout.data() + 2336, 416), 0);
      EXPECT_EQ(s->unitInfoCopy[kInfoSimFlag], readout[2984]);
    }
  }
}

// A product name filling its field without a terminator is compared within the field.
TEST_F(RoutingTest, ProductNameIsReadWithinItsField) {
  std::vector<uint8_t> r = Readout(u"");
  // 32 characters fill the field, and the pattern bytes behind it are not zero, so a search for
  // the terminator would run on into them.
  for (size_t i = 0; i < 32; ++i) kn::Store<char16_t>(r.data(), 2752 + 2 * i, u'V');
  Route(3, r);
  EXPECT_EQ(s->modelIndex, kUnknownModel);
}

TEST_F(RoutingTest, ConfirmedFieldsComeFromTheWorkingImage) {
  // Setting the lowest bit keeps each byte from being zero, so whatever gets copied into the
  // cleared unit image can be counted.
  for (size_t i = 0; i < qlp::kConfigImageSize; ++i) s->workingConfigImage.bytes[i] = uint8_t(i | 1);
  struct Row {
    int event;
    std::vector<std::pair<size_t, size_t>> ranges;
  };
  // Offsets and lengths in the configuration image. Event 17 confirms 1 + 18 = 19 bytes, 18
  // confirms two fields of 18, and 19 confirms one.
  const Row rows[] = {{17, {{4, 1}, {5, 18}}}, {18, {{0x17, 18}, {0x29, 18}}}, {19, {{0x3B, 18}}}};
  for (const Row& r : rows) {
    std::memset(&s->unitConfigImage, 0, sizeof s->unitConfigImage);
    // Acknowledgements come without data and are still shown.
    EXPECT_EQ(RouteLinkEvent(*s, r.event, nullptr).count, 1) << r.event;
    size_t changed = 0;
    for (auto [offset, size] : r.ranges) {
      EXPECT_EQ(std::memcmp(s->unitConfigImage.bytes + offset, s->workingConfigImage.bytes + offset, size), 0);
      changed += size;
    }
    size_t nonzero = 0;
    for (uint8_t b : s->unitConfigImage.bytes) nonzero += b != 0;
    // The comparison above shows that the ranges were copied; an equal count shows that nothing
    // outside them was touched.
    EXPECT_EQ(nonzero, changed) << r.event;
  }
}

TEST_F(RoutingTest, EventMaskIsCopiedAndShownOnlyWhenTheSelectionAsked) {
  for (size_t i = 0; i < qlp::kConfigImageSize; ++i) {
    s->workingConfigImage.bytes[i] = 0x11;
    s->unitConfigImage.bytes[i] = 0x77;
  }
  // Without a request from the selection the copy still takes place, but nothing is posted.
  EXPECT_EQ(Route(41).count, 0);
  EXPECT_EQ(s->unitConfigImage.bytes[0x397], 0x11);
  EXPECT_EQ(s->unitConfigImage.bytes[0x397 + 15], 0x11);
  // The mask is 16 bytes long, so the next byte keeps its old value.
  EXPECT_EQ(s->unitConfigImage.bytes[0x397 + 16], 0x77);
  // The 66 bytes from 0x3C7 are cleared instead of being taken from the working image, where they
  // are 0x11. This is offset 967, the reference text that the configuration write compares.
  EXPECT_EQ(s->unitConfigImage.bytes[0x3C7], 0);
  EXPECT_EQ(s->unitConfigImage.bytes[0x3C7 + 65], 0);
  EXPECT_EQ(s->unitConfigImage.bytes[0x3C7 + 66], 0x77);
  s->eventMaskAsked = 1;
  RoutedEvent out = Route(41);
  ASSERT_EQ(out.count, 1);
  EXPECT_EQ(out.posts[0].lParam, 416);
}

TEST_F(RoutingTest, ParkingStringFollowsTheRequest) {
  // The same event shows text 400 while a parking request is marked, and 402 otherwise.
  s->parkingRequested = 1;
  EXPECT_EQ(Route(38).posts[0].lParam, 400);
  s->parkingRequested = 0;
  EXPECT_EQ(Route(38).posts[0].lParam, 402);
}

TEST_F(RoutingTest, EmptyAccessoryListAndLongIccidAreIgnored) {
  // A count of 0 is not worth a notification.
  EXPECT_EQ(Route(27, {0, 0}).count, 0);
  std::vector<uint8_t> iccid(30, '1');
  iccid.push_back(0);
  EXPECT_EQ(Route(47, iccid).count, 0);
  // Moving the terminator to index 29 leaves 29 digits, the longest text accepted here; the 30
  // digits before were dropped whole, not cut.
  iccid[29] = 0;
  EXPECT_EQ(Route(47, iccid).count, 1);
  EXPECT_EQ(std::char_traits<char16_t>::length(s->iccidText), 29u);
}

TEST_F(RoutingTest, WaypointsAreCappedAtTheTable) {
  // A header of two 16-bit values, then entries of 68 bytes, one more than the table's 2000. The
  // data is really there, so the limit tested is that of the table.
  std::vector<uint8_t> d(4 + 2001 * 68, 0xAB);
  kn::Put16(d.data(), 2001);
  kn::Put16(d.data() + 2, 7);
  RouteLinkEvent(*s, 20, d.data());
  EXPECT_EQ(s->waypoints.count, 2000);
  EXPECT_EQ(s->waypoints.second, 7);
  // The last of the 17 four-byte fields in the last entry, so the copy reached the table's end.
  EXPECT_EQ(s->waypoints.entries[1999].field[16], int32_t(0xABABABAB));
}

TEST_F(RoutingTest, WaypointsExStoreAtTheirStartAndCountWhatWasStored) {
  struct Row {
    uint16_t start, count;
    uint32_t loaded;
    uint16_t lastStored;  // index of the last record written, 0xFFFF none
  };
  // The start is an index into the table of 2000. From 1995, five of the ten records fit, and
  // loaded becomes 2000, not 2005. A start at or past the end stores nothing and still leaves
  // loaded at 2000, even for 65535, where start plus count exceeds 16 bits.
  const Row rows[] = {{0, 10, 10, 9},
                      {1990, 10, 2000, 1999},
                      {1995, 10, 2000, 1999},
                      {2000, 5, 2000, 0xFFFF},
                      {65535, 3, 2000, 0xFFFF}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.start);
    std::memset(&s->waypointsEx, 0, sizeof s->waypointsEx);
    s->waypointExState = 2;  // reading
    std::vector<uint8_t> d(8 + size_t(r.count) * 28, 0xC3);
    kn::Put16(d.data(), 1234);
    kn::Put16(d.data() + 2, 5);
    kn::Put16(d.data() + 4, r.start);
    kn::Put16(d.data() + 6, r.count);
    // Brings the data to the library's fixed result size after the records have been filled in.
    d.resize(qlp::kLinkResultSize);
    RouteLinkEvent(*s, 67, d.data());
    EXPECT_EQ(s->waypointsEx.pointCount, 1234u);
    EXPECT_EQ(s->waypointsEx.searchGroup, 5u);
    EXPECT_EQ(s->waypointsEx.loaded, r.loaded);
    if (r.lastStored != 0xFFFF) {
      EXPECT_EQ(s->waypointsEx.records[r.lastStored][27], 0xC3);
      if (r.start > 0) {
        // The record before the start must be untouched, which shows that the block was not stored
        // too early.
        EXPECT_EQ(s->waypointsEx.records[r.start - 1][0], 0);
      }
    } else {
      EXPECT_EQ(s->waypointsEx.records[0][0], 0);
    }
  }
}

// The reply keeps the unit's total; the lists' totals are what they hold.
TEST_F(RoutingTest, AccessoryIdsReplyLeavesTheListTotals) {
  std::vector<uint8_t> d(4 + 25 * 4);
  // The unit reports 300 ids in all and sends 25. The reply keeps the 300 but just the first 20
  // ids, so the last one held is 100000 + 19.
  kn::Put16(d.data(), 300);
  kn::Put16(d.data() + 2, 25);
  for (int i = 0; i < 25; ++i) kn::Put32(d.data() + 4 + 4 * i, 100000 + i);
  // Types 4 and 9 lie beyond the four lists and must not write to a total either.
  for (uint8_t type : {0, 3, 4, 9}) {
    std::memset(&s->accessoryIdLists, 0, sizeof s->accessoryIdLists);
    s->accessoryIdLists.readType = type;
    Route(30, d);
    for (uint8_t t = 0; t < 4; ++t) EXPECT_EQ(s->accessoryIdLists.totals[t], 0) << int(type);
    EXPECT_EQ(s->accessoryIdReply.count, 20);
    EXPECT_EQ(s->accessoryIdReply.total, 300);
    EXPECT_EQ(s->accessoryIdReply.ids[19], 100019u);
  }
}

TEST_F(RoutingTest, ScannedIdsAppendUpTo256) {
  std::vector<uint8_t> d(4 + 200 * 4);
  kn::Put32(d.data(), 200);
  for (int i = 0; i < 200; ++i) kn::Put32(d.data() + 4 + 4 * i, i + 1);
  Route(44, d);
  EXPECT_EQ(s->scannedUnitIds.count, 200u);
  Route(44, d);
  // The second batch is appended without looking for duplicates: 56 of its 200 ids still fit, so
  // place 200 holds 1 again and place 255 holds 56.
  EXPECT_EQ(s->scannedUnitIds.count, 256u);
  EXPECT_EQ(s->scannedUnitIds.ids[200], 1u);
  EXPECT_EQ(s->scannedUnitIds.ids[255], 56u);
  // Added to 256 in 32 bits, this count would wrap around to 255; the full list must stay as it
  // is.
  kn::Put32(d.data(), 0xFFFFFFFF);
  Route(44, d);
  EXPECT_EQ(s->scannedUnitIds.count, 256u);
}

TEST_F(RoutingTest, DvrDataKeepsAtMost4096AndSaysSo) {
  struct Row {
    uint32_t length;
    uint32_t kept;
  };
  // The length counts its own four bytes: 12 keeps indexes 0 to 11. Larger values are cut to 4096,
  // and the stored length is lowered to match, so a reader of the copy never goes past it.
  for (Row r : {Row{12, 12}, Row{4096, 4096}, Row{5000, 4096}, Row{0xFFFFFFFF, 4096}}) {
    std::vector<uint8_t> d(6000, 0x42);
    kn::Put32(d.data(), r.length);
    std::memset(s->dvrData, 0, sizeof s->dvrData);
    Route(65, d);
    EXPECT_EQ(kn::Get32(s->dvrData), r.kept) << r.length;
    EXPECT_EQ(s->dvrData[r.kept - 1], 0x42);
    if (r.kept < 4096) {
      EXPECT_EQ(s->dvrData[r.kept], 0);
    }
  }
}

TEST_F(RoutingTest, ExpanderMaskByIndexWithinTheTable) {
  // After a reset the masks are 0xFF. Index 2 is stored, while index 5 is one past the five
  // entries and is ignored.
  for (uint8_t m : s->expanderMasks) EXPECT_EQ(m, 0xFF);
  Route(61, {2, 0x3C});
  Route(61, {5, 0x11});
  const uint8_t want[5] = {0xFF, 0xFF, 0x3C, 0xFF, 0xFF};
  EXPECT_EQ(std::memcmp(s->expanderMasks, want, 5), 0);
}

TEST_F(RoutingTest, TextReadDecodesAndTakesTheIndex) {
  // A 32-bit length, that many display bytes, then the text's index. The index is found behind the
  // text, so its place moves with the length.
  std::vector<uint8_t> d = U32(3);
  d.insert(d.end(), {'O', 0x85, 0xB5, 42});
  // A leftover from a longer text, which the decoding has to clear.
  s->displayText[10] = u'x';
  Route(52, d);
  EXPECT_EQ(std::u16string(s->displayText), u"O\u00C7?");
  EXPECT_EQ(s->displayText[10], 0);
  EXPECT_EQ(s->accessoryTextIndex, 42);
}

TEST_F(RoutingTest, GroupInfoNamesTheGroupOrSaysItIsUnusable) {
  struct Row {
    std::vector<uint8_t> data;
    uint32_t id;
    std::u16string text;
  };
  s->textReadGroup = 2;
  // A group is usable when the first and third bytes are not zero and the fourth is large enough;
  // with 20 in the second byte, 20 passes and 19 does not. The fifth byte is the length of the
  // name, and with 0 the name is made from textReadGroup, here "Grupo 2". An unusable group gives
  // 1166 and leaves the old text.
  const Row rows[] = {
      {{10, 20, 1, 30, 3, 'A', 'b', 0x99}, 1163, u"Ab\u00E0"}, {{10, 20, 1, 20, 0}, 1163, u"Grupo 2"},
      {{10, 20, 1, 19, 3, 'A', 'b', 'c'}, 1166, u"old"},       {{0, 20, 1, 30, 3, 'A', 'b', 'c'}, 1166, u"old"},
      {{10, 20, 0, 30, 3, 'A', 'b', 'c'}, 1166, u"old"},
  };
  for (const Row& r : rows) {
    std::memset(s->displayText, 0, sizeof s->displayText);
    std::copy_n(u"old", 3, s->displayText);
    RoutedEvent out = Route(55, r.data);
    ASSERT_EQ(out.count, 1);
    EXPECT_EQ(out.posts[0].id, r.id);
    EXPECT_EQ(std::u16string(s->displayText), r.text);
    // The first four bytes are stored in the refused cases too.
    EXPECT_EQ(std::memcmp(s->groupInfo, r.data.data(), 4), 0);
  }
}

TEST_F(RoutingTest, PositionTextIsCopiedAndNotifiedTwice) {
  std::vector<uint8_t> d(1032, 0x61);
  s->dialogSlots[kSlotPositionInfo] = Slot(kSlotPositionInfo);
  RoutedEvent out = Route(71, d);
  ASSERT_EQ(out.count, 2);
  // The order matters: the general position notification comes first, then the one for the text.
  EXPECT_EQ(out.posts[0].id, 1132u);
  EXPECT_EQ(out.posts[1].id, 1176u);
  EXPECT_EQ(out.posts[1].window, Slot(kSlotPositionInfo));
  EXPECT_EQ(std::memcmp(&s->positionTextCopy, d.data(), 1032), 0);
}

TEST_F(RoutingTest, DefaultsKeepTheirProtectedRanges) {
  std::vector<uint8_t> readout(qlp::kUnitReadoutSize, 0xEE);
  std::memset(&s->unitConfigImage, 0x01, sizeof s->unitConfigImage);
  std::memset(s->unitInfoCopy, 0x02, sizeof s->unitInfoCopy);
  s->modelIndex = 4;
  EXPECT_EQ(Route(34, readout).posts[0].id, 1147u);
  for (size_t i = 0; i < qlp::kConfigImageSize; ++i) {
    // The bytes of the image that defaults must not replace: the first 59, then 6, 200 and 40
    // bytes further on. Both ends of each range are included.
    const bool kept = i < 59 || (i >= 885 && i <= 890) || (i >= 1342 && i <= 1541) || (i >= 1582 && i <= 1621);
    ASSERT_EQ(s->unitConfigImage.bytes[i], kept ? 0x01 : 0xEE) << i;
  }
  EXPECT_EQ(s->unitInfoCopy[0], 0x02);
  EXPECT_EQ(s->modelIndex, 4);
}

TEST_F(RoutingTest, EventsThatCopyNeedTheirData) {
  // These events copy from their data and are dropped without it, unlike the acknowledgements 17
  // to 19, which are shown even with null.
  for (int event : {2, 3, 20, 27, 30, 33, 34, 36, 43, 44, 47, 52, 55, 61, 65, 67, 71})
    EXPECT_EQ(RouteLinkEvent(*s, event, nullptr).count, 0) << event;
}

// The callback posts after it lets the lock go, and only to a window.
struct Posted {
  WindowHandle window;
  uint32_t message;
  uintptr_t wParam;
  intptr_t lParam;
  bool lockFree;
};
std::vector<Posted> g_posted;
// Stands in for posting a message and tries the lock from another thread, because the lock is
// recursive and the routing thread could take it again even while holding it.
bool RecordPost(WindowHandle w, uint32_t m, uintptr_t wp, intptr_t lp) {
  bool free = false;
  std::thread([&] {
    free = UnitStateLock().try_lock();
    if (free) UnitStateLock().unlock();
  }).join();
  g_posted.push_back({w, m, wp, lp, free});
  return true;
}

TEST(OnLinkEventTest, PostsAfterReleasingTheLock) {
  RoutingServices services;
  services.post = &RecordPost;
  SetRoutingServices(services);
  {
    // This test goes through the global state, since OnLinkEvent takes no state as an argument.
    // The guard's block must end before the events, or the lock would count as held.
    UnitStateGuard s;
    ResetUnitState(*s);
    s->mainWindow = Main();
    s->dialogSlots[kSlotDownload] = Slot(kSlotDownload);
  }
  g_posted.clear();
  uint8_t size[4];
  kn::Put32(size, 4096);
  OnLinkEvent(4, size);
  OnLinkEvent(66, nullptr);
  ASSERT_EQ(g_posted.size(), 2u);
  EXPECT_EQ(g_posted[0].window, Slot(kSlotDownload));
  // The posts share one window message; the notification's id travels in wParam.
  EXPECT_EQ(g_posted[0].message, 1124u);
  EXPECT_EQ(g_posted[0].wParam, 1127u);
  EXPECT_EQ(g_posted[0].lParam, 4096);
  EXPECT_TRUE(g_posted[0].lockFree);
  EXPECT_EQ(g_posted[1].window, Main());
  EXPECT_TRUE(g_posted[1].lockFree);
  // The services and the unit state are global, so both are put back for the tests that follow.
  SetRoutingServices({});
  UnitStateGuard s;
  ResetUnitState(*s);
}

TEST(UnitStateTest, SlotBinderSetsAndClearsItsSlotAndTheMainWindowClearsItsCopies) {
  {
    DialogSlotBinder binder(kSlotOutputSet);
    binder.Set(Slot(3));
    EXPECT_EQ(UnitStateGuard()->dialogSlots[kSlotOutputSet], Slot(3));
    binder.Clear();
    EXPECT_EQ(UnitStateGuard()->dialogSlots[kSlotOutputSet], nullptr);
    // Set again and not cleared, so that the end of the block shows the destructor emptying the
    // slot.
    binder.Set(Slot(4));
  }
  EXPECT_EQ(UnitStateGuard()->dialogSlots[kSlotOutputSet], nullptr);
  EXPECT_EQ(kSlotDialogIds[0], 169);
  EXPECT_EQ(kSlotDialogIds[kSlotDownload], 142);
  EXPECT_EQ(kSlotDialogIds[kSlotDvrCtrl], 171);

  auto s = std::make_unique<UnitState>();
  ResetUnitState(*s);
  // Fills the whole state with a marker, so a cleared member reads 0 and an untouched one still
  // shows 0x33. The working image and the display text must survive the clearing; a 16-bit
  // character then reads 0x3333.
  std::memset(s.get(), 0x33, sizeof *s);
  ClearForMainWindow(*s);
  EXPECT_EQ(s->unitConfigImage.bytes[100], 0);
  EXPECT_EQ(s->unitInfoCopy[kInfoSimFlag], 0);
  EXPECT_EQ(s->positionTextCopy.counter, 0u);
  EXPECT_EQ(s->accessoryIdLists.readType, 0);
  EXPECT_EQ(s->workingConfigImage.bytes[100], 0x33);
  EXPECT_EQ(s->displayText[0], 0x3333);
}

}  // namespace
}  // namespace konsol
