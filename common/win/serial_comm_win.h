#pragma once
// Reading the serial-port map of the registry (see common/serial_comm.h).
#include <windows.h>

#include <functional>
#include <vector>

#include "common/serial_comm.h"

namespace kn {

// Calls visit with every string value of the map in index order, while it returns true,
// passing over the values whose name or data is longer than the limits of
// common/serial_comm.h. The key is read as the visit goes: a value added meanwhile may
// still come. Nothing when the key is missing.
void VisitSerialComm(const std::function<bool(const SerialCommValue&)>& visit);
// Every value VisitSerialComm gives.
std::vector<SerialCommValue> ReadSerialComm();

// Tests read another key instead (null path: the system's key again). Per module: a DLL
// linking this library keeps its own setting.
void SetSerialCommKey(HKEY root, const wchar_t* path);

}  // namespace kn
