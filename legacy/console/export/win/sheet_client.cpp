/*
 * Writes position rows into a spreadsheet program by late-bound COM automation: members are found
 * by name at run time, so no type library is needed. ExportToSpreadsheet starts the program
 * through ComSheet and hands that object to ExportPositionsSpreadsheet, which drives it through
 * the SheetTarget interface. Begin must succeed first, since it fetches the sheet and cell objects
 * the later calls work on. Failures travel as null pointers and false results; no exception or
 * message is raised here.
 */
#include "legacy/console/export/win/sheet_client.h"

#include <oleauto.h>

#include <vector>

#include "framework/strings.h"

namespace konsol {

namespace {

// One VARIANT argument list, owned.
class Args {
 public:
  Args& Int(int32_t v) {
    VARIANT x;
    VariantInit(&x);
    x.vt = VT_I4;
    x.lVal = v;
    m_v.push_back(x);
    return *this;
  }
  Args& Bool(bool v) {
    VARIANT x;
    VariantInit(&x);
    x.vt = VT_BOOL;
    // Automation's true is -1 (VARIANT_TRUE), not 1, so the bool is translated rather than cast.
    x.boolVal = v ? VARIANT_TRUE : VARIANT_FALSE;
    m_v.push_back(x);
    return *this;
  }
  Args& Text(const std::wstring& v) {
    VARIANT x;
    VariantInit(&x);
    x.vt = VT_BSTR;
    x.bstrVal = SysAllocStringLen(v.data(), UINT(v.size()));
    m_v.push_back(x);
    return *this;
  }
  ~Args() {
    for (VARIANT& v : m_v) VariantClear(&v);
  }
  // In the order Invoke wants them: last first.
  std::vector<VARIANT> Reversed() const { return std::vector<VARIANT>(m_v.rbegin(), m_v.rend()); }

