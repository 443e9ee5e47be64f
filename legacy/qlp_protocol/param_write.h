#pragma once
// Parameter write of a legacy unit: the parameters that differ between two configuration
// images go out as (id, data) items in '3' frames, acknowledged one frame at a time.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/code_page.h"
#include "legacy/qlp_protocol/config_image.h"
#include "legacy/qlp_protocol/link_types.h"

namespace qlp {

// Argument of command 5: both images (write the differences) or neither (apply).
struct ConfigWriteRecord {
  const ConfigImage* oldImage;
  const ConfigImage* newImage;
};
static_assert(sizeof(void*) != 4 || sizeof(ConfigWriteRecord) == 8, "two pointers at 0 and 4");

enum class ItemForm : uint8_t {
  kValues,        // {id, each field's value}
  kTexts,         // {id, three lengths, three texts}
  kText,          // {id, length, text}
  kTextPair,      // {id, sub, length, u16 field, text field}
  kSubValue,      // {id, sub, u8}
  kSubTexts,      // per changed text i: {id, i + 1, length, text}
  kIndexedTexts,  // per changed text i: {id, sub, i, length, text}
  kHex,           // {id, 16 bytes of the hex text}
};

struct WriteItem {
  uint8_t id;
  uint8_t sub;
  ItemForm form;
  uint8_t count;
  uint16_t fields[10];
};

// In the order a write walks them.
inline constexpr WriteItem kWriteItems[] = {
    {4, kNoSub, ItemForm::kValues, 1, {77}},
    {5, kNoSub, ItemForm::kTexts, 3, {78, 280, 346}},
    {6, 0, ItemForm::kTextPair, 2, {672, 412}},
    {6, 1, ItemForm::kTextPair, 2, {674, 542}},
    {6, 2, ItemForm::kTextPair, 2, {1752, 1622}},
    {7, kNoSub, ItemForm::kValues, 1, {676}},
    {8, kNoSub, ItemForm::kValues, 1, {678}},
    {9, kNoSub, ItemForm::kValues, 1, {680}},
    {10, kNoSub, ItemForm::kValues, 1, {682}},
    {11, kNoSub, ItemForm::kValues, 2, {684, 685}},
    {12, kNoSub, ItemForm::kValues, 1, {687}},
    {13, kNoSub, ItemForm::kValues, 1, {689}},
    {14, kNoSub, ItemForm::kValues, 1, {691}},
    {15, kNoSub, ItemForm::kValues, 1, {693}},
    {16, kNoSub, ItemForm::kValues, 1, {694}},
    {17, kNoSub, ItemForm::kValues, 1, {696}},
    {18, kNoSub, ItemForm::kValues, 1, {698}},
    {19, kNoSub, ItemForm::kValues, 2, {700, 702}},
    {20, kNoSub, ItemForm::kText, 1, {704}},
    {21, kNoSub, ItemForm::kText, 1, {770}},
    {22, kNoSub, ItemForm::kValues, 2, {804, 805}},
    {23, kNoSub, ItemForm::kValues, 1, {806}},
    {24, kNoSub, ItemForm::kValues, 1, {807}},
    {25, kNoSub, ItemForm::kValues, 1, {808}},
    {27, kNoSub, ItemForm::kValues, 1, {809}},
    {26, kNoSub, ItemForm::kValues, 1, {811}},
    {28, kNoSub, ItemForm::kHex, 1, {812}},
    {29, kNoSub, ItemForm::kValues, 1, {891}},
    {38, kNoSub, ItemForm::kValues, 1, {893}},
    {30, kNoSub, ItemForm::kValues, 1, {894}},
    {31, 1, ItemForm::kSubValue, 1, {895}},
    {31, 2, ItemForm::kSubValue, 1, {896}},
    {31, 3, ItemForm::kSubValue, 1, {897}},
    {31, 4, ItemForm::kSubValue, 1, {898}},
    {39, kNoSub, ItemForm::kValues, 1, {892}},
    {33, kNoSub, ItemForm::kValues, 1, {899}},
    {34, kNoSub, ItemForm::kValues, 1, {900}},
    {37, kNoSub, ItemForm::kValues, 1, {902}},
    {47, kNoSub, ItemForm::kValues, 1, {907}},
    {48, kNoSub, ItemForm::kValues, 1, {906}},
    {40, kNoSub, ItemForm::kValues, 1, {901}},
    {41, kNoSub, ItemForm::kValues, 1, {878}},
    {42, kNoSub, ItemForm::kValues, 1, {879}},
    {44, kNoSub, ItemForm::kValues, 1, {881}},
    {43, kNoSub, ItemForm::kValues, 1, {880}},
    {45, kNoSub, ItemForm::kValues, 1, {883}},
    {46, kNoSub, ItemForm::kValues, 1, {882}},
    {49, kNoSub, ItemForm::kValues, 1, {911}},
    {52, kNoSub, ItemForm::kValues, 1, {912}},
    {54, kNoSub, ItemForm::kValues, 1, {913}},
    {53, kNoSub, ItemForm::kValues, 1, {914}},
    {57, kNoSub, ItemForm::kValues, 1, {915}},
    {58, kNoSub, ItemForm::kValues, 1, {916}},
    {60, kNoSub, ItemForm::kValues, 1, {917}},
    {61, kNoSub, ItemForm::kValues, 1, {918}},
    {63, kNoSub, ItemForm::kValues, 9, {935, 936, 937, 938, 939, 940, 941, 942, 943}},
    {64, kNoSub, ItemForm::kValues, 3, {944, 945, 946}},
    {65, kNoSub, ItemForm::kValues, 1, {947}},
    {67, kNoSub, ItemForm::kValues, 1, {949}},
    {68, kNoSub, ItemForm::kValues, 1, {950}},
    {69, kNoSub, ItemForm::kValues, 1, {951}},
    {71, kNoSub, ItemForm::kValues, 1, {952}},
    {72, kNoSub, ItemForm::kValues, 1, {953}},
    {73, kNoSub, ItemForm::kValues, 1, {954}},
    {74, kNoSub, ItemForm::kValues, 1, {955}},
    {75, kNoSub, ItemForm::kValues, 1, {956}},
    {105, kNoSub, ItemForm::kValues, 2, {1803, 1804}},
    {106, kNoSub, ItemForm::kValues, 1, {1806}},
    {77, kNoSub, ItemForm::kValues, 1, {960}},
    {76, kNoSub, ItemForm::kValues, 1, {958}},
    {78, kNoSub, ItemForm::kValues, 1, {962}},
    {79, kNoSub, ItemForm::kValues, 1, {963}},
    {80, kNoSub, ItemForm::kValues, 1, {964}},
    {81, kNoSub, ItemForm::kValues, 1, {965}},
    {82, kNoSub, ItemForm::kValues, 1, {966}},
    {83, kNoSub, ItemForm::kValues, 1, {1135}},
    {89, kNoSub, ItemForm::kValues, 1, {1138}},
    {84, kNoSub, ItemForm::kValues, 1, {1136}},
    {88, kNoSub, ItemForm::kValues, 1, {1139}},
    {85, kNoSub, ItemForm::kSubTexts, 3, {1033, 1067, 1101}},
    {137, kNoSub, ItemForm::kText, 1, {2248}},
    {86, kNoSub, ItemForm::kText, 1, {967}},
    {91, kNoSub, ItemForm::kValues, 1, {1140}},
    {92, kNoSub, ItemForm::kValues, 1, {1141}},
    {90, 1, ItemForm::kIndexedTexts, 10, {1142, 1182, 1222, 1262, 1302, 1342, 1382, 1422, 1462, 1502}},
    {90, 0, ItemForm::kIndexedTexts, 2, {1542, 1582}},
    {93, kNoSub, ItemForm::kValues, 1, {1754}},
    {96, kNoSub, ItemForm::kValues, 1, {1755}},
    {97, kNoSub, ItemForm::kValues, 1, {1756}},
    {125, kNoSub, ItemForm::kValues, 1, {2232}},
    {128, kNoSub, ItemForm::kValues, 1, {2234}},
    {129, kNoSub, ItemForm::kValues, 1, {2235}},
    {130, kNoSub, ItemForm::kValues, 1, {2236}},
    {131, kNoSub, ItemForm::kValues, 3, {2237, 2238, 2239}},
    {132, kNoSub, ItemForm::kValues, 4, {2240, 2241, 2242, 2243}},
    {133, kNoSub, ItemForm::kValues, 1, {2244}},
    {134, kNoSub, ItemForm::kValues, 1, {2245}},
    {136, kNoSub, ItemForm::kValues, 1, {2247}},
    {138, kNoSub, ItemForm::kValues, 3, {2282, 2283, 2284}},
    {139, kNoSub, ItemForm::kValues, 1, {2285}},
    {140, kNoSub, ItemForm::kValues, 1, {2286}},
    {141, kNoSub, ItemForm::kValues, 1, {2287}},
    {142, kNoSub, ItemForm::kValues, 1, {2288}},
    {143, kNoSub, ItemForm::kValues, 1, {2289}},
    {144, kNoSub, ItemForm::kValues, 1, {2290}},
    {145, kNoSub, ItemForm::kValues, 1, {2291}},
    {147, kNoSub, ItemForm::kValues, 1, {2292}},
    {148, kNoSub, ItemForm::kValues, 1, {2293}},
    {149, kNoSub, ItemForm::kValues, 1, {2294}},
    {150, kNoSub, ItemForm::kValues, 1, {2295}},
    {151, kNoSub, ItemForm::kValues, 1, {2296}},
    {152, kNoSub, ItemForm::kValues, 1, {2297}},
    {153, kNoSub, ItemForm::kValues, 1, {2298}},
    {154, kNoSub, ItemForm::kValues, 1, {2299}},
    {135, kNoSub, ItemForm::kValues, 1, {2246}},
    {94, kNoSub, ItemForm::kValues, 1, {1758}},
    {99, kNoSub, ItemForm::kValues, 1, {1759}},
    {100, kNoSub, ItemForm::kValues, 1, {1798}},
    {101, kNoSub, ItemForm::kValues, 1, {1799}},
    {102, kNoSub, ItemForm::kValues, 1, {1800}},
    {103, kNoSub, ItemForm::kValues, 1, {1801}},
    {107, kNoSub, ItemForm::kValues, 1, {1808}},
    {104, kNoSub, ItemForm::kValues, 1, {1802}},
    {95, kNoSub, ItemForm::kText, 1, {1760}},
    {109, kNoSub, ItemForm::kValues, 2, {1809, 2219}},
    {108, kNoSub, ItemForm::kValues, 1, {1810}},
    {110, kNoSub, ItemForm::kValues, 1, {1811}},
    {111, kNoSub, ItemForm::kValues, 1, {1812}},
    {112, kNoSub, ItemForm::kValues, 4, {1813, 1814, 1815, 2220}},
    {113, kNoSub, ItemForm::kValues, 1, {1816}},
    {114, kNoSub, ItemForm::kValues, 1, {1817}},
    {115, kNoSub, ItemForm::kValues, 1, {2218}},
    {118, kNoSub, ItemForm::kValues, 3, {2222, 2223, 2224}},
    {120, kNoSub, ItemForm::kValues, 3, {2227, 2228, 2229}},
    {119, kNoSub, ItemForm::kValues, 1, {2221}},
    {123, kNoSub, ItemForm::kValues, 1, {2230}},
    {124, kNoSub, ItemForm::kValues, 1, {2231}},
    {122, kNoSub, ItemForm::kValues, 1, {2225}},
    {121, kNoSub, ItemForm::kValues, 1, {2226}},
    {117, kNoSub, ItemForm::kTexts, 3, {1818, 2020, 2086}},
    {155, kNoSub, ItemForm::kValues, 1, {2300}},
    {156, kNoSub, ItemForm::kValues, 1, {2301}},
    {157, kNoSub, ItemForm::kValues, 1, {2302}},
    {158, kNoSub, ItemForm::kValues, 1, {2303}},
    {159, kNoSub, ItemForm::kValues, 1, {2304}},
    {160, kNoSub, ItemForm::kValues, 2, {2306, 2305}},
    {161, kNoSub, ItemForm::kValues, 2, {2308, 2307}},
    {162, kNoSub, ItemForm::kValues, 1, {2309}},
    {163, kNoSub, ItemForm::kValues, 1, {2310}},
    {164, kNoSub, ItemForm::kValues, 1, {2311}},
    {166, 1, ItemForm::kSubValue, 1, {2312}},
    {166, 2, ItemForm::kSubValue, 1, {2313}},
    {166, 3, ItemForm::kSubValue, 1, {2314}},
    {167, kNoSub, ItemForm::kValues, 1, {2315}},
    {168, kNoSub, ItemForm::kValues, 3, {2316, 2317, 2318}},
    {171, kNoSub, ItemForm::kValues, 3, {2319, 2320, 2324}},
    {172, kNoSub, ItemForm::kValues, 2, {2321, 2322}},
    {173, kNoSub, ItemForm::kValues, 1, {2323}},
    {175, kNoSub, ItemForm::kValues, 1, {2325}},
    {176, kNoSub, ItemForm::kValues, 1, {2326}},
    {178, kNoSub, ItemForm::kValues, 3, {2327, 2328, 2329}},
    {183, kNoSub, ItemForm::kValues, 1, {2330}},
    {185, kNoSub, ItemForm::kValues, 1, {2333}},
    {186, kNoSub, ItemForm::kValues, 1, {2334}},
    {187, kNoSub, ItemForm::kValues, 1, {2335}},
    {184, kNoSub, ItemForm::kValues, 1, {2331}},
    {116, kNoSub, ItemForm::kHex, 1, {2152}},
};

inline constexpr size_t kWriteItemCount = sizeof(kWriteItems) / sizeof(kWriteItems[0]);

constexpr uint16_t kKeyParameterWrite = 0x0133;
constexpr uint16_t kKeyParameterApply = 0x0833;
constexpr uint8_t kApplySubCommand = 0xFF;
constexpr size_t kMessageHeadSize = 6;  // header, command, device id

// Plain-message limit of a write frame on a link kind: short frames on the server links.
constexpr size_t ParameterFrameLimit(int linkKind) { return linkKind == 4 || linkKind == 5 ? 50 : 500; }

// Appends the item(s) of one write entry when its fields differ between the images (texts
// compared within their fields). Returns the number of items appended.
size_t AppendWriteItem(const WriteItem& item, const uint8_t* oldImage, const uint8_t* newImage,
                       const kn::CodePage& codePage, std::vector<std::vector<uint8_t>>& items);

// The payloads of the '3' frames of a write, in walk order: a payload is closed as soon as
// the message it makes (head included) is longer than limit. Empty when nothing differs.
std::vector<std::vector<uint8_t>> BuildParameterPayloads(const ConfigImage& oldImage, const ConfigImage& newImage,
                                                         size_t limit, const kn::CodePage& codePage);

// The write's frames not yet answered (the markers' in-flight count) and whether the write
// is still good (the markers' last-frame flag): both are set for every frame of a write
// before the first is queued, so an early acknowledgement cannot race the count, and they
// change only under one lock.
// Starts a write of `frames` frames; false while an earlier write still has frames out.
bool BeginParameterWrite(LinkMarkers& m, uint32_t frames);
// A write frame was acknowledged: true when that ends a write whose every frame was.
bool ParameterFrameAcknowledged(LinkMarkers& m);
// A write frame was refused or got no reply: the write fails (no end is reported), its
// other frames still count until they are answered.
void ParameterFrameFailed(LinkMarkers& m);

// Command 5 with both images: their differences in '3' frames. 0 (also when nothing
// differs: nothing is sent), or LERR_WRITE_PENDING while write frames are out.
int32_t WriteParameters(LinkServices& link, const ConfigImage& oldImage, const ConfigImage& newImage,
                        const kn::CodePage& codePage);
// The same as the dispatcher's hook, with the unit code page.
int32_t WriteParameterImages(LinkServices& link, const void* oldImage, const void* newImage);

}  // namespace qlp
