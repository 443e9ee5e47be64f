/*
 * Dispatches the host's numbered operations on position files; the operation decides what a and b
 * point to. Paths are taken through ReadHostPath before use, and the work goes to the shared
 * PositionFiles instance, the file helpers or the KML export.
 */
#include "legacy/qlp_protocol/pos_ops.h"

#include <vector>

#include "legacy/qlp_protocol/file_io.h"
#include "legacy/qlp_protocol/pos_file.h"
#include "legacy/qlp_protocol/pos_kml.h"

namespace kn {
namespace {
constexpr int32_t kErrNull = -1000, kErrCopy = -974, kErrOperation = -975;
}  // namespace

int32_t PosFileOperate(uint32_t operation, void* a, void* b) {
  PositionFiles& files = PositionFiles::Instance();
  std::u16string path, path2;
  switch (operation) {
    case POSOP_DECODE: {
      if (!b) return kErrNull;
      // b receives the row set pointer. The operation returns 0 even when decoding fails, so the
      // host must test the pointer for null.
      auto** out = static_cast<PositionRowSet**>(b);
      *out = ReadHostPath(static_cast<const char16_t*>(a), &path) ? files.Decode(path) : nullptr;
      // A failed decode also drops the rows of an earlier one, so pointers from that call must not
      // be used afterwards.
      if (!*out) files.FreeRows();
      return 0;
    }
    case POSOP_FREE:
      files.FreeRows();
      return 0;
    case POSOP_COPY: {
      if (!ReadHostPath(static_cast<const char16_t*>(a), &path) ||
          !ReadHostPath(static_cast<const char16_t*>(b), &path2))
        return kErrNull;
      std::vector<uint8_t> data;
      if (!ReadWholeFile(path, &data) || !WriteFileAside(path2, data.data(), data.size())) return kErrCopy;
      return 0;
    }
    case POSOP_SET_RECORD_FILE:
      if (!ReadHostPath(static_cast<const char16_t*>(a), &path)) return kErrNull;
      files.SetRecordFile(path);
      return 0;
    case POSOP_SET_LOG_FILE:
      if (!ReadHostPath(static_cast<const char16_t*>(a), &path)) return kErrNull;
      files.SetLogFile(path);
      return 0;
    case POSOP_EXPORT_KML: {
      const auto* req = static_cast<const KmlExportRequest*>(a);
      if (!req || !ReadHostPath(req->input, &path) || !ReadHostPath(req->output, &path2)) return kErrNull;
      // Passes on the export's own code, 0 or -992.
      return ExportKml(path, path2, req->colour, req->first, req->last);
    }
    case POSOP_SET_LABELS:
      if (!a) return kErrNull;
      files.SetLabels(*static_cast<const PositionLabelSet*>(a));
      return 0;
    default:
      return kErrOperation;
  }
}

}  // namespace kn
