#pragma once
// Painting the parameter grid into the owner's device context.
#include <windows.h>

#include "legacy/console/param_grid.h"

namespace konsol {

void PaintParamGrid(HDC dc, const ParamGrid& grid);

}  // namespace konsol
