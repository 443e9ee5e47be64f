/*
 * Walks a dialog resource field by field and collects its control ids, for both the plain and the
 * extended layout. The reader holds the position and a failure flag that stays set: once a read
 * would pass the end, later reads yield zero, and the flag decides whether the ids are kept. A
 * missing or malformed template is reported through Fail and gives an empty list.
 */
#include "framework/test_driver/dialog_template.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "framework/test_driver/test_driver.h"

namespace fw::test {
namespace {

// Reads the template's bytes in order, never past its end.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
  bool Ok() const { return m_ok; }
  uint16_t Word() {
    uint16_t v = 0;
    Take(&v, 2);
    return v;
  }
  uint32_t Dword() {
    uint32_t v = 0;
    Take(&v, 4);
    return v;
  }
  void Skip(size_t n) { Take(nullptr, n); }
  // A null-terminated UTF-16 string.
  void SkipString() {
    while (m_ok && Word() != 0) {
    }
  }
  // A string or, after 0xFFFF, one ordinal.
  void SkipNameOrOrdinal() {
    uint16_t first = Word();
    if (first == 0xFFFF)
      Word();
    else if (first != 0)
      SkipString();
  }
  // Rounds up to a multiple of 4 counted from the template's start: position 18 skips 2 bytes,
  // position 20 none.
  void AlignDword() { Skip((4 - m_pos % 4) % 4); }

 private:
  void Take(void* out, size_t n) {
    // m_pos never exceeds m_size, so the subtraction cannot wrap, whereas m_pos + n could for a
    // huge n.
    if (!m_ok || n > m_size - m_pos) {
      m_ok = false;
      return;
    }
    if (out) std::memcpy(out, m_data + m_pos, n);
    m_pos += n;
  }
  const uint8_t* m_data;
  size_t m_size;
  size_t m_pos = 0;
  bool m_ok = true;
};

std::string Name(UINT templateId) { return "dialog template " + std::to_string(templateId); }

}  // namespace

std::vector<int> TemplateControlIds(HMODULE module, UINT templateId) {
  std::vector<int> ids;
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(templateId), MAKEINTRESOURCEW(5));  // RT_DIALOG
  HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
  const auto* bytes = loaded ? static_cast<const uint8_t*>(LockResource(loaded)) : nullptr;
  if (!bytes) {
    Fail(Name(templateId) + ": not in the module");
    return ids;
  }
  Reader r(bytes, SizeofResource(module, found));
  uint16_t version = r.Word();
  uint16_t signature = r.Word();
  // An extended template opens with these two words; in a plain one the same four bytes are the
  // low and high halves of the style.
  const bool extended = version == 1 && signature == 0xFFFF;
  uint32_t style;
  if (extended) {
    r.Dword();  // help id
    r.Dword();  // extended style
    style = r.Dword();
  } else {
    style = uint32_t(version) | uint32_t(signature) << 16;
    r.Dword();  // extended style
  }
  uint16_t count = r.Word();
  r.Skip(8);              // position and size
  r.SkipNameOrOrdinal();  // menu
  r.SkipNameOrOrdinal();  // class
  r.SkipString();         // caption
  if (style & (DS_SETFONT | DS_SHELLFONT)) {
    r.Word();                 // point size
    if (extended) r.Skip(4);  // weight, italic, character set
    r.SkipString();           // face name
  }
  for (uint16_t i = 0; i < count && r.Ok(); ++i) {
    // Items start on 4-byte boundaries, but the strings before them can end between two.
    r.AlignDword();
    int id;
    if (extended) {
      r.Skip(12);  // help id, extended style, style
      r.Skip(8);
      id = int(int32_t(r.Dword()));
    } else {
      r.Skip(8);  // style, extended style
      r.Skip(8);
      // Sign extension turns a plain template's 0xFFFF into -1, the same value an extended
      // template's 0xFFFFFFFF gives.
      id = int(int16_t(r.Word()));
    }
    r.SkipNameOrOrdinal();  // class
    r.SkipNameOrOrdinal();  // text
    r.Skip(r.Word());       // creation data
    if (r.Ok()) ids.push_back(id);
  }
  if (!r.Ok()) {
    Fail(Name(templateId) + ": malformed");
    // Ids read before the damage are dropped, so a partial list is not taken for the whole
    // template.
    ids.clear();
  }
  return ids;
}

bool ExpectTemplateControls(HMODULE module, UINT templateId, const std::vector<int>& ids) {
  // When the template cannot be read the list is empty, so each requested id is reported as well.
  std::vector<int> present = TemplateControlIds(module, templateId);
  bool all = true;
  for (int id : ids) {
    if (std::find(present.begin(), present.end(), id) == present.end()) {
      Fail(Name(templateId) + " has no control " + std::to_string(id));
      all = false;
    }
  }
  return all;
}

}  // namespace fw::test
