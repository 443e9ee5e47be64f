#pragma once
// The unit's side of a serial link in tests: a pty end (through Z:) or a COM port, opened
// at 115200 baud, 8 data bits, no parity, one stop bit.
#include <windows.h>

#include <string>

namespace kn_test {

// Reads give up after readIntervalMs between bytes or readTotalMs in all, so a reader
// thread can see its stop flag; INVALID_HANDLE_VALUE when the device cannot be opened.
inline HANDLE OpenSerialDevice(const std::string& path, DWORD readIntervalMs, DWORD readTotalMs) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return h;
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  GetCommState(h, &dcb);
  dcb.BaudRate = 115200;
  dcb.ByteSize = 8;
  dcb.Parity = NOPARITY;
  dcb.StopBits = ONESTOPBIT;
  SetCommState(h, &dcb);
  COMMTIMEOUTS t{};
  t.ReadIntervalTimeout = readIntervalMs;
  t.ReadTotalTimeoutConstant = readTotalMs;
  t.WriteTotalTimeoutConstant = 2000;
  SetCommTimeouts(h, &t);
  return h;
}

}  // namespace kn_test
