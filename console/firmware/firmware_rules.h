#pragma once
// Firmware packages and CAN library files: the checks before anything is sent, the start
// rules, and the uploads themselves as step machines that queue one command per step.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kn {

// The unit's version texts: from the second character on, a decimal number; 0 when none.
double ParseVersionText(const char* text, size_t capacity);
// A version in hundredths, rounded (1 + 57/100 is 157, as "V1.57" is).
int32_t VersionHundredths(double version);

// The [FIRMWARE] section of a package, as read from its INI file.
struct FirmwarePackage {
  std::string project;  // at most 29 characters
  std::string app, modem;
  int32_t appVer = 0, modemVer = 0;
};
constexpr int kMaxProjectChars = 29;
constexpr size_t kMaxAnsiPath = 260;  // with its terminating zero
// Packages of this project carry their versions and the unit's identity in their headers.
constexpr const char* kHeaderProject = "VEK542";

// Folder (with its separator) plus file name; empty when the whole would not fit 260 bytes.
std::string JoinPackagePath(const std::string& folder, const std::string& name);
// Up to n bytes of a file from offset; the rest of the buffer is zero. Returns the bytes
// read, -1 when the file does not open.
int64_t ReadFilePart(const std::string& path, int64_t offset, uint8_t* out, size_t n);
// A whole file; false when it does not open or reads short.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* out);

struct PackageResult {
  bool ok = false;
  uint32_t message = 0;  // why it failed, 0 when the user said No; 732 takes the model name
  double newApp = 0, newModem = 0;
};
// Yes/No questions to the user: true for Yes.
using AskFn = std::function<bool(uint32_t stringId)>;
// The checks in order. deviceInfo is the session's 276-byte record; modelName the unit's.
PackageResult VerifyFirmwarePackage(const uint8_t* deviceInfo, const std::string& modelName,
                                    const FirmwarePackage& package, const std::string& folder, double currentApp,
                                    const AskFn& ask);

struct StartPlan {
  bool start = false;  // false: the user said No
  bool appFirst = false;
  bool bothParts = false;
  bool sameConfirmed = false;
};
StartPlan PlanFirmwareStart(double currentApp, double currentModem, double newApp, double newModem, const AskFn& ask);

// Largest data chunk one message carries: 1000 bytes, fewer when the link encrypts (the
// padded message and its CRC must fit the frame buffer).
int32_t FirmwareChunkLimit(bool encrypted);
constexpr int32_t kCanChunk = 128;
constexpr int64_t kMaxCanFile = 50000;

// The upper-case extension of a path (after the last dot of its last component).
std::string UpperExtension(const std::string& path);
// 0 when the CAN file is acceptable, else 795 (does not open) or 1016 (over 50000 bytes).
uint32_t CheckCanFile(const std::string& path);

// Queues one command on the upload's session: false when it could not be queued; *gone
// tells that the session itself has left.
using QueueFn = std::function<bool(int32_t command, const void* argument, bool* gone)>;

struct UploadStep {
  enum Kind { Running, Finished, Failed, LinkLost } kind = Running;
  uint32_t message = 0;  // Failed: the error message (0 none)
};

// The firmware upload: phases 0 idle, 1-3 application start/data/end, 4-6 the modem's.
class FirmwareUpload {
 public:
  FirmwareUpload(QueueFn queue, int32_t chunkLimit) : queue_(std::move(queue)), limit_(chunkLimit) {}
  // Reads the image whole and queues its start (kind 0 application, 1 modem). Nothing is
  // sent when the image does not read whole.
  UploadStep Start(int32_t kind, const std::string& path, bool bothParts);
  UploadStep OnAccepted();
  // Decided per run: the link may encrypt or not.
  void SetChunkLimit(int32_t limit) { limit_ = limit; }
  // Back to idle, the image freed.
  void Reset();

  int32_t phase() const { return phase_; }
  uint32_t status() const { return status_; }  // status line string, 0 empty
  int32_t size() const { return int32_t(image_.size()); }
  int32_t offset() const { return offset_; }
  // The modem image read when the application's end is acknowledged (both parts).
  std::string modemPath;

 private:
  UploadStep SendChunk();
  UploadStep Queue(int32_t command, const void* argument);

  QueueFn queue_;
  int32_t limit_;
  int32_t phase_ = 0, kind_ = 0, offset_ = 0, chunk_ = 0;
  uint32_t status_ = 0;
  bool both_ = false;
  std::vector<uint8_t> image_;
};

// The CAN file upload: phase 0 idle, 1 start or data in flight, 2 end sent.
class CanUpload {
 public:
  explicit CanUpload(QueueFn queue) : queue_(std::move(queue)) {}
  // Reads the file; nothing is sent unless the extension is "CAN" and the file reads whole
  // within the size limit (Running with phase 0 then).
  UploadStep Start(const std::string& path, const std::string& upperExtension);
  UploadStep OnAccepted();
  void Reset();

  int32_t phase() const { return phase_; }
  int32_t size() const { return int32_t(file_.size()); }
  int32_t offset() const { return offset_; }

 private:
  UploadStep SendChunk();

  QueueFn queue_;
  int32_t phase_ = 0, offset_ = 0, chunk_ = 0;
  std::vector<uint8_t> file_;
};

}  // namespace kn
