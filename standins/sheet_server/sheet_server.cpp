// A spreadsheet program's automation as the export uses it: plain IDispatch objects
// (application, workbooks, workbook, sheet, cells, cell, range) whose members are found by
// name without case. It keeps cells and column widths, journals every call with its process
// id, writes all of it to the path given to SaveAs (and, when it ends, to "/journal:path"),
// can fail one chosen member ("/fail:Name"), can post OK and Cancel to a window while SaveAs
// runs ("/poke:hwnd" in hex), and ends when the last object is released.
#include <windows.h>
// after windows.h
#include <oleauto.h>

#include <cstdio>
#include <cwchar>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "standins/sheet_server/sheet_clsid.h"

namespace {

// Numbering starts at 1 because DISPID 0 stands for an object's default member and the negative
// ids are reserved by automation.
enum Member : DISPID {
  kVisible = 1,
  kWorkbooks,
  kAdd,
  kWorksheets,
  kCells,
  kValue,
  kItem,
  kRange,
  kEntireColumn,
  kOffset,
  kColumnWidth,
  kSaveAs,
};
// Read both ways: GetIDsOfNames goes from name to id, NameOf from id to name for the journal and
// the "/fail:" test. A new member needs its line here as well as a case in Run.
const std::pair<const wchar_t*, Member> kMembers[] = {
    {L"Visible", kVisible},
    {L"Workbooks", kWorkbooks},
    {L"Add", kAdd},
    {L"Worksheets", kWorksheets},
    {L"Cells", kCells},
    {L"Value", kValue},
    {L"Item", kItem},
    {L"Range", kRange},
    {L"EntireColumn", kEntireColumn},
    {L"Offset", kOffset},
    {L"ColumnWidth", kColumnWidth},
    {L"SaveAs", kSaveAs},
};
const wchar_t* NameOf(DISPID id) {
  for (const auto& m : kMembers)
    if (m.second == id) return m.first;
  return L"?";
}

// The order must match kKindNames, which Invoke indexes with the kind.
enum Kind { kApp, kBooks, kBook, kSheet, kAllCells, kCell, kColumnRange };
const wchar_t* const kKindNames[] = {L"Application", L"Workbooks", L"Workbook", L"Worksheet",
                                     L"Cells",       L"Cell",      L"Range"};

// The one document behind all objects: a second workbook or sheet object sees the same cells and
// widths, since objects carry only their kind and position.
struct Server {
  std::wstring failName;
  std::wstring journalPath;  // written again when the server ends
  HWND poke = nullptr;       // told OK and Cancel while SaveAs runs, as a user might
  // Makes the chosen failure happen once; later calls of the same member run normally.
  bool failed = false;
  bool visible = true;
  std::map<std::pair<long, long>, std::wstring> cells;
  std::map<long, long> widths;
  std::vector<std::wstring> journal;
  long objects = 0;
  // Set by the first object and never cleared, so the timer in wWinMain ends only a server nobody
  // has used.
  bool anyCreated = false;
  DWORD mainThread = 0;
} g;

// Called from the Object destructor. The quit message is posted to the main thread by id because
// the last Release may run on another thread, where PostQuitMessage would miss the loop in
// wWinMain.
void ObjectGone() {
  if (--g.objects == 0 && g.anyCreated) PostThreadMessageW(g.mainThread, WM_QUIT, 0, 0);
}

// Gives the argument's text, or false with the output untouched. Booleans are handled first
// because VariantChangeType would turn them into "-1" and "0".
bool ArgText(const VARIANT& v, std::wstring* out) {
  if (v.vt == VT_BOOL) {
    *out = v.boolVal ? L"true" : L"false";
    return true;
  }
  VARIANT x;
  VariantInit(&x);
  if (FAILED(VariantChangeType(&x, const_cast<VARIANT*>(&v), 0, VT_BSTR))) return false;
  *out = x.bstrVal ? std::wstring(x.bstrVal, SysStringLen(x.bstrVal)) : std::wstring();
  // The converted string belongs to this function and is freed once copied; the caller's argument
  // is left as it was.
  VariantClear(&x);
  return true;
}
// Text such as "12" converts too, and a true boolean becomes -1. The VT_I4 result owns no memory,
// so there is nothing to clear.
bool ArgLong(const VARIANT& v, long* out) {
  VARIANT x;
  VariantInit(&x);
  if (FAILED(VariantChangeType(&x, const_cast<VARIANT*>(&v), 0, VT_I4))) return false;
  *out = x.lVal;
  return true;
}

// A light handle: the kind picks the members Run accepts. Row and column matter only to a cell,
// and the column alone to a column range. No object refers to its parent, so a client may release
// a sheet and go on using its cells.
class Object : public IDispatch {
 public:
  Object(Kind kind, long row = 0, long column = 0) : m_kind(kind), m_row(row), m_column(column) {
    ++g.objects;
    g.anyCreated = true;
  }
  virtual ~Object() { ObjectGone(); }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (riid == IID_IUnknown || riid == IID_IDispatch) {
      *out = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(InterlockedIncrement(&m_refs)); }
  ULONG STDMETHODCALLTYPE Release() override {
    // The count is kept in a local because the member is gone after the delete.
    const LONG n = InterlockedDecrement(&m_refs);
    if (n == 0) delete this;
    return ULONG(n);
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override {
    *n = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  // Names are looked up without regard to the object's kind, so Offset resolves on the application
  // too and is refused only in Run. One unknown name fails the call, but the other ids are still
  // filled in.
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    HRESULT hr = S_OK;
    for (UINT i = 0; i < count; ++i) {
      ids[i] = DISPID_UNKNOWN;
      for (const auto& m : kMembers)
        if (_wcsicmp(names[i], m.first) == 0) ids[i] = m.second;
      if (ids[i] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
  }
  // Puts the arguments in order, composes the journal line, applies the chosen failure, and only
  // then lets Run act.
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* p, VARIANT* result, EXCEPINFO*,
                                   UINT*) override {
    // Arguments come last first.
    std::vector<VARIANT> args;
    // Setting Item(2, 3) to "x" arrives as x, 3, 2 and becomes 2, 3, x, so a put's new value is
    // last. These are shallow copies: strings and objects inside still belong to the caller and
    // must not be cleared here.
    for (UINT i = p ? p->cArgs : 0; i > 0; --i) args.push_back(p->rgvarg[i - 1]);
    std::wstring line = std::to_wstring(GetCurrentProcessId()) + L" " + kKindNames[m_kind] + L"." + NameOf(id);
    // Clients may ask for method and property get together; that counts as a get, and only a lone
    // method flag as a call.
    line += (flags & DISPATCH_PROPERTYPUT)                                 ? L" put"
            : (flags & DISPATCH_METHOD) && !(flags & DISPATCH_PROPERTYGET) ? L" call"
                                                                           : L" get";
    // A finished line reads like "1234 Cells.Item put 2 3 x"; an argument that has no text form
    // shows as "?".
    for (const VARIANT& a : args) {
      std::wstring t;
      line += L" " + (ArgText(a, &t) ? t : std::wstring(L"?"));
    }
    // Compares the member name only, whatever the object's kind, and returns before Run, so the
    // failed call changes no cell or width.
    if (!g.failed && !g.failName.empty() && _wcsicmp(g.failName.c_str(), NameOf(id)) == 0) {
      g.failed = true;
      g.journal.push_back(line + L" -> fail");
      return E_FAIL;
    }
    // Journalled before Run so that the file SaveAs writes contains the SaveAs call itself.
    g.journal.push_back(line);
    const HRESULT hr = Run(id, flags, args, result);
    if (FAILED(hr)) g.journal.back() += L" -> error";
    return hr;
  }

 private:
  // Takes over the reference the new object was born with. A caller that wants no result gets
  // success, and the object is released at once.
  static HRESULT Give(VARIANT* result, Object* o) {
    if (!result) {
      o->Release();
      return S_OK;
    }
    VariantInit(result);
    result->vt = VT_DISPATCH;
    result->pdispVal = o;  // our one reference goes to the caller
    return S_OK;
  }
  // Each case checks the member, the argument count and the conversions, and mostly the direction
  // too. What matches nothing leaves the switch and is answered as member not found.
  HRESULT Run(DISPID id, WORD flags, const std::vector<VARIANT>& args, VARIANT* result) {
    const bool put = flags & DISPATCH_PROPERTYPUT;
    std::wstring text;
    long a = 0, b = 0;
    switch (m_kind) {
      case kApp:
        if (id == kVisible && put && args.size() == 1 && ArgLong(args[0], &a)) {
          g.visible = a != 0;
          return S_OK;
        }
        if (id == kWorkbooks && !put) return Give(result, new Object(kBooks));
        break;
      case kBooks:
        if (id == kAdd && !put) return Give(result, new Object(kBook));
        break;
      case kBook:
        // The sheet is found by name only, in either case: a numeric index 1 becomes the text "1"
        // and ends in the bad index below.
        if (id == kWorksheets && !put && args.size() == 1 && ArgText(args[0], &text) &&
            _wcsicmp(text.c_str(), L"sheet1") == 0)
          return Give(result, new Object(kSheet));
        if (id == kWorksheets) return DISP_E_BADINDEX;
        if (id == kSaveAs && args.size() == 1 && ArgText(args[0], &text)) {
          // Posted, not sent, so this thread does not wait for the window; the sleep gives the
          // window time to handle both messages while the SaveAs call is still open.
          if (g.poke) {
            PostMessageW(g.poke, WM_COMMAND, IDOK, 0);
            PostMessageW(g.poke, WM_COMMAND, IDCANCEL, 0);
            Sleep(300);
          }
          return Dump(text) ? S_OK : E_FAIL;
        }
        break;
      case kSheet:
        if (id == kCells && !put) return Give(result, new Object(kAllCells));
        if (id == kRange && !put && args.size() == 2 && ArgText(args[0], &text) && text == L"A1" &&
            ArgText(args[1], &text) && text == L"A1")
          return Give(result, new Object(kCell, 1, 1));
        break;
      case kAllCells:
        // Any value with a text form empties the whole sheet; the text itself is not stored.
        if (id == kValue && put && args.size() == 1 && ArgText(args[0], &text)) {
          g.cells.clear();
          return S_OK;
        }
        // Item(row, column) := text sets the cell's value (its default member).
        if (id == kItem && put && args.size() == 3 && ArgLong(args[0], &a) && ArgLong(args[1], &b) && a > 0 && b > 0 &&
            ArgText(args[2], &text)) {
          g.cells[{a, b}] = text;
          return S_OK;
        }
        // Rows and columns count from 1. The cell object is made whether or not anything is stored
        // there.
        if (id == kItem && !put && args.size() == 2 && ArgLong(args[0], &a) && ArgLong(args[1], &b) && a > 0 && b > 0)
          return Give(result, new Object(kCell, a, b));
        break;
      case kCell:
        if (id == kValue && put && args.size() == 1 && ArgText(args[0], &text)) {
          g.cells[{m_row, m_column}] = text;
          return S_OK;
        }
        if (id == kEntireColumn && !put) return Give(result, new Object(kColumnRange, 0, m_column));
        break;
      case kColumnRange:
        // Only sideways moves that stay on the sheet: from column 3, an offset of (0, -2) gives
        // column 1, while (0, -3) would give 0 and is refused.
        if (id == kOffset && !put && args.size() == 2 && ArgLong(args[0], &a) && ArgLong(args[1], &b) && a == 0 &&
            m_column + b > 0)
          return Give(result, new Object(kColumnRange, 0, m_column + b));
        if (id == kColumnWidth && put && args.size() == 1 && ArgLong(args[0], &a)) {
          g.widths[m_column] = a;
          return S_OK;
        }
        break;
    }
    return DISP_E_MEMBERNOTFOUND;
  }

 public:
  // Static and fed from the global state alone, so wWinMain can call it after the last object is
  // gone. It replaces an existing file: calls in order of arrival, then cells by row and column,
  // then widths by column.
  static bool Dump(const std::wstring& path) {
    FILE* f = _wfopen(path.c_str(), L"wb");
    if (!f) return false;
    // Writes one UTF-8 line, measuring first and converting second. Cell (2, 3) holding "x" gives
    // "cell 2,3=x"; the binary mode above keeps the line end a bare \n.
    auto put = [&](const std::wstring& s) {
      const int n = WideCharToMultiByte(CP_UTF8, 0, s.data(), int(s.size()), nullptr, 0, nullptr, nullptr);
      std::string out(size_t(n > 0 ? n : 0), '\0');
      if (n > 0) WideCharToMultiByte(CP_UTF8, 0, s.data(), int(s.size()), out.data(), n, nullptr, nullptr);
      out += "\n";
      fwrite(out.data(), 1, out.size(), f);
    };
    for (const std::wstring& j : g.journal) put(L"call " + j);
    for (const auto& [at, text] : g.cells)
      put(L"cell " + std::to_wstring(at.first) + L"," + std::to_wstring(at.second) + L"=" + text);
    for (const auto& [column, width] : g.widths)
      put(L"width " + std::to_wstring(column) + L"=" + std::to_wstring(width));
    fclose(f);
    return true;
  }

  // Starts at 1 for the creator, who hands it on through Give or releases it as CreateInstance
  // does.
  LONG m_refs = 1;
  Kind m_kind;
  long m_row, m_column;
};

// The sole instance is a static in wWinMain, so its reference counts are constants and nothing
// deletes it.
class Factory : public IClassFactory {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (riid == IID_IUnknown || riid == IID_IClassFactory) {
      *out = static_cast<IClassFactory*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** out) override {
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    Object* app = new Object(kApp);
    const HRESULT hr = app->QueryInterface(riid, out);
    // Drops the creator's reference; after a successful query the client's is the only one left.
    app->Release();
    return hr;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR commandLine, int) {
  g.mainThread = GetCurrentThreadId();
  // A switch's value runs to the next space, with no quoting, so names and paths given here cannot
  // contain spaces.
  if (const wchar_t* fail = wcsstr(commandLine, L"/fail:")) {
    fail += 6;
    while (*fail && *fail != L' ') g.failName.push_back(*fail++);
  }
  if (const wchar_t* journal = wcsstr(commandLine, L"/journal:")) {
    journal += 9;
    while (*journal && *journal != L' ') g.journalPath.push_back(*journal++);
  }
  if (const wchar_t* poke = wcsstr(commandLine, L"/poke:")) g.poke = HWND(uintptr_t(wcstoul(poke + 6, nullptr, 16)));
  // In the multithreaded apartment calls arrive on COM's own threads, so the sleep in SaveAs does
  // not hold up the message loop below.
  if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return 1;
  static Factory factory;
  DWORD cookie = 0;
  // Multiple use lets later clients connect to this same process, where they share its cells and
  // journal.
  if (FAILED(CoRegisterClassObject(kSheetServerClsid, &factory, CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &cookie))) {
    CoUninitialize();
    return 2;
  }
  // Nobody came for an object: do not stay behind.
  const UINT_PTR timer = SetTimer(nullptr, 0, 30000, nullptr);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    // The timer repeats, but its ticks mean nothing once an object has been created.
    if (msg.message == WM_TIMER && msg.wParam == timer && !g.anyCreated) break;
    DispatchMessageW(&msg);
  }
  CoRevokeClassObject(cookie);
  CoUninitialize();
  // Written even when SaveAs was never called or failed, so the journal survives those runs too.
  if (!g.journalPath.empty()) Object::Dump(g.journalPath);
  return 0;
}