 private:
  std::vector<VARIANT> m_v;
};

// A null object gives E_POINTER, which lets callers chain lookups and test only the last result.
HRESULT IdOf(IDispatch* object, const wchar_t* name, DISPID* id) {
  if (!object) return E_POINTER;
  LPOLESTR n = const_cast<LPOLESTR>(name);
  return object->GetIDsOfNames(IID_NULL, &n, 1, LOCALE_USER_DEFAULT, id);
}

// Arguments go in reversed: Item(2, 3) := "x" is sent as "x", 3, 2. With `out` given, the caller
// must clear the VARIANT it receives; otherwise the result is dropped here.
HRESULT InvokeId(IDispatch* object, DISPID id, WORD flags, const Args& args, VARIANT* out) {
  if (!object) return E_POINTER;
  std::vector<VARIANT> v = args.Reversed();
  DISPPARAMS p = {v.empty() ? nullptr : v.data(), nullptr, UINT(v.size()), 0};
  DISPID put = DISPID_PROPERTYPUT;
  if (flags & DISPATCH_PROPERTYPUT) {
    // A property put must name its new value with DISPID_PROPERTYPUT. Named arguments come first
    // in the array, and the reversal has put the value, added last, at index 0.
    p.rgdispidNamedArgs = &put;
    p.cNamedArgs = 1;
  }
  VARIANT result;
  VariantInit(&result);
  const HRESULT hr =
      object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &p, out ? out : &result, nullptr, nullptr);
  VariantClear(&result);
  return hr;
}

// Calls a member by name; the result (when asked for) goes to *out.
HRESULT Invoke(IDispatch* object, const wchar_t* name, WORD flags, const Args& args, VARIANT* out) {
  DISPID id;
  const HRESULT hr = IdOf(object, name, &id);
  return FAILED(hr) ? hr : InvokeId(object, id, flags, args, out);
}

// An object member (property get or method returning an object); null on failure.
IDispatch* GetObject(IDispatch* object, const wchar_t* name, const Args& args, WORD flags = DISPATCH_PROPERTYGET) {
  VARIANT out;
  VariantInit(&out);
  if (FAILED(Invoke(object, name, flags, args, &out))) return nullptr;
  IDispatch* d = out.vt == VT_DISPATCH ? out.pdispVal : nullptr;
  // VariantClear drops the VARIANT's own reference, so another is taken first; without it the
  // returned pointer could already be dead.
  if (d) d->AddRef();
  VariantClear(&out);
  return d;
}

bool Put(IDispatch* object, const wchar_t* name, const Args& value) {
  return SUCCEEDED(Invoke(object, name, DISPATCH_PROPERTYPUT, value, nullptr));
}

void Release(IDispatch*& d) {
  if (d) d->Release();
  d = nullptr;
}

class ComSheet : public SheetTarget {
 public:
  ~ComSheet() override {
    // Children are released before the application object they came from.
    Release(m_column);
    Release(m_cells);
    Release(m_sheet);
    Release(m_workbook);
    Release(m_workbooks);
    Release(m_app);
  }
  bool Create() {
    CLSID clsid;
    if (FAILED(CLSIDFromProgID(kSheetProgId, &clsid))) return false;
    void* app = nullptr;
    if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch, &app))) return false;
    m_app = static_cast<IDispatch*>(app);
    return true;
  }
  bool Begin() override {
    if (!Put(m_app, L"Visible", Args().Bool(false))) return false;
    // No check is needed between these steps: a null from one makes the next return null too, so
    // testing m_cells at the end covers the chain.
    m_workbooks = GetObject(m_app, L"Workbooks", Args());
    m_workbook = GetObject(m_workbooks, L"Add", Args(), DISPATCH_METHOD);
    m_sheet = GetObject(m_workbook, L"Worksheets", Args().Text(L"sheet1"));
    m_cells = GetObject(m_sheet, L"Cells", Args());
    // One cell is one call: Item(row, column) := text, its id looked up once.
    return m_cells && Put(m_cells, L"Value", Args().Text(L"")) && SUCCEEDED(IdOf(m_cells, L"Item", &m_item));
  }
  bool SetCell(uint32_t row, uint32_t column, const std::u16string& text) override {
    const Args args = Args().Int(int32_t(row)).Int(int32_t(column)).Text(std::wstring(text.begin(), text.end()));
    return SUCCEEDED(InvokeId(m_cells, m_item, DISPATCH_PROPERTYPUT, args, nullptr));
  }
  // m_column remembers the previous column, so k must run 1, 2, 3 without gaps: 1 takes column A,
  // 2 moves one right to B, 3 to C. After a failed step m_column is null and later steps fail as
  // well.
  bool SetNextColumnWidth(uint32_t k, int32_t width) override {
    IDispatch* next = nullptr;
    if (k == 1) {
      IDispatch* first = GetObject(m_sheet, L"Range", Args().Text(L"A1").Text(L"A1"));
      next = GetObject(first, L"EntireColumn", Args());
      Release(first);
    } else {
      next = GetObject(m_column, L"Offset", Args().Int(0).Int(1));
    }
    // Released only now, because Offset above was still called on the old column.
    Release(m_column);
    m_column = next;
    return m_column && Put(m_column, L"ColumnWidth", Args().Int(width));
  }
  bool SaveAs(const std::u16string& path) override {
    // The window appears only after a successful save; when saving fails, ExportToSpreadsheet
    // shows it instead.
    return SUCCEEDED(Invoke(m_workbook, L"SaveAs", DISPATCH_METHOD, Args().Text(std::wstring(path.begin(), path.end())),
                            nullptr)) &&
           ShowProgram();
  }
  bool ShowProgram() { return Put(m_app, L"Visible", Args().Bool(true)); }

 private:
  IDispatch* m_app = nullptr;
  IDispatch* m_workbooks = nullptr;
  IDispatch* m_workbook = nullptr;
  IDispatch* m_sheet = nullptr;
  IDispatch* m_cells = nullptr;
  IDispatch* m_column = nullptr;
  // Filled by Begin and reused for each cell, sparing a name lookup per call to the other process.
  DISPID m_item = DISPID_UNKNOWN;
};

}  // namespace

// `*created` tells two failures apart: false means the program could not be started, true with a
// false return means a later step failed.
bool ExportToSpreadsheet(const kn::PositionRowSet& rows, const ColumnChoice& chosen, const std::wstring& path,
                         bool* created) {
  *created = false;
  const HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  bool ok = false;
  {
    // The inner block ends the sheet's life, and so releases its COM pointers, before
    // CoUninitialize runs.
    ComSheet sheet;
    if (sheet.Create()) {
      *created = true;
      auto strings = [](uint32_t id) {
        const std::wstring s = fw::LoadResString(id);
        return std::u16string(s.begin(), s.end());
      };
      ok = ExportPositionsSpreadsheet(rows, chosen, strings, std::u16string(path.begin(), path.end()), sheet);
      // Left to the user as it stands: the program shown, whatever failed.
      if (!ok) sheet.ShowProgram();
    }
  }
  // Only a successful initialization, S_FALSE included, is balanced. If the thread already uses
  // another apartment model, the call fails and the existing one is left alone.
  if (SUCCEEDED(init)) CoUninitialize();
  return ok;
}

}  // namespace konsol
