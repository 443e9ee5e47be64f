/*
 * Checks the payloads built when a changed configuration image is written to the unit. A second
 * model of the format, made of a walk order and a field list for each entry, produces the expected
 * items from an old and a new image; BuildParameterPayloads must give the same bytes, joined into
 * frames in the same way. Fixed byte strings then pin down single items without the model, so an
 * error shared by both would still show. The last test covers the counting of acknowledged and
 * failed frames, which uses no images.
 */
#include "legacy/qlp_protocol/param_write.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <sstream>

#include "support/hex.h"

using namespace kn_test;

namespace {

using Bytes = std::vector<uint8_t>;
using Image = qlp::ConfigImage;

// ---- A test-side model of the write items, from the parameter list and item encodings ----

// The walk order, as written for the write.
const char* kWalk =
    "4, 5, 6/0, 6/1, 6/2, 7-25, 27, 26, 28, 29, 38, 30, 31/1-31/4, 39, 33, 34, 37, 47, 48, 40, 41, 42, 44, 43, 45, 46, "
    "49, 52, 54, 53, 57, 58, 60, 61, 63, 64, 65, 67, 68, 69, 71-75, 105, 106, 77, 76, 78-83, 89, 84, 88, 85, 137, 86, "
    "91, 92, 90/1, 90/0, 93, 96, 97, 125, 128-134, 136, 138-145, 147-154, 135, 94, 99-103, 107, 104, 95, 109, 108, "
    "110-115, 118, 120, 119, 123, 124, 122, 121, 117, 155-164, 166/1-166/3, 167, 168, 171, 172, 173, 175, 176, 178, "
    "183, 185, 186, 187, 184, 116";

// Every other id: its fields in item order. "off/w" a value of w bytes, "tOFF:n" a text of
// n characters, "hOFF" a 32-digit hex text.
const std::map<int, std::string> kPlain = {
    {4, "77/1"},
    {7, "676/2"},
    {8, "678/2"},
    {9, "680/2"},
    {10, "682/2"},
    {11, "684/1 685/2"},
    {12, "687/2"},
    {13, "689/2"},
    {14, "691/2"},
    {15, "693/1"},
    {16, "694/2"},
    {17, "696/2"},
    {18, "698/2"},
    {19, "700/2 702/2"},
    {20, "t704:32"},
    {21, "t770:16"},
    {22, "804/1 805/1"},
    {23, "806/1"},
    {24, "807/1"},
    {25, "808/1"},
    {26, "811/1"},
    {27, "809/2"},
    {28, "h812"},
    {29, "891/1"},
    {30, "894/1"},
    {33, "899/1"},
    {34, "900/1"},
    {37, "902/4"},
    {38, "893/1"},
    {39, "892/1"},
    {40, "901/1"},
    {41, "878/1"},
    {42, "879/1"},
    {43, "880/1"},
    {44, "881/1"},
    {45, "883/2"},
    {46, "882/1"},
    {47, "907/4"},
    {48, "906/1"},
    {49, "911/1"},
    {52, "912/1"},
    {53, "914/1"},
    {54, "913/1"},
    {57, "915/1"},
    {58, "916/1"},
    {60, "917/1"},
    {61, "918/1"},
    {63, "935/1 936/1 937/1 938/1 939/1 940/1 941/1 942/1 943/1"},
    {64, "944/1 945/1 946/1"},
    {65, "947/2"},
    {67, "949/1"},
    {68, "950/1"},
    {69, "951/1"},
    {71, "952/1"},
    {72, "953/1"},
    {73, "954/1"},
    {74, "955/1"},
    {75, "956/2"},
    {76, "958/2"},
    {77, "960/2"},
    {78, "962/1"},
    {79, "963/1"},
    {80, "964/1"},
    {81, "965/1"},
    {82, "966/1"},
    {83, "1135/1"},
    {84, "1136/2"},
    {86, "t967:32"},
    {88, "1139/1"},
    {89, "1138/1"},
    {91, "1140/1"},
    {92, "1141/1"},
    {93, "1754/1"},
    {94, "1758/1"},
    {95, "t1760:18"},
    {96, "1755/1"},
    {97, "1756/2"},
    {99, "1759/1"},
    {100, "1798/1"},
    {101, "1799/1"},
    {102, "1800/1"},
    {103, "1801/1"},
    {104, "1802/1"},
    {105, "1803/1 1804/2"},
    {106, "1806/2"},
    {107, "1808/1"},
    {108, "1810/1"},
    {109, "1809/1 2219/1"},
    {110, "1811/1"},
    {111, "1812/1"},
    {112, "1813/1 1814/1 1815/1 2220/1"},
    {113, "1816/1"},
    {114, "1817/1"},
    {115, "2218/1"},
    {116, "h2152"},
    {118, "2222/1 2223/1 2224/1"},
    {119, "2221/1"},
    {120, "2227/1 2228/1 2229/1"},
    {121, "2226/1"},
    {122, "2225/1"},
    {123, "2230/1"},
    {124, "2231/1"},
    {125, "2232/2"},
    {128, "2234/1"},
    {129, "2235/1"},
    {130, "2236/1"},
    {131, "2237/1 2238/1 2239/1"},
    {132, "2240/1 2241/1 2242/1 2243/1"},
    {133, "2244/1"},
    {134, "2245/1"},
    {135, "2246/1"},
    {136, "2247/1"},
    {137, "t2248:16"},
    {138, "2282/1 2283/1 2284/1"},
    {139, "2285/1"},
    {140, "2286/1"},
    {141, "2287/1"},
    {142, "2288/1"},
    {143, "2289/1"},
    {144, "2290/1"},
    {145, "2291/1"},
    {147, "2292/1"},
    {148, "2293/1"},
    {149, "2294/1"},
    {150, "2295/1"},
    {151, "2296/1"},
    {152, "2297/1"},
    {153, "2298/1"},
    {154, "2299/1"},
    {155, "2300/1"},
    {156, "2301/1"},
    {157, "2302/1"},
    {158, "2303/1"},
    {159, "2304/1"},
    {160, "2306/1 2305/1"},
    {161, "2308/1 2307/1"},
    {162, "2309/1"},
    {163, "2310/1"},
    {164, "2311/1"},
    {167, "2315/1"},
    {168, "2316/1 2317/1 2318/1"},
    {171, "2319/1 2320/1 2324/1"},
    {172, "2321/1 2322/1"},
    {173, "2323/1"},
    {175, "2325/1"},
    {176, "2326/1"},
    {178, "2327/1 2328/1 2329/1"},
    {183, "2330/1"},
    {184, "2331/2"},
    {185, "2333/1"},
    {186, "2334/1"},
    {187, "2335/1"},
};

// Low byte first, as in the texts and numbers of the image.
uint16_t G16(const Image& im, size_t off) { return uint16_t(im.bytes[off] | (im.bytes[off + 1] << 8)); }

// Ends at a zero or after chars characters, whichever comes first. A text that fills its field
// therefore needs no terminator and does not run into the next field.
std::u16string Text(const Image& im, size_t off, size_t chars) {
  std::u16string s;
  for (size_t i = 0; i < chars && G16(im, off + 2 * i); ++i) s += char16_t(G16(im, off + 2 * i));
  return s;
}
// Clears the field first, so no rest of a longer text remains. fieldBytes includes the terminator
// where the field has one: 66 for 32 characters, but 40 for 20 characters without one. The text
// must fit, since nothing checks it.
void SetText(Image& im, size_t off, size_t fieldBytes, const std::u16string& s) {
  std::memset(im.bytes + off, 0, fieldBytes);
  for (size_t i = 0; i < s.size(); ++i) {
    im.bytes[off + 2 * i] = uint8_t(s[i]);
    im.bytes[off + 2 * i + 1] = uint8_t(s[i] >> 8);
  }
}
// One byte for each character; those above 0xFF become a question mark, so U+4E2D is sent as 3F.
Bytes Ansi(const std::u16string& s) {
  Bytes b;
  for (char16_t c : s) b.push_back(c <= 0xFF ? uint8_t(c) : uint8_t('?'));
  return b;
}
Bytes Cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
// The length counts the converted bytes, which equals the number of characters here. An empty text
// gives a single 0 byte.
Bytes LenText(const Image& im, size_t off, size_t chars) {
  Bytes t = Ansi(Text(im, off, chars));
  return Cat({uint8_t(t.size())}, t);
}

// One field of a parameter in the image, cut out of the field lists above.
struct Token {
  char kind;            // 'v' value, 't' text, 'h' hex
  size_t offset, size;  // size: bytes of a value, characters of a text
};
// Keeps the order of the list, which is the order of the bytes in the item. "684/1 685/2" gives
// two values, "t704:32" a text of up to 32 characters at 704.
std::vector<Token> Tokens(const std::string& text) {
  std::vector<Token> out;
  std::istringstream in(text);
  std::string t;
  while (in >> t) {
    if (t[0] == 't') {
      // The count is one less than the colon's position because the leading letter is skipped.
      auto c = t.find(':');
      out.push_back({'t', std::stoul(t.substr(1, c - 1)), std::stoul(t.substr(c + 1))});
    } else if (t[0] == 'h') {
      out.push_back({'h', std::stoul(t.substr(1)), 32});
    } else {
      auto s = t.find('/');
      out.push_back({'v', std::stoul(t.substr(0, s)), std::stoul(t.substr(s + 1))});
    }
  }
  return out;
}

// Values are compared byte by byte, texts only up to their end. Leftover bytes behind a terminator
// therefore do not count as a change.
bool Differs(const Image& a, const Image& b, const Token& t) {
  if (t.kind == 'v') return std::memcmp(a.bytes + t.offset, b.bytes + t.offset, t.size) != 0;
  return Text(a, t.offset, t.size) != Text(b, t.offset, t.size);
}

// Starts from sixteen zeros and fills in the digit pairs present, so a short text gives trailing
// zeros: "ff" becomes FF and fifteen zeros. A single last digit is dropped.
Bytes HexItem(const Image& im, size_t off) {
  std::u16string s = Text(im, off, 32);
  Bytes b(16, 0);
  // Setting bit 0x20 folds capitals to small letters, so 'A' and 'a' both give 10. Other
  // characters than hex digits are not caught.
  auto digit = [](char16_t c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
  // The second condition decides: a pair is read when both of its digits exist, which for 32
  // digits ends at i = 15.
  for (size_t i = 0; i + 1 < s.size() + 1 && 2 * i + 1 < s.size(); ++i)
    b[i] = uint8_t(digit(s[2 * i]) * 16 + digit(s[2 * i + 1]));
  return b;
}

// One walk entry: its name and its fields, and how the items are built.
struct Entry {
  // An id such as "77", or an id with a sub number such as "31/2".
  std::string name;
  // In the order in which the item sends them.
  std::vector<Token> fields;
};

// Expands the walk text into single names, then gives each its fields. The order of the result is
// the order of the items in a payload, so the two steps must not sort or merge anything.
std::vector<Entry> WalkEntries() {
  std::vector<std::string> names;
  std::istringstream in(kWalk);
  std::string tok;
  while (std::getline(in, tok, ',')) {
    // The pieces after a comma begin with a space, which would keep a name from matching below.
    tok.erase(0, tok.find_first_not_of(' '));
    auto dash = tok.find('-');
    // A dash without a slash is a range of ids, both ends included: "7-25" gives 19 names.
    if (dash != std::string::npos && tok.find('/') == std::string::npos) {
      for (int i = std::stoi(tok.substr(0, dash)); i <= std::stoi(tok.substr(dash + 1)); ++i)
        names.push_back(std::to_string(i));
    } else if (dash != std::string::npos) {  // "31/1-31/4"
      std::string id = tok.substr(0, tok.find('/'));
      // The second argument of substr is a count, so for "31/1-31/4" the first piece is "1-31";
      // stoi stops at the dash and gives 1. The second number is what follows the last slash, 4.
      int a = std::stoi(tok.substr(tok.find('/') + 1, dash)), b = std::stoi(tok.substr(tok.rfind('/') + 1));
      for (int k = a; k <= b; ++k) names.push_back(id + "/" + std::to_string(k));
    } else {
      names.push_back(tok);
    }
  }
  std::vector<Entry> out;
  for (const auto& n : names) {
    Entry e{n, {}};
    // Names with a sub number or a form of their own are handled before the plain list. That list
    // is looked up by the number in front, and at() throws for an id it does not hold. The sub
    // number gives the offset for two of them: "31/3" is 894 + 3 = 897 and "166/2" is 2311 + 2 =
    // 2313.
    if (n == "5")
      e.fields = Tokens("t78:100 t280:32 t346:32");
    else if (n == "117")
      e.fields = Tokens("t1818:100 t2020:32 t2086:32");
    else if (n == "6/0")
      e.fields = Tokens("672/2 t412:64");
    else if (n == "6/1")
      e.fields = Tokens("674/2 t542:64");
    else if (n == "6/2")
      e.fields = Tokens("1752/2 t1622:64");
    else if (n.rfind("31/", 0) == 0)
      e.fields = Tokens(std::to_string(894 + std::stoi(n.substr(3))) + "/1");
    else if (n.rfind("166/", 0) == 0)
      e.fields = Tokens(std::to_string(2311 + std::stoi(n.substr(4))) + "/1");
    else if (n == "85")
      e.fields = Tokens("t1033:16 t1067:16 t1101:16");
    else if (n == "90/1") {
      // Ten texts of 20 characters, 40 bytes apart with no terminator between them, from 1142 to
      // 1502. The two after them, at 1542 and 1582, belong to sub number 0.
      for (int i = 0; i < 10; ++i) e.fields.push_back({'t', size_t(1142 + 40 * i), 20});
    } else if (n == "90/0")
      e.fields = Tokens("t1542:20 t1582:20");
    else
      e.fields = Tokens(kPlain.at(std::stoi(n)));
    out.push_back(e);
  }
  return out;
}

// The items of one entry for the two images.
std::vector<Bytes> ModelItems(const Entry& e, const Image& old, const Image& neu) {
  // An entry whose fields are all unchanged sends nothing. For most forms below, one changed field
  // is enough to send all of them.
  bool any = false;
  for (const Token& t : e.fields) any = any || Differs(old, neu, t);
  if (!any) return {};
  const std::string& n = e.name;
  // The part after the slash; to be called for names that have one.
  auto sub = [&] { return uint8_t(std::stoi(n.substr(n.find('/') + 1))); };
  // The part before the slash, or the whole name. It becomes the first byte of the item.
  uint8_t id = uint8_t(std::stoi(n.substr(0, n.find('/'))));
  // All three lengths come first and the texts follow joined together. With "ab", "xyz" and an
  // empty third text, item 5 is 05 02 03 00 and then the five letters.
  if (n == "5" || n == "117") {
    Bytes item{id}, texts;
    for (const Token& t : e.fields) {
      Bytes a = Ansi(Text(neu, t.offset, t.size));
      item.push_back(uint8_t(a.size()));
      texts = Cat(texts, a);
    }
    return {Cat(item, texts)};
  }
  // The length stands before the u16 although the text comes after it: id, sub number, length, two
  // value bytes, text.
  if (id == 6) {
    Bytes a = Ansi(Text(neu, e.fields[1].offset, 64));
    return {Cat({6, sub(), uint8_t(a.size()), neu.bytes[e.fields[0].offset], neu.bytes[e.fields[0].offset + 1]}, a)};
  }
  if (id == 31 || id == 166) return {{id, sub(), neu.bytes[e.fields[0].offset]}};
  // Here each changed text is an item of its own, so one entry can give several. The texts of 85
  // are numbered from 1; those of 90 are counted from 0 after the sub number.
  if (id == 85 || id == 90) {
    std::vector<Bytes> items;
    for (size_t i = 0; i < e.fields.size(); ++i) {
      const Token& t = e.fields[i];
      if (!Differs(old, neu, t)) continue;
      Bytes head = id == 85 ? Bytes{85, uint8_t(i + 1)} : Bytes{90, sub(), uint8_t(i)};
      items.push_back(Cat(head, LenText(neu, t.offset, t.size)));
    }
    return items;
  }
  // The common form: the id, then the fields in list order. Entry 160 lists 2306 before 2305, so
  // values 2 and 1 there give a0 02 01.
  Bytes item{id};
  for (const Token& t : e.fields) {
    if (t.kind == 'v') item = Cat(item, Bytes(neu.bytes + t.offset, neu.bytes + t.offset + t.size));
    if (t.kind == 't') item = Cat(item, LenText(neu, t.offset, t.size));
    if (t.kind == 'h') item = Cat(item, HexItem(neu, t.offset));
  }
  return {item};
}

// Joins the items in walk order, without frame limits.
std::vector<Bytes> ModelAllItems(const Image& old, const Image& neu) {
  std::vector<Bytes> all;
  for (const Entry& e : WalkEntries())
    for (Bytes& b : ModelItems(e, old, neu)) all.push_back(b);
  return all;
}

// An item is never divided. The size is tested after an item has been added, so a frame may pass
// the limit by its last item. With a limit of 50 and items of 2 bytes, 22 items give 6 + 44 = 50
// and the frame stays open; the 23rd makes 52 and closes it at 46 bytes.
std::vector<Bytes> Split(const std::vector<Bytes>& items, size_t limit) {
  std::vector<Bytes> out;
  Bytes cur;
  for (const Bytes& it : items) {
    cur = Cat(cur, it);
    // The 6 is the frame's head, which counts toward the limit but is not part of the payload.
    if (6 + cur.size() > limit) out.push_back(std::move(cur)), cur.clear();
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

// Every field of the entry given a new value (texts: distinct letters, some filling the field).
void ChangeEntry(const Entry& e, Image& im, std::mt19937& rng) {
  for (const Token& t : e.fields) {
    if (t.kind == 'v') {
      // Never zero, so against a cleared image each byte of the value is a change.
      for (size_t i = 0; i < t.size; ++i) im.bytes[t.offset + i] = uint8_t(1 + rng() % 255);
    } else if (t.kind == 'h') {
      std::u16string s;
      // Digits and letters of both cases, since both must give the same bytes.
      for (int i = 0; i < 32; ++i) s += char16_t("0123456789abcdefABCDEF"[rng() % 22]);
      SetText(im, t.offset, 66, s);
    } else {
      // At least one character, so the text differs from an empty one.
      size_t n = 1 + rng() % t.size;
      if (rng() % 3 == 0) n = t.size;  // full texts, unterminated in the 20-character fields
      std::u16string s;
      // About a quarter are accented letters from 0xE0 to 0xF3. All stay below 0x100, so none
      // turns into a question mark.
      for (size_t i = 0; i < n; ++i) s += char16_t(rng() % 4 == 0 ? 0xE0 + rng() % 20 : 'a' + rng() % 26);
      // The 20-character fields take 40 bytes with no terminator. The other texts have room for
      // one, such as 202 bytes for 100 characters.
      SetText(im, t.offset, t.size == 20 ? 40 : 2 * t.size + 2, s);
    }
  }
}

// The default limit is far above the size of all items together, so a test that gives none gets at
// most one payload.
std::vector<Bytes> Build(const Image& old, const Image& neu, size_t limit = 100000) {
  return qlp::BuildParameterPayloads(old, neu, limit, kn::Latin1CodePage());
}

// Images must start equal in every byte, as any difference would be sent as a change.
Image Zero() {
  Image im;
  std::memset(im.bytes, 0, sizeof im.bytes);
  return im;
}

}  // namespace

// Changes one entry at a time against a cleared image, so a wrong or extra item can be traced to
// its name. Entries 85 and 90 can give several items, which is why the expected items are joined
// before the comparison.
TEST(ParameterWrite, EachParameterAloneGivesItsItem) {
  std::mt19937 rng(5);
  size_t entries = 0;
  for (const Entry& e : WalkEntries()) {
    Image old = Zero(), neu = Zero();
    ChangeEntry(e, neu, rng);
    std::vector<Bytes> want = ModelItems(e, old, neu);
    Bytes joined;
    for (const Bytes& b : want) joined = Cat(joined, b);
    std::vector<Bytes> got = Build(old, neu);
    ASSERT_EQ(got.size(), 1u) << e.name;
    EXPECT_EQ(ToHex(got[0]), ToHex(joined)) << e.name;
    ++entries;
  }
  EXPECT_EQ(entries, 167u);  // the walk names every written parameter once
}

// Rounds 0 and 2 change all entries at once and so check the order and the splitting. Round 1
// changes a single entry between two filled images and checks that nothing else is sent.
TEST(ParameterWrite, WholeImageInWalkOrderAndSplitByLinkKind) {
  std::mt19937 rng(9);
  for (int round = 0; round < 3; ++round) {
    Image old = Zero(), neu = Zero();
    for (const Entry& e : WalkEntries()) ChangeEntry(e, neu, rng);
    // The copy comes before the change, so the images differ in this entry alone. Index 7 is
    // parameter 9, after 4, 5, the three parts of 6, 7 and 8.
    if (round == 1) old = neu, ChangeEntry(WalkEntries()[7], neu, rng);  // one change only
    std::vector<Bytes> items = ModelAllItems(old, neu);
    for (int kind : {1, 2, 3, 4, 5, 7}) {
      size_t limit = qlp::ParameterFrameLimit(kind);
      // Kinds 4 and 5 close their frames past 50 bytes, the other kinds tried here past 500.
      EXPECT_EQ(limit, kind == 4 || kind == 5 ? 50u : 500u);
      std::vector<Bytes> got = Build(old, neu, limit);
      std::vector<Bytes> want = Split(items, limit);
      ASSERT_EQ(got.size(), want.size()) << kind;
      for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(ToHex(got[i]), ToHex(want[i])) << kind << " frame " << i;
    }
    Image a = neu;
    EXPECT_TRUE(Build(a, neu, 50).empty());  // identical images send nothing
  }
}

TEST(ParameterWrite, ItemBytes) {
  struct Case {
    const char* what;
    void (*change)(Image&);
    const char* want;
  };
  // Each string is the whole payload, beginning with the id in hex. For "06 01 01 50 00 68" that
  // is id 6, sub number 1, length 1, the u16 0x0050 and the letter h. The 20-character case also
  // sets the byte after the field, at 1542: the text must end at 20 (14 in hex), and the Z appears
  // in an item of its own with sub number 0.
  const Case cases[] = {
      {"u16 at 685 goes with the u8 at 684",
       [](Image& im) { im.bytes[684] = 7, im.bytes[685] = 0x34, im.bytes[686] = 0x12; }, "0b 07 34 12"},
      {"second text of 5 sends all three", [](Image& im) { SetText(im, 78, 202, u"ab"), SetText(im, 280, 66, u"xyz"); },
       "05 02 03 00 61 62 78 79 7a"},
      {"6 sub 1: length, u16, text",
       [](Image& im) {
         im.bytes[674] = 0x50;
         SetText(im, 542, 130, u"h");
       },
       "06 01 01 50 00 68"},
      {"31 sub 3", [](Image& im) { im.bytes[897] = 9; }, "1f 03 09"},
      {"166 sub 2", [](Image& im) { im.bytes[2313] = 4; }, "a6 02 04"},
      {"160 sends 2306 first", [](Image& im) { im.bytes[2305] = 1, im.bytes[2306] = 2; }, "a0 02 01"},
      {"171 sends 2324 third", [](Image& im) { im.bytes[2324] = 3; }, "ab 00 00 03"},
      {"85: only the changed texts, by number",
       [](Image& im) { SetText(im, 1033, 34, u"a"), SetText(im, 1101, 34, u"cc"); }, "55 01 01 61 55 03 02 63 63"},
      {"90: one of ten texts, with its index", [](Image& im) { SetText(im, 1142 + 40 * 4, 40, u"q"); },
       "5a 01 04 01 71"},
      {"90 sub 0: the second text", [](Image& im) { SetText(im, 1582, 40, u"r"); }, "5a 00 01 01 72"},
      {"20-character text without terminator",
       [](Image& im) { SetText(im, 1502, 40, u"ABCDEFGHIJKLMNOPQRST"), im.bytes[1542] = 'Z'; },
       "5a 01 09 14 41 42 43 44 45 46 47 48 49 4a 4b 4c 4d 4e 4f 50 51 52 53 54 5a 00 00 01 5a"},
      {"hex text two digits a byte", [](Image& im) { SetText(im, 812, 66, u"00112233445566778899aAbBcCdDeEfF"); },
       "1c 00 11 22 33 44 55 66 77 88 99 aa bb cc dd ee ff"},
      {"texts beyond the code page", [](Image& im) { SetText(im, 704, 66, u"a\u00e7\u4e2d"); }, "14 03 61 e7 3f"},
      {"u32 47", [](Image& im) { im.bytes[907] = 1, im.bytes[910] = 4; }, "2f 01 00 00 04"},
  };
  for (const Case& c : cases) {
    // Both images are cleared for each case, so the change under test is the sole difference.
    Image old = Zero(), neu = Zero();
    c.change(neu);
    std::vector<Bytes> got = Build(old, neu);
    ASSERT_EQ(got.size(), 1u) << c.what;
    EXPECT_EQ(ToHex(got[0]), ToHex(Hex(c.want))) << c.what;
  }
}

// Checks where a text ends when its field holds more than the text, or has no terminator at all.
TEST(ParameterWrite, TextsCompareWithinTheirFields) {
  Image old = Zero(), neu = Zero();
  SetText(old, 704, 66, u"same");
  SetText(neu, 704, 66, u"same");
  // "same" takes bytes 704 to 711 and its terminator the next two, so this byte lies beyond the
  // text.
  neu.bytes[704 + 12] = 'x';  // bytes after the terminator are not part of the text
  EXPECT_TRUE(Build(old, neu).empty());
  // A file's text may fill its field: it is read and sent within it.
  for (int i = 0; i < 33; ++i) neu.bytes[704 + 2 * i] = 'k';
  // 33 characters from 704 reach up to 769 and overwrite the terminator, which leaves nothing
  // between the two texts.
  neu.bytes[770] = 'n';  // the next field's first character is not read into it
  std::vector<Bytes> got = Build(old, neu);
  ASSERT_EQ(got.size(), 1u);
  // The item has its id, the length 32 and 32 characters, 34 bytes in all. The next item therefore
  // starts at index 34.
  EXPECT_EQ(got[0][0], 20);
  EXPECT_EQ(got[0][1], 32);
  EXPECT_EQ(got[0][34], 21);  // then item 21 for the text at 770
  // An emptied hex text sends sixteen zero bytes.
  old = Zero(), neu = Zero();
  // The text is in the old image alone, so the change is its removal.
  SetText(old, 2152, 66, u"ff");
  got = Build(old, neu);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(ToHex(got[0]), ToHex(Cat({116}, Bytes(16, 0))));
}

TEST(ParameterWrite, OneByteChangesOnServerLinksGiveShortFrames) {
  Image old = Zero(), neu = Zero();
  const int offsets[] = {891, 892, 893, 894, 899, 900, 911, 912, 913, 914,
                         915, 916, 917, 918, 949, 950, 951, 952, 954, 955};
  // These offsets are all one-byte parameters with an item to themselves, an id and a value.
  for (int o : offsets) neu.bytes[o] = 1;
  std::vector<Bytes> got = Build(old, neu, qlp::ParameterFrameLimit(5));
  ASSERT_EQ(got.size(), 1u);  // 20 items of 2 bytes: 46 bytes of message, one frame
  // Four more items make 24. The walk puts 2335 last of them, as parameter 187 or bb in hex. The
  // first 23 take 46 bytes, which with the head is 52 and closes the frame, and the last item goes
  // alone into the second.
  neu.bytes[2335] = 5, neu.bytes[2334] = 4, neu.bytes[2330] = 6, neu.bytes[966] = 1;
  got = Build(old, neu, qlp::ParameterFrameLimit(5));
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].size(), 46u);  // closed as soon as it passes 50 with its head
  EXPECT_EQ(ToHex(got[1]), "bb 05");
}

// Follows the count of frames still out. A true result from ParameterFrameAcknowledged marks the
// end of a write and comes once, with the last frame, if no frame failed.
TEST(ParameterWriteState, CountsFramesAndReportsOneEnd) {
  qlp::LinkMarkers m;
  EXPECT_FALSE(qlp::ParameterFrameAcknowledged(m));  // nothing out: a stray acknowledgement ends nothing
  ASSERT_TRUE(qlp::BeginParameterWrite(m, 3));
  EXPECT_FALSE(qlp::BeginParameterWrite(m, 1));  // refused while frames are out
  EXPECT_FALSE(qlp::ParameterFrameAcknowledged(m));
  EXPECT_FALSE(qlp::ParameterFrameAcknowledged(m));
  // Two of three frames are answered, and neither of them reported the end.
  EXPECT_EQ(m.writesInFlight, 1);
  EXPECT_TRUE(qlp::ParameterFrameAcknowledged(m));
  EXPECT_EQ(m.writesInFlight, 0);
  EXPECT_FALSE(qlp::ParameterFrameAcknowledged(m));

  // One refused frame fails the write; its queued frames still count until answered.
  ASSERT_TRUE(qlp::BeginParameterWrite(m, 3));
  qlp::ParameterFrameFailed(m);
  // The failed frame counts as answered, so 3 becomes 2. A new write stays refused until those two
  // are answered as well.
  EXPECT_EQ(m.writesInFlight, 2);
  EXPECT_FALSE(qlp::BeginParameterWrite(m, 2));
  EXPECT_FALSE(qlp::ParameterFrameAcknowledged(m));
  EXPECT_FALSE(qlp::ParameterFrameAcknowledged(m));  // the last frame: no end for a failed write
  EXPECT_EQ(m.writesInFlight, 0);
  // Starting a write clears the earlier failure, so its single frame reports the end again.
  ASSERT_TRUE(qlp::BeginParameterWrite(m, 1));
  EXPECT_TRUE(qlp::ParameterFrameAcknowledged(m));  // the next write is good again
}
