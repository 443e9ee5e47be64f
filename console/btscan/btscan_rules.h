#pragma once
// Address texts of the Bluetooth scan dialog.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace kn {

// Record bytes 84-89 from the last to the first, "66:55:44:33:22:11".
std::u16string BtAddressText(const uint8_t* address6);
// A typed address: exactly 12 hexadecimal digits, the first pair the address's last byte.
// The six bytes in record order (84 first), or none.
std::optional<std::array<uint8_t, 6>> ParseTypedAddress(const std::u16string& text);

}  // namespace kn
