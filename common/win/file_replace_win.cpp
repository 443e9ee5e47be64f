// Windows side of the whole-file helpers.
#include <windows.h>
// After windows.h, which it needs.
#include <sddl.h>

#include "common/file_replace.h"
#include "common/win/file_replace_win.h"

namespace kn {

// Moving the file keeps its access list.
bool OwnerOnlyDescriptor(PSECURITY_DESCRIPTOR* sd) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  // The call places the SID behind the TOKEN_USER that points to it, so the buffer is larger than
  // the structure and aligned for it.
  alignas(TOKEN_USER) BYTE buffer[256];
  DWORD size = 0;
  const bool got = GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size);
  CloseHandle(token);
  if (!got) return false;
  LPWSTR sid = nullptr;
  if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &sid)) return false;
  // P keeps the folder's inheritable entries out, which leaves the single entry for this SID.
  const std::wstring sddl = std::wstring(L"D:P(A;;FA;;;") + sid + L")";
  // The text has been copied into sddl, so the system's string can go.
  LocalFree(sid);
  return ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, sd, nullptr);
}

// Takes narrow paths; WriteFileReplacing calls the wide function itself, so names outside the ANSI
// code page work there.
bool ReplaceFileWith(const std::string& from, const std::string& to) {
  return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool WriteFileReplacing(const std::u16string& path, const uint8_t* data, size_t size, bool ownerOnly) {
  if (path.empty()) return false;
  const std::wstring target(path.begin(), path.end());
  const std::wstring temp = target + L".tmp";
  SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, FALSE};
  PSECURITY_DESCRIPTOR sd = nullptr;
  // Nothing has been created yet, so a failure here leaves the disk as it was.
  if (ownerOnly && !OwnerOnlyDescriptor(&sd)) return false;
  // Null when ownerOnly is false, which gives a new file the default access list.
  sa.lpSecurityDescriptor = sd;
  // Share mode 0 keeps others from opening the temporary while it is written.
  HANDLE h = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, &sa, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  bool ok = h != INVALID_HANDLE_VALUE;
  for (size_t done = 0; ok && done < size;) {
    DWORD n = 0;
    // A write that succeeds with no bytes counts as a failure, or the loop would not end.
    ok = WriteFile(h, data + done, DWORD(size - done), &n, nullptr) && n > 0;
    done += n;
  }
  if (h != INVALID_HANDLE_VALUE) {
    // Flush and close run even after a failed write, and the handle must be closed before the move
    // because it shares no access.
    ok = FlushFileBuffers(h) && ok;
    ok = CloseHandle(h) && ok;
  }
  if (ok) ok = MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
  if (sd) LocalFree(sd);
  if (!ok) DeleteFileW(temp.c_str());
  return ok;
}

bool ReadFileHead(const std::u16string& path, uint8_t* dest, size_t capacity, size_t* got) {
  *got = 0;
  const std::wstring p(path.begin(), path.end());
  // Sharing only reads makes the open fail while another handle has the file open for writing.
  HANDLE h =
      CreateFileW(p.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  bool ok = true;
  while (ok && *got < capacity) {
    DWORD n = 0;
    ok = ReadFile(h, dest + *got, DWORD(capacity - *got), &n, nullptr);
    // Success with 0 bytes is the end of the file, so a short file returns true with a smaller
    // count.
    if (!ok || n == 0) break;
    *got += n;
  }
  CloseHandle(h);
  return ok;
}

}  // namespace kn
