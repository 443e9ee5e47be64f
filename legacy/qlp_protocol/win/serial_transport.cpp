/*
 * Runs a serial port with overlapped I/O, so that a blocked read or write can be ended from
 * another thread. A port is opened and configured, and except for the coordinator kind it has to
 * answer a handshake before its handle is wrapped in a transport. Reads and writes then share a
 * lock and both end in one completion routine, which also watches the stop event. Reopening takes
 * the lock alone and repeats the handshake on the same COM number. Shutdown is final: nothing
 * clears its flag or its event.
 */
#include <cstdio>
#include <cstring>

#include "legacy/qlp_protocol/win/link_transports.h"

namespace qlp {
namespace {

// Completes an overlapped read or write; a set `stop` event cancels it. Returns the bytes moved.
DWORD FinishIo(HANDLE port, OVERLAPPED* ov, BOOL done, HANDLE stop, DWORD waitMs) {
  if (!done) {
    // A false result with ERROR_IO_PENDING means the operation is still running; with another
    // error it never started and there is nothing to wait for.
    if (GetLastError() != ERROR_IO_PENDING) return 0;
    HANDLE waits[2] = {ov->hEvent, stop};
    const DWORD r = WaitForMultipleObjects(stop ? 2 : 1, waits, FALSE, waitMs);
    // Reached on a stop event, a time-out or a failed wait.
    if (r != WAIT_OBJECT_0) CancelIoEx(port, ov);
  }
  DWORD moved = 0;
  // Waits even after a cancel, because the OVERLAPPED and often the buffer live on a caller's
  // stack and must not be released while the driver may still use them. A cancelled operation
  // yields 0; one that finished just before the cancel still yields its count.
  if (!GetOverlappedResult(port, ov, &moved, TRUE)) return 0;
  return moved;
}

// One read of up to `size` bytes; the port's time-outs end it after 20 ms of silence.
DWORD ReadSerial(HANDLE port, uint8_t* buffer, DWORD size, HANDLE stop) {
  OVERLAPPED ov{};
  ov.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!ov.hEvent) return 0;
  // The infinite wait is bounded by the port's own time-outs, set in ConfigureSerialPort, and by
  // the stop event when one is given.
  const DWORD n = FinishIo(port, &ov, ReadFile(port, buffer, size, nullptr, &ov), stop, INFINITE);
  CloseHandle(ov.hEvent);
  DWORD errors = 0;
  ClearCommError(port, &errors, nullptr);
  return n;
}

DWORD WriteOnce(HANDLE port, const uint8_t* bytes, DWORD size, HANDLE stop, DWORD waitMs) {
  OVERLAPPED ov{};
  ov.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!ov.hEvent) return 0;
  const DWORD n = FinishIo(port, &ov, WriteFile(port, bytes, size, nullptr, &ov), stop, waitMs);
  CloseHandle(ov.hEvent);
  DWORD errors = 0;
  ClearCommError(port, &errors, nullptr);
  return n;
}

// All bytes in one write, or on the paced kind one byte at a time with a pause after each.
size_t WriteSerial(HANDLE port, int32_t kind, const uint8_t* bytes, size_t n, HANDLE stop) {
  if (kind != LKIND_PACED_SERIAL) return WriteOnce(port, bytes, DWORD(n), stop, INFINITE);
  size_t written = 0;
  for (; written < n; ++written) {
    // Each byte gets up to one second. The first failure ends the loop, and the returned count
    // tells the caller how many bytes went out. With the pauses, 100 bytes take at least 200 ms.
    if (WriteOnce(port, bytes + written, 1, stop, 1000) != 1) break;
    Sleep(2);
  }
  return written;
}

// Takes the handle by reference and marks it invalid, so a second call does nothing and callers
// can test the handle afterwards.
void CloseSerial(HANDLE& port) {
  if (port == INVALID_HANDLE_VALUE) return;
  PurgeComm(port, PURGE_RXABORT | PURGE_TXABORT | PURGE_RXCLEAR | PURGE_TXCLEAR);
  CloseHandle(port);
  port = INVALID_HANDLE_VALUE;
}

