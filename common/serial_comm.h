#pragma once
// The serial-port map: HKLM\HARDWARE\DEVICEMAP\SERIALCOMM lists one value per serial port,
// named after its device (\Device\Serial0, \Device\USBSER000, \Device\BthModem0) with the
// port's name as data (COM7). The registry read is in common/win/serial_comm_win.h; this
// part reads what it gave.
#include <cstddef>
#include <cstdint>
#include <string>

namespace kn {

struct SerialCommValue {
  std::u16string name;  // \Device\...
  std::u16string data;  // COMn
};

// The longest value name and data (in bytes, terminator included) that are read. A value
// beyond either is passed over; the values after it still count.
constexpr size_t kSerialCommNameChars = 200;
constexpr size_t kSerialCommDataBytes = 20;

// The highest port number taken: seven digits, the most the data holds after "COM". Ports
// beyond COM255 are real (USB serial adapters); the bound keeps the number inside an int.
constexpr int kMaxSerialPortNumber = 9999999;

// The data text of a value: the UTF-16 units of `size` bytes up to the first terminator.
std::u16string SerialCommText(const uint8_t* bytes, size_t size);

// The port number of a value's data: the decimal number right after its first three
// characters ("COM7" gives 7), up to the first other character. 0 when there is none or it
// is above kMaxSerialPortNumber.
int SerialPortNumber(const std::u16string& data);

}  // namespace kn
