/*
 * Holds the single link behind the public calls: opening or scanning for a unit, sending commands
 * and closing. Scan and Open get a transport from the factory and pass it to StartLink, which
 * builds the engine on it and keeps both only if the engine starts. A non-null engine_ means the
 * link is open, and mutex_ guards that state across calls. Position file operations go round the
 * link and its lock.
 */
#include "legacy/qlp_protocol/api.h"

#include "legacy/qlp_protocol/builders.h"
#include "legacy/qlp_protocol/config_image.h"
#include "legacy/qlp_protocol/param_write.h"
#include "legacy/qlp_protocol/pos_file.h"
#include "legacy/qlp_protocol/pos_ops.h"
#include "legacy/qlp_protocol/reply_decoder.h"

namespace qlp {
namespace {

int32_t StartDownloadHook(LinkServices& link, const void* request) {
  return LegacyApi::Instance().Parts().StartDownload(link, request);
}

void RunAiding(LinkEngine& engine) { LegacyApi::Instance().Parts().RunAidingThread(engine); }

}  // namespace

LegacyApi& LegacyApi::Instance() {
  // Built on first use; the constructor installs the command and reply hooks, so it must not call
  // Instance itself.
  static LegacyApi api;
  return api;
}

LegacyApi::LegacyApi() {
  CommandHooks hooks;
  hooks.writeParameters = &WriteParameterImages;
  hooks.startDownload = &StartDownloadHook;
  SetCommandHooks(hooks);
  SetReplyHooks(&parts_);
}

void LegacyApi::SetCodePage(const kn::CodePage* codePage) {
  codePage_ = codePage;
  SetUnitCodePage(codePage);
  kn::PositionFiles::Instance().SetTextCodePage(codePage);
}

bool LegacyApi::IsOpen() {
  std::lock_guard<std::mutex> l(mutex_);
  return engine_ != nullptr;
}

// The caller holds mutex_ and has checked that no link is open.
int32_t LegacyApi::StartLink(int32_t kind, int32_t port, int32_t baud, LinkEventCallback callback,
                             std::unique_ptr<LinkTransport> transport) {
  LinkConfig config;
  config.kind = kind;
  config.port = port;
  config.baud = baud;
  config.callback = callback;
  config.decoder = &DispatchReply;
  config.aiding = &RunAiding;
  config.timeScale = timeScale_;
  auto engine = std::make_unique<LinkEngine>(lib_, *transport, config);
  // Comes before Start, so the parts know the engine before its threads can reach them.
  parts_.LinkOpened(*engine);
  if (!engine->Start()) {
    // The engine was built on a reference to the transport, so it goes first. The members are
    // still untouched, and the link counts as closed.
    engine.reset();
    transport->Shutdown();
    parts_.LinkClosed();
    return LERR_THREADS;
  }
  transport_ = std::move(transport);
  engine_ = std::move(engine);
  return 0;
}

int32_t LegacyApi::Scan(int32_t baud, LinkEventCallback callback) {
  std::lock_guard<std::mutex> l(mutex_);
  if (engine_) return LERR_ALREADY_OPEN;
  if (!factory_) return LERR_NO_UNIT_FOUND;
  std::unique_ptr<LinkTransport> t;
  int32_t port = 0;
  if (factory_->ScanUsb(baud, &port, &t) != 0 || !t) return LERR_NO_UNIT_FOUND;
  return StartLink(LKIND_USB, port, baud, callback, std::move(t));
}

int32_t LegacyApi::Open(const LinkOpenRecord* record) {
  std::lock_guard<std::mutex> l(mutex_);
  if (engine_) return LERR_ALREADY_OPEN;
  if (!record) return LERR_NULL_ARGUMENT;
  const LinkOpenRecord r = *record;  // read once
  int32_t port = r.port;
  // Network ports keep their low 16 bits, so 112000 becomes 46464; other kinds pass the port
  // unchanged.
  if (r.kind == LKIND_TCP_SERVER || r.kind == LKIND_UDP_SERVER || r.kind == LKIND_TCP_CLIENT) port &= 0xFFFF;
  std::unique_ptr<LinkTransport> t;
  if (!factory_) return r.kind == LKIND_TCP_CLIENT ? LERR_NOT_OPEN : IsSerialKind(r.kind) ? LERR_PORT : LERR_SOCKET;
  const int32_t opened = factory_->Open(r.kind, port, r.baud, &t);
  // Success without a transport is reported as a port error, so StartLink never gets a null
  // pointer.
  if (opened != 0 || !t) return opened != 0 ? opened : LERR_PORT;
  return StartLink(r.kind, port, IsSerialKind(r.kind) ? r.baud : 0, r.callback, std::move(t));
}

int32_t LegacyApi::Close() {
  std::lock_guard<std::mutex> l(mutex_);
  if (!engine_) return LERR_NOT_OPEN;
  // The aiding exchange is cut first, so the thread's wait is all that is left to end.
  parts_.LinkClosing();
  // The engine is stopped and destroyed before the transport it refers to.
  engine_->Stop();
  engine_.reset();
  transport_.reset();
  parts_.LinkClosed();
  return 0;
}

int32_t LegacyApi::SendCommand(int32_t command, void* argument) {
  std::lock_guard<std::mutex> l(mutex_);
  // These two commands also work without a link, and skip the client check below.
  if (command == 42 || command == 43) {
    if (engine_) return DispatchCommand(*engine_, command, argument);
    return DispatchLibraryCommand(lib_, command, argument);
  }
  if (!engine_) return LERR_NOT_OPEN;
  if (engine_->Kind() == LKIND_TCP_SERVER && !engine_->ClientConnected()) return LERR_NO_CLIENT;
  return DispatchCommand(*engine_, command, argument);
}

int32_t LegacyApi::PosFileOperate(uint32_t operation, void* a, void* b) {
  // Works with or without a link; it takes the files' own locks, not the link's.
  return kn::PosFileOperate(operation, a, b);
}

}  // namespace qlp
