/*
 * Pins the parameter table: the order of rows and tabs, the name and help strings, the editor
 * kinds, the option lists and the time zones. The expected values are written out here
 * independently of the table, so an accidental change of a row fails. The last test ties the table
 * to the protocol plug-in by building write messages and checking that each parameter's field is
 * sent under its own presence bit.
 */
#include "console/config/config_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "plugins/protocol/commands.h"
#include "plugins/protocol/protocol.h"

namespace {

using namespace kn;

// "4-10,93" into ids.
std::vector<uint32_t> Ids(const std::string& spec) {
  // The order of the text is kept and ranges include both ends: "4-6,93" gives 4, 5, 6, 93.
  std::vector<uint32_t> out;
  std::stringstream s(spec);
  std::string part;
  while (std::getline(s, part, ',')) {
    size_t dash = part.find('-');
    // stoul stops at the dash, so the whole part can be passed for the first number.
    uint32_t a = uint32_t(std::stoul(part)),
             b = dash == std::string::npos ? a : uint32_t(std::stoul(part.substr(dash + 1)));
    for (uint32_t i = a; i <= b; ++i) out.push_back(i);
  }
  return out;
}

TEST(ConfigTable, RowsFollowTheTabsInDisplayOrder) {
  // The index is the tab number and each text lists that tab's ids from top to bottom.
  const char* tabs[kConfigTabCount] = {
      "4-10,93,11-15,215,227",
      "17,220,113,16,219,84,18,20,21,91,92,103",
      "26-30,73,87,88,221,224,225,222,223",
      "22-25,74,75,95,99,76,96,100,77,97,101,108,228-238,289-320",
      "31,3,32-34,218,19,78-81,109",
      "35-38,322-324,42,114,321,213,325,86,71,216,89,90,326,327,329-331",
      "56-64",
      "122-209,242-255",
      "43-50",
      "51,55,110,53,52,102,104-107,65-67,85,98,210-212",
      "115-121",
      "82,0-2,94,217,39,41,226,40,214,332,54,68-70,112,328,111,72,83,239-241",
      "288,256-287",
  };
  std::vector<uint32_t> want, wantTabs;
  for (int t = 0; t < kConfigTabCount; ++t)
    for (uint32_t id : Ids(tabs[t])) {
      want.push_back(id);
      wantTabs.push_back(uint32_t(t));
    }
  // A wrong total must stop the test here, since the loop below indexes the expected list by table
  // row.
  ASSERT_EQ(want.size(), size_t(kConfigParameterCount));
  for (int i = 0; i < kConfigParameterCount; ++i) {
    EXPECT_EQ(ConfigParameterTable[i].id, want[size_t(i)]) << "row " << i;
    EXPECT_EQ(ConfigParameterTable[i].tab, wantTabs[size_t(i)]) << "row " << i;
    // The lookup must lead back to the same row, so an id entered twice fails at one of its two
    // rows.
    EXPECT_EQ(ConfigRowIndexOf(int(want[size_t(i)])), i);
  }
  const uint32_t names[] = {503, 504, 505, 506, 507, 508, 509, 510, 511, 512, 768, 513, 1018};
  // The order matters as well as the values: 768 and 1018 stand where their tabs are, not in
  // numeric order.
  EXPECT_EQ(0, std::memcmp(ConfigTabNames, names, sizeof names));
  for (int id : {-1, 333, 1000}) {
    EXPECT_EQ(ConfigRowOf(id), nullptr);
    EXPECT_EQ(ConfigRowIndexOf(id), -1);
  }
}

TEST(ConfigTable, NameAndHelpStrings) {
  // A sample of rows, many at places where the string numbers jump. Ids 259, 286 and 287 share the
  // help text 1019.
  struct Case {
    uint32_t id, name, help;
  } cases[] = {
      {0, 113, 307},     {1, 114, 308},     {2, 501, 502},     {3, 115, 309},     {114, 226, 420},   {115, 800, 801},
      {121, 812, 813},   {122, 227, 421},   {201, 306, 500},   {202, 826, 834},   {209, 833, 841},   {210, 859, 860},
      {214, 867, 868},   {215, 857, 858},   {216, 876, 877},   {217, 878, 879},   {218, 883, 884},   {219, 128, 886},
      {220, 129, 885},   {221, 905, 906},   {222, 911, 912},   {223, 913, 914},   {224, 907, 908},   {225, 909, 910},
      {226, 915, 916},   {227, 920, 921},   {228, 972, 973},   {229, 974, 975},   {230, 924, 925},   {240, 944, 945},
      {241, 970, 971},   {242, 946, 947},   {253, 968, 969},   {254, 1021, 1022}, {255, 1023, 1024}, {256, 976, 977},
      {258, 980, 981},   {259, 986, 1019},  {286, 1013, 1019}, {287, 1020, 1019}, {288, 983, 984},   {289, 1025, 1026},
      {320, 1087, 1088}, {321, 1102, 1103}, {322, 1096, 1097}, {324, 1100, 1101}, {325, 1104, 1105}, {332, 1118, 1119},
  };
  for (const Case& c : cases) {
    const ConfigParameterRow* r = ConfigRowOf(int(c.id));
    // Stops before the row is used, as the lookup gives null for an unknown id.
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->nameId, c.name) << c.id;
    EXPECT_EQ(r->helpId, c.help) << c.id;
  }
}

