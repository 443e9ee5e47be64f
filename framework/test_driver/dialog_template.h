#pragma once
// Dialog templates as a resource library holds them, read without making a dialog: tests
// check that every control the code binds is in the template the user sees.
#include <windows.h>

#include <vector>

namespace fw::test {

// The control ids of a dialog template of the module, in template order; empty (and
// reported) when the module has no such template or it is malformed.
std::vector<int> TemplateControlIds(HMODULE module, UINT templateId);

// Reports every id of `ids` the template lacks; true when it has them all.
bool ExpectTemplateControls(HMODULE module, UINT templateId, const std::vector<int>& ids);

}  // namespace fw::test
