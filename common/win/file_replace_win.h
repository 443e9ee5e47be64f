#pragma once
// The access list of files that hold secrets, for the writer and its tests.
#include <windows.h>

namespace kn {

// A self-relative descriptor with a protected DACL: full access for the current user only.
// Free it with LocalFree.
bool OwnerOnlyDescriptor(PSECURITY_DESCRIPTOR* sd);

}  // namespace kn
