// Windows pieces of the file helpers.
#include <io.h>
#include <windows.h>

#include <cstdio>

#include "console/sessions/position_log_file.h"

namespace kn {

bool TruncateFile(std::FILE* file, long length) {
  std::fflush(file);
  return _chsize(_fileno(file), length) == 0;
}

bool ReplaceFileWith(const std::string& from, const std::string& to) {
  return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

}  // namespace kn
