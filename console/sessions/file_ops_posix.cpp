// POSIX pieces of the file helpers (host build).
#include <unistd.h>

#include <cstdio>

#include "console/sessions/position_log_file.h"

namespace kn {

bool TruncateFile(std::FILE* file, long length) {
  std::fflush(file);
  return ftruncate(fileno(file), length) == 0;
}

}  // namespace kn
