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

}  // namespace kn