// Owns the port handle and the stop event. Read and Write hold the lock shared, so they can run at
// the same time, while Reopen holds it exclusively because it replaces the handle.
class SerialTransport final : public LinkTransport {
 public:
  SerialTransport(HANDLE port, int32_t kind, int32_t number, int32_t baud)
      : port_(port), kind_(kind), number_(number), baud_(baud), stop_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    InitializeSRWLock(&lock_);
  }
  ~SerialTransport() override {
    // The destructor takes no lock, so no other thread may still be inside a method when it runs.
    Shutdown();
    CloseSerial(port_);
    if (stop_) CloseHandle(stop_);
  }
  int32_t Kind() const override { return kind_; }

  int Read(uint8_t* buffer, size_t n) override {
    AcquireSRWLockShared(&lock_);
    const HANDLE port = port_;
    DWORD got = 0;
    if (port != INVALID_HANDLE_VALUE && !shut_) got = ReadSerial(port, buffer, DWORD(n), stop_);
    ReleaseSRWLockShared(&lock_);
    return int(got);
  }

  size_t Write(const uint8_t* bytes, size_t n) override {
    AcquireSRWLockShared(&lock_);
    size_t written = 0;
    if (port_ != INVALID_HANDLE_VALUE && !shut_) written = WriteSerial(port_, kind_, bytes, n, stop_);
    ReleaseSRWLockShared(&lock_);
    return written;
  }

  bool Reopen() override {
    // The engine holds the other users off; the lock keeps the handle swap whole.
    AcquireSRWLockExclusive(&lock_);
    CloseSerial(port_);
    if (!shut_) {
      wchar_t name[32];
      std::swprintf(name, 32, L"\\\\.\\COM%d", int(number_));
      port_ = OpenSerialWithHandshake(name, kind_, baud_);
    }
    const bool ok = port_ != INVALID_HANDLE_VALUE;
    ReleaseSRWLockExclusive(&lock_);
    return ok;
  }

  void Shutdown() override {
    // Takes no lock, so it can interrupt a Read or Write that is holding it. The flag turns away
    // new calls; the event is manual-reset and stays set, so it also ends one that passed the flag
    // check just before.
    shut_ = true;
    if (stop_) SetEvent(stop_);
  }

 private:
  HANDLE port_;
  int32_t kind_, number_, baud_;
  HANDLE stop_;
  SRWLOCK lock_;
  volatile bool shut_ = false;
};

}  // namespace

bool ConfigureSerialPort(HANDLE port, int32_t kind, int32_t baud) {
  SetupComm(port, 2048, 2048);
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  // Loads the current settings first, so that fields not assigned below keep their values.
  GetCommState(port, &dcb);
  dcb.BaudRate = DWORD(baud);
  dcb.ByteSize = 8;
  dcb.Parity = NOPARITY;
  dcb.StopBits = ONESTOPBIT;
  dcb.fDtrControl = DTR_CONTROL_ENABLE;
  if (kind == LKIND_UART) dcb.fRtsControl = RTS_CONTROL_DISABLE;
  SetCommState(port, &dcb);
  COMMTIMEOUTS t{};
  // A read ends 20 ms after the last byte received, or after 1000 ms in total. A reply that
  // arrives between 300 and 350 ms is thus returned at about 370 ms.
  t.ReadIntervalTimeout = 20;
  t.ReadTotalTimeoutMultiplier = 0;
  t.ReadTotalTimeoutConstant = 1000;
  t.WriteTotalTimeoutMultiplier = 0;
  t.WriteTotalTimeoutConstant = 5000;
  SetCommTimeouts(port, &t);
  return true;
}

HANDLE OpenSerialWithHandshake(const std::wstring& device, int32_t kind, int32_t baud) {
  HANDLE port = CreateFileW(device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_FLAG_OVERLAPPED, nullptr);
  if (port == INVALID_HANDLE_VALUE) return port;
  ConfigureSerialPort(port, kind, baud);
  // Drops old input, so that bytes received before the handshake cannot pass for its answer.
  PurgeComm(port, PURGE_RXCLEAR | PURGE_TXCLEAR);
  if (kind == LKIND_COORDINATOR) return port;
  Sleep(50);
  WriteOnce(port, reinterpret_cast<const uint8_t*>(kHandshakeText), DWORD(kHandshakeLength), nullptr, INFINITE);
  // The reply is looked for in a single read, so the unit gets time to answer first; the UART and
  // paced kinds get longer.
  Sleep(kind == LKIND_UART || kind == LKIND_PACED_SERIAL ? 1000 : 200);
  uint8_t reply[1024];
  const DWORD n = ReadSerial(port, reply, sizeof reply, nullptr);
  if (n > 0 && ContainsHandshake(reply, n)) return port;
  // This also sets `port` to INVALID_HANDLE_VALUE, so the return below reports the failure.
  CloseSerial(port);
  return port;
}

std::unique_ptr<LinkTransport> MakeSerialTransport(HANDLE port, int32_t kind, int32_t number, int32_t baud) {
  return std::unique_ptr<LinkTransport>(new SerialTransport(port, kind, number, baud));
}

}  // namespace qlp