// Lists end at a zero entry, and a row without a list gives an empty result. The id must be in the
// table, because the row is used unchecked.
std::vector<uint32_t> Options(int id) {
  std::vector<uint32_t> v;
  const ConfigParameterRow* r = ConfigRowOf(id);
  for (const uint32_t* p = r->options; p && *p; ++p) v.push_back(*p);
  return v;
}

TEST(ConfigTable, EditKindsAndOptionLists) {
  std::map<uint32_t, uint32_t> kinds = {{0, EditPassword}, {1, EditSecret},    {2, EditSecret},   {3, EditPassword},
                                        {5, EditText},     {7, EditSecret},    {10, EditSecret},  {12, EditNumber},
                                        {32, EditDigits},  {79, EditDigits},   {109, EditDigits}, {82, EditText},
                                        {94, EditText},    {225, EditSecret},  {238, EditNumber}, {39, EditOptions},
                                        {45, EditOptions}, {263, EditOptions}, {290, EditNumber}, {289, EditOptions}};
  for (auto [id, kind] : kinds) EXPECT_EQ(ConfigRowOf(int(id))->editKind, kind) << id;
  for (int i = 0; i < kConfigParameterCount; ++i) {
    const ConfigParameterRow& r = ConfigParameterTable[i];
    // A row has an option list exactly when its editor is the drop-down, so neither can be changed
    // alone.
    EXPECT_EQ(r.editKind == EditOptions, r.options != nullptr) << r.id;
  }
  // The position in the list is the stored value: for parameter 4, 0 means string 532 and 1 means
  // 531. Sorting a list would change what stored values mean.
  EXPECT_EQ(Options(4), (std::vector<uint32_t>{532, 531}));
  EXPECT_EQ(Options(74), (std::vector<uint32_t>{523, 540, 541, 542, 543, 544, 545, 546}));
  EXPECT_EQ(Options(112), (std::vector<uint32_t>{520, 521, 522, 519}));
  EXPECT_EQ(Options(226), (std::vector<uint32_t>{814, 904, 816}));
  EXPECT_EQ(Options(326), (std::vector<uint32_t>{814, 1124, 1125, 1126}));
  EXPECT_EQ(Options(317), (std::vector<uint32_t>{523, 524}));
  EXPECT_EQ(Options(287), (std::vector<uint32_t>{515, 514}));
  std::vector<uint32_t> zones = Options(39);
  ASSERT_EQ(zones.size(), size_t(kTimeZoneCount));
  // Strings 547 to 579 are 33 entries, one for each offset in the minutes table, which runs from
  // -720 to 780.
  EXPECT_EQ(zones.front(), 547u);
  EXPECT_EQ(zones.back(), 579u);
  EXPECT_EQ(TimeZoneMinutes[kTimeZoneUtcEntry], 0);
  EXPECT_EQ(TimeZoneMinutes[0], -720);
  EXPECT_EQ(TimeZoneMinutes[kTimeZoneCount - 1], 780);
  const uint32_t basic[] = {4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 17, 220, 16, 219, 18, 42, 71, 82, 0, 40};
  EXPECT_EQ(0, std::memcmp(BasicParameterList, basic, sizeof basic));
}

// Per parameter: with only its presence bit set, changing its field changes the write
// message, so every field lies in the wire item that its presence bit sends.
TEST(ConfigTable, EveryFieldReachesTheWriteOfItsPresenceBit) {
  ProtocolContext* c = ProtocolCreate(nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(c, nullptr);
  // The bytes are copied out of the descriptor at once, so the first message is still intact for
  // the comparison after the second is built.
  auto write = [&](const std::vector<uint8_t>& image) {
    FrameDescriptor* d = ProtocolBuildCommand(c, CmdWriteParameters, image.data());
    return std::vector<uint8_t>(d->bytes, d->bytes + d->length);
  };
  int checked = 0;
  for (int id = 0; id < kConfigParameterCount; ++id) {
    const ConfigField& f = ConfigFieldOf(id);
    // One parameter has no field and nothing to change; the count after the loop makes sure that
    // no other is skipped.
    if (f.type == FieldType::None) continue;
    std::vector<uint8_t> a(kConfigImageSize, 0);
    a[211] = 102;  // a unit reporting all 102 on/off elements
    // With this single bit set, a field that belongs to another wire item would not be sent, and
    // both messages would be equal.
    a[id / 8] = uint8_t(1u << (id % 8));
    std::vector<uint8_t> b = a;
    // A bit field is addressed from its offset: parameter 263, bit 11 at 1356, flips 0x08 in byte
    // 1357. Texts get a first character and numbers change in their lowest bit.
    if (f.type == FieldType::Bit208 || f.type == FieldType::Bit64)
      b[f.offset + f.bit / 8] ^= uint8_t(1u << (f.bit % 8));
    else if (f.type == FieldType::Text)
      b[f.offset] = 'x';
    else
      b[f.offset] ^= 1;
    std::vector<uint8_t> wa = write(a), wb = write(b);
    EXPECT_FALSE(wa.empty()) << id;
    EXPECT_NE(wa, wb) << "parameter " << id << " at " << f.offset;
    ++checked;
  }
  EXPECT_EQ(checked, kConfigParameterCount - 1);
  ProtocolDestroy(c);
}

}  // namespace
