#pragma once
// Whole-file writes that never leave a half-written file: the bytes go to a temporary file
// beside the target, which replaces the target only once it is complete.
#include <cstddef>
#include <cstdint>
#include <string>

namespace kn {

// Moves `from` over `to`, replacing it in one step.
bool ReplaceFileWith(const std::string& from, const std::string& to);

// Writes data to path through "<path>.tmp". ownerOnly: the file is readable by its owner
// only (it holds secrets). False, the old file untouched, on any failure.
bool WriteFileReplacing(const std::u16string& path, const uint8_t* data, size_t size, bool ownerOnly);

// Reads at most `capacity` bytes from the start of an existing file into dest; false when
// it cannot be opened or read.
bool ReadFileHead(const std::u16string& path, uint8_t* dest, size_t capacity, size_t* got);

}  // namespace kn
