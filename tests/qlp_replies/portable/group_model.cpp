/*
 * Builds a parameter-group reply and the readout it should leave, both from one layout string.
 * EncodeGroup feeds the layout's tokens in order to an Encoder, which appends the bytes sent to a
 * payload and writes the expected result at the token's own offset in a zeroed readout. Token
 * order therefore fixes the payload, while the numbers in the tokens fix the readout. A running
 * counter supplies the generated bytes and letters, so moving a token also changes the values of
 * those after it. ReadoutText reads a text back out of such a readout.
 */
#include "group_model.h"

#include <cstdio>
#include <sstream>
#include <stdexcept>

namespace kn_test {

// Tests also pick entries by position: index 6 must stay group 7 and index 14 must stay group
// 0xF0. A layout split over several string literals needs a space at the end of each piece but the
// last, because adjacent literals are joined directly and two tokens would run together.
const std::vector<GroupCase>& GroupLayouts() {
  static const std::vector<GroupCase> cases = {
      {0, "t5:8 t23:8 t41:8 P"},
      {2, "77 676:2 l78:100 l280:32 l346:32"},
      {3, "l412:64 l542:64 672:2 674:2"},
      {4, "678:2 680:2 682:2 684 685:2 906 1139 1756:2"},
      {5, "f693 687:2 689:2 691:2 962 963 964 965"},
      {6, "694:2 696:2 698:2 700:2 702:2 953 l1622:64 1752:2"},
      {7, "c804:2 t704:32 t770:16 c805:1 1135 1136:2 t1033:16 t1067:16 t1101:16"},
      {8, "f806 807 808 811 809:2 h812"},
      {9,
       "891 894 895 896 897 892 899 900 902:4 893 t59:8 898 907:4 911-918 919:4 923:4 927:4 931:4 935-946 "
       "947:2 949 950 951 952 954 955 958:2 960:2 956:2 966 t967:32 1138 1140 1141 t1142:20 t1182:20 "
       "t1222:20 t1262:20 t1302:20 t1342:20 t1382:20 t1422:20 t1462:20 t1502:20 t1542:20 t1582:20 "
       "1798-1803 1804:2 1806:2 1808-1815 2220 1816 1817 2218 2219 h2152 2221-2231 2232:2 2234-2247 "
       "2282-2287"},
      {10, "I"},
      {11, "W"},
      {12, "901"},
      {13, "878-882 883:2 887:4 1754 1755 1758 1759"},
      {15, "l1818:100 l2020:32 l2086:32"},
      {0xF0, "c804:2 t704:32 t770:16 c805:1 1135 1136:2 k1033:16 k1067:16 k1101:16 l2248:16"},
      {0xF1,
       "891 894 895 896 897 898 892 899 900 893 911-918 935-946 949 950 951 952 954 955 966 1138 1140 "
       "1141 1798 947:2 958:2 960:2 956:2 902:4 907:4 919:4 923:4 927:4 931:4"},
      {0xF2, "t967:32 t1542:20 t1582:20"},
      {0xF3, "t1142:20 t1182:20 t1222:20"},
      {0xF4, "t1262:20 t1302:20 t1342:20"},
      {0xF5, "t1382:20 t1422:20 t1462:20"},
      {0xF6,
       "1799-1803 1804:2 1806:2 1808-1815 2220 1816 1817 2218 2219 h2152 2221-2231 2232:2 2234-2247 "
       "2282-2287"},
      {0xFE,
       "IW 77 893 693 891 894 804 806 895-898 892 901 805 911-913 915 914 916-918 944-946 951 952 955 954 "
       "966 1754 962 1138 1141 949 1799 1800 1812 1809-1811 684 811 807 808 878-882 900 906 899 935-943 "
       "950 953 963-965 1135 1139 1140 1755 1758 1759 1798 676:2 672:2 674:2 678:2 680:2 682:2 685:2 "
       "687:2 689:2 691:2 694:2 696:2 698:2 700:2 702:2 809:2 883:2 947:2 958:2 960:2 956:2 1136:2 "
       "1752:2 1756:2 887:4 902:4 907:4 h812 919:4 923:4 927:4 931:4 4 l5:8 l23:8 l41:8 l59:8 l78:100 "
       "l280:32 l346:32 l412:64 l542:64 l1622:64 l704:32 l770:16 l967:32 l1760:18 1801-1803 1804:2 "
       "1806:2 1808 1813-1815 2218 2220 2226-2229 2225 2230 2231 2234-2236 2244 2247 2245 2246 "
       "2282-2284 1816 1817 2219 h2152 l1818:100 l2020:32 l2086:32 2221-2224 2232:2 2237-2243 l2248:16 "
       "2287 2285 2286 2289-2293 2296 2294 2298-2302 2304 2306 2308-2312 2288 2295 2297 2303 2305 2307 "
       "2313-2317 2319-2321 2323-2327 2330 2335 2333 2334 2318 2322 2328 2329 2331:2"},
      {0xFF,
       "IW 4 t5:8 t23:8 t41:8 t59:8 77 893 676:2 t78:100 t280:32 t346:32 t412:64 t542:64 672:2 674:2 "
       "678:2 680:2 682:2 685:2 684 693 687:2 689:2 691:2 694:2 696:2 698:2 700:2 702:2 891 894 t704:32 "
       "t770:16 804 811 809:2 h812 807 808 806 878-882 887:4 883:2 900 906 895-898 892 901 899 805 "
       "902:4 907:4 911-918 919:4 923:4 927:4 931:4 935-946 947:2 949-955 962 958:2 960:2 956:2 963-966 "
       "t967:32 1135 1138 1136:2 1139 t1622:64 1752:2 1141 1140 1754 1755 1756:2 t1760:18 1758 1759 "
       "1798"},
  };
  return cases;
}

namespace {

class Encoder {
 public:
  // The payload starts with the group byte, so the first field is at payload index 1. Seed 1
  // starts the counter at 48 and seed 2 at 85, which gives the same layout different values.
  Encoder(uint8_t group, int seed) : next_(uint32_t(seed * 37 + 11)), readout_(2985, 0) { payload_.push_back(group); }

