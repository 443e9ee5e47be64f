// Timed run, by hand (not a test): the spreadsheet export of 50 records (every column)
// through the automation client into the out-of-process stand-in, registered for the run
// and removed after. Prints cells/s against the same calls into an in-process target that
// only counts them (the export's own cost), and against the rate of the plainest call into
// the same server (Application.Visible := false, its id looked up once), same run.
#include <windows.h>
// after windows.h
#include <oleauto.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "legacy/console/export/export_rules.h"
#include "legacy/console/export/win/sheet_client.h"
#include "standins/sheet_server/sheet_clsid.h"
#include "support/paths.h"
#include "support/program_folder.h"

namespace {

constexpr size_t kRecords = 50;

// Writes the text and its terminator by memcpy, since some column offsets are odd.
void Put(uint8_t* at, const std::string& text) {
  for (size_t i = 0; i <= text.size(); ++i) {
    const char16_t c = i < text.size() ? char16_t(text[i]) : u'\0';
    std::memcpy(at + 2 * i, &c, 2);
  }
}

// Counter ticks divided by ticks per second. The frequency is fixed while the system runs, so
// asking for it after the measurement changes nothing.
double Seconds(LARGE_INTEGER a, LARGE_INTEGER b) {
  LARGE_INTEGER f;
  QueryPerformanceFrequency(&f);
  return double(b.QuadPart - a.QuadPart) / double(f.QuadPart);
}

// Sets the key's default value, which is what a null value name means. The size is in bytes and
// includes the terminator, hence 2 * (length + 1). If the key can't be made, this returns
// silently.
void SetKey(const std::wstring& key, const std::wstring& value) {
  HKEY k;
  if (RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr) != 0) return;
  RegSetValueExW(k, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), DWORD(2 * (value.size() + 1)));
  RegCloseKey(k);
}

class CountingSheet : public konsol::SheetTarget {
 public:
  size_t cells = 0;
  bool Begin() override { return true; }
  bool SetCell(uint32_t, uint32_t, const std::u16string&) override {
    ++cells;
    return true;
  }
  bool SetNextColumnWidth(uint32_t, int32_t) override { return true; }
  bool SaveAs(const std::u16string&) override { return true; }
};

}  // namespace

int wmain() {
  std::vector<kn::PositionRow> rows(kRecords);
  std::memset(rows.data(), 0, rows.size() * sizeof(kn::PositionRow));
  for (kn::PositionRow& r : rows) {
    for (uint16_t off : konsol::kExportColumnOffsets) Put(r.bytes + off, "12");
    // After the column fill, because 272 is one of the offsets and would otherwise ask for 12
    // entries.
    Put(r.bytes + 272, "1");
  }
  const kn::PositionRowSet set{uint32_t(kRecords), rows.data()};
  konsol::ColumnChoice all;
  all.fill(true);

  // COM goes from the program identifier to the class id and from there to LocalServer32, so both
  // keys are needed. The executable's path is quoted in case it contains spaces.
  const std::wstring clsidKey = std::wstring(L"CLSID\\") + kSheetServerClsidText;
  const std::wstring exe =
      kn_test::Widen(kn_test::WinPath(std::string(KN_BINARY_DIR) + "/standins-out/sheet_server.exe"));
  SetKey(L"Excel.Application\\CLSID", kSheetServerClsidText);
  SetKey(clsidKey + L"\\LocalServer32", L"\"" + exe + L"\"");
  const std::wstring out = kn_test::FreshFolder("sheet_timing") + L"book.xls";

  CountingSheet counting;
  LARGE_INTEGER t0, t1, t2;
  QueryPerformanceCounter(&t0);
  // This run also supplies the cell count for both rates, since the automation client doesn't
  // report one.
  konsol::ExportPositionsSpreadsheet(
      set, all, [](uint32_t) { return std::u16string(u"Heading"); }, u"x", counting);
  QueryPerformanceCounter(&t1);
  bool created = false;
  // The interval covers the whole call, including the start of the server and the saving, not just
  // the cell writes.
  const bool ok = konsol::ExportToSpreadsheet(set, all, out, &created);
  QueryPerformanceCounter(&t2);
  // The plainest call, 500 times.
  double calls = 0;
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  {
    CLSID clsid;
    void* app = nullptr;
    if (SUCCEEDED(CLSIDFromProgID(L"Excel.Application", &clsid)) &&
        SUCCEEDED(CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch, &app))) {
      IDispatch* d = static_cast<IDispatch*>(app);
      // A property put has to pass its value as an argument named DISPID_PROPERTYPUT; that is what
      // put is for in the DISPPARAMS below.
      DISPID id, put = DISPID_PROPERTYPUT;
      LPOLESTR name = const_cast<LPOLESTR>(L"Visible");
      // Outside the timed loop, so the 500 calls measure Invoke alone.
      d->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id);
      VARIANT v;
      VariantInit(&v);
      v.vt = VT_BOOL;
      v.boolVal = VARIANT_FALSE;
      DISPPARAMS p = {&v, &put, 1, 1};
      LARGE_INTEGER c0, c1;
      QueryPerformanceCounter(&c0);
      for (int i = 0; i < 500; ++i)
        d->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &p, nullptr, nullptr, nullptr);
      QueryPerformanceCounter(&c1);
      // Stays 0 if the server couldn't be created, and the printout then gives a ratio of 0
      // instead of dividing.
      calls = 500 / Seconds(c0, c1);
      // The object must be released before CoUninitialize.
      d->Release();
    }
  }
  CoUninitialize();
  // Removes both keys once the last server has been started. A run that is broken off before this
  // leaves them registered.
  RegDeleteTreeW(HKEY_CLASSES_ROOT, L"Excel.Application");
  RegDeleteTreeW(HKEY_CLASSES_ROOT, clsidKey.c_str());

  // t0 to t1 is the counting target and t1 to t2 the automation client, both over the same number
  // of cells.
  const double base = double(counting.cells) / Seconds(t0, t1), rate = double(counting.cells) / Seconds(t1, t2);
  std::printf(
      "%s: %zu cells in %.2f s: %.0f cells/s through the stand-in; plainest call %.0f/s (ratio %.2f); in process "
      "%.0f cells/s (ratio %.6f)\n",
      ok ? "exported" : "FAILED", counting.cells, Seconds(t1, t2), rate, calls, calls > 0 ? rate / calls : 0.0, base,
      rate / base);
  // The exit code follows the export alone; the plainest call doesn't affect it.
  return ok ? 0 : 1;
}
