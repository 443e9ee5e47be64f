/*
 * Routes device operations to a replaceable runner and prepares file paths for the list dialogs; a
 * default-built services struct brings back the real RunDeviceOperation.
 */
#include "console/waypoints/win/feature_files.h"

#include "console/ops/win/ops.h"
#include "framework/prompter.h"

namespace kn {
namespace {
UnitListServices g_services;
}  // namespace

void SetUnitListServices(const UnitListServices& services) { g_services = services; }

bool RunUnitListOperation(int op) {
  return g_services.runDeviceOperation ? g_services.runDeviceOperation(op) : RunDeviceOperation(op);
}

std::optional<std::string> AnsiPath(const std::wstring& path) {
  if (path.empty()) return std::nullopt;
  BOOL lossy = FALSE;
  const int n =
      WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, path.c_str(), int(path.size()), nullptr, 0, nullptr, &lossy);
  // The source length is passed explicitly, so n excludes the terminator and at most 259 bytes
  // pass, leaving room for the null. WC_NO_BEST_FIT_CHARS makes a character without an exact match
  // set lossy instead of becoming a lookalike.
  if (n <= 0 || n >= MAX_PATH || lossy) return std::nullopt;
  std::string out(size_t(n), '\0');
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, path.c_str(), int(path.size()), out.data(), n, nullptr, &lossy);
  if (lossy) return std::nullopt;
  return out;
}

bool PromptPath(HWND owner, bool save, const wchar_t* filter, const wchar_t* extension, std::wstring* path) {
  fw::FileRequest r;
  r.owner = owner;
  r.kind = save ? fw::FileKind::Save : fw::FileKind::Open;
  r.filter = filter;
  r.defaultExtension = extension;
  return fw::PromptFile(r, path) && !path->empty();
}

}  // namespace kn