  // Skips zero, so a stored byte can be told from an untouched one in the cleared readout. The low
  // byte of 7n+3 is zero at n = 219, for example, and the loop then moves on to 220. The first
  // byte for seed 1 is 48*7+3 = 339, cut to 83.
  uint8_t NextByte() {
    uint8_t b;
    do b = uint8_t(next_++ * 7 + 3);
    while (b == 0);
    return b;
  }
  // Stays within A to Z, so a generated text has no zero that would end it early.
  char NextLetter() { return char('A' + (next_++ % 26)); }

  // A wide field has the same byte order in the payload and in the readout, so it is copied byte
  // by byte without a swap.
  void Number(size_t offset, size_t width) {
    for (size_t i = 0; i < width; ++i) {
      uint8_t b = NextByte();
      payload_.push_back(b);
      readout_[offset + i] = b;
    }
  }
  // Writes two bytes a character, low byte first, and touches the readout alone. No terminator is
  // written: the zeros already there serve as one.
  void Wide(size_t offset, const std::string& s) {
    for (size_t i = 0; i < s.size(); ++i) {
      readout_[offset + 2 * i] = uint8_t(s[i]);
      readout_[offset + 2 * i + 1] = 0;
    }
  }
  std::string Letters(size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += NextLetter();
    return s;
  }
  // Adds no length byte; a caller whose field has one must push it first.
  void Raw(const std::string& s) { payload_.insert(payload_.end(), s.begin(), s.end()); }
  // Low byte first: 0xA1B2C3D4 goes out as D4 C3 B2 A1.
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) payload_.push_back(uint8_t(v >> (8 * i)));
  }
  // From the top: 6 bits of years since 2000, 4 of month, 5 of day, 5 of hour, 6 of minute and 6
  // of second. 2021-03-04 05:06:07 packs to 0x54C85187. The parts are not masked, so a year past
  // 2063 would lose its top bits.
  static uint32_t Packed(int y, int mo, int d, int h, int mi, int s) {
    return (uint32_t(y - 2000) << 26) | (uint32_t(mo) << 22) | (uint32_t(d) << 17) | (uint32_t(h) << 12) |
           (uint32_t(mi) << 6) | uint32_t(s);
  }
  // The underscore belongs to the stamp, so callers append it straight to a name. With a
  // four-digit year it is 20 characters.
  static std::string Stamp(int y, int mo, int d, int h, int mi, int s) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "_%04d-%02d-%02d %02d:%02d:%02d", y, mo, d, h, mi, s);
    return buf;
  }

  // Sends a length of 6, six letters and the packed time, 11 bytes in all. The readout gets the
  // name and the stamp joined into one text.
  void Wireless() {
    std::string name = "ZB" + Letters(4);
    payload_.push_back(uint8_t(name.size()));
    Raw(name);
    U32(Packed(2021, 3, 4, 5, 6, 7));
    Wide(2624, name + Stamp(2021, 3, 4, 5, 6, 7));
  }

  // The payload calls must stay in this order, since they are the byte order of the reply. The
  // Wide calls between them do not affect it.
  void Identity(bool wireless) {
    // Above 2147483647, so reading the serial as a signed number would give a different text.
    U32(4000000001u);
    Wide(2336, "4000000001");
    // main firmware: major 3, minor 4
    payload_.push_back(3);
    payload_.push_back(4);
    U32(Packed(2019, 5, 6, 7, 8, 9));
    std::string main = "MAIN" + Letters(3);
    payload_.push_back(uint8_t(main.size()));
    Raw(main);
    Wide(2752, main);
    Wide(2368, main + "_V03.04" + Stamp(2019, 5, 6, 7, 8, 9));
    // second firmware: major 0 gives no version part
    payload_.push_back(0);
    payload_.push_back(9);
    U32(Packed(2020, 11, 12, 13, 14, 15));
    std::string second = "SECOND";
    payload_.push_back(uint8_t(second.size()));
    Raw(second);
    Wide(2816, second);
    Wide(2496, second + Stamp(2020, 11, 12, 13, 14, 15));
    payload_.push_back(2);
    readout_[2984] = 2;
    // Four different bytes, so a wrong byte order would show in readout bytes 0 to 3.
    U32(0xA1B2C3D4u);
    readout_[0] = 0xD4, readout_[1] = 0xC3, readout_[2] = 0xB2, readout_[3] = 0xA1;
    // The wireless part sits between the u32 and the two closing texts; without it the texts
    // follow at once.
    if (wireless) Wireless();
    std::string sim = Letters(32), modem = Letters(20);
    Raw(sim);
    Raw(modem);
    Wide(2880, sim.substr(0, 31));  // identity texts keep their terminator
    Wide(2944, modem.substr(0, 19));
  }

  // Whole-word tokens are tested first, then the leading letter, then ranges and plain numbers. A
  // token that fits none of these ends in std::stoul, which throws on text without a leading
  // number.
  void Token(const std::string& tok) {
    auto colon = tok.find(':');
    // Reads the offset between a prefix and the colon: "l78:100" from position 1 gives 78. Without
    // a colon the count is huge and substr stops at the end of the token, so "f693" works too.
    auto num = [&](size_t from) { return size_t(std::stoul(tok.substr(from, colon - from))); };
    size_t arg = colon == std::string::npos ? 0 : size_t(std::stoul(tok.substr(colon + 1)));
    if (tok == "I" || tok == "IW") return Identity(tok == "IW");
    if (tok == "W") return Wireless();
    if (tok == "P") {
      // Adds nothing to the payload, because the flag is derived from the text at 5 that an
      // earlier token has already sent.
      readout_[4] = 1;  // the first text's first byte is a letter
      return;
    }
    switch (tok[0]) {
      case 'f': {
        // The byte is never zero, so the expected flag is 1 whatever its value.
        uint8_t b = NextByte();
        payload_.push_back(b);
        readout_[num(1)] = 1;
        return;
      }
      case 'c': {
        uint8_t v = uint8_t(arg);  // the top value still passes
        payload_.push_back(v);
        readout_[num(1)] = v;
        return;
      }
      case 't': {
        // Exactly this many bytes are sent, without a length byte.
        std::string s = Letters(arg);
        Raw(s);
        Wide(num(1), s);
        return;
      }
      case 'l':
      case 'k': {
        // announced longer than the field: the field keeps its characters, the reply is read on
        std::string s = Letters(arg + 3);
        payload_.push_back(uint8_t(s.size()));
        Raw(s);
        Wide(num(1), s.substr(0, arg));
        return;
      }
      case 'h': {
        // Sixteen bytes become 32 lower-case digits, high half first: 0x53 gives "53".
        static const char* digits = "0123456789abcdef";
        std::string hex;
        for (int i = 0; i < 16; ++i) {
          uint8_t b = NextByte();
          payload_.push_back(b);
          hex += digits[b >> 4];
          hex += digits[b & 15];
        }
        Wide(num(1), hex);
        return;
      }
      default:
        break;
    }
    auto dash = tok.find('-');
    if (dash != std::string::npos) {
      // Both ends are included: "911-918" gives eight one-byte fields.
      size_t a = std::stoul(tok.substr(0, dash)), b = std::stoul(tok.substr(dash + 1));
      for (size_t o = a; o <= b; ++o) Number(o, 1);
      return;
    }
    // "901" is one byte at 901, "902:4" is four bytes from 902.
    Number(num(0), colon == std::string::npos ? 1 : arg);
  }

  EncodedGroup Done() { return {payload_, readout_}; }

 private:
  uint32_t next_;
  std::vector<uint8_t> payload_;
  std::vector<uint8_t> readout_;
};

}  // namespace

EncodedGroup EncodeGroup(const GroupCase& c, int seed) {
  Encoder e(c.group, seed);
  std::istringstream in(c.layout);
  std::string tok;
  while (in >> tok) e.Token(tok);
  return e.Done();
}

// Stops at a zero character or after maxChars and does not check the size of r, so offset + 2 *
// maxChars must lie within it. Asking for one character more than a text may hold shows whether
// its terminator is there.
std::u16string ReadoutText(const std::vector<uint8_t>& r, size_t offset, size_t maxChars) {
  std::u16string s;
  for (size_t i = 0; i < maxChars; ++i) {
    char16_t c = char16_t(r[offset + 2 * i] | (r[offset + 2 * i + 1] << 8));
    if (!c) break;
    s += c;
  }
  return s;
}

}  // namespace kn_test
