#pragma once
// Driving what the probe has no verbs for: mouse releases at a point of a window (owner-drawn
// areas), a double click on a report-list row, and reading a tree view back.
#include <windows.h>

#include <string>
#include <vector>

namespace fw::test {

// Left button down and up at a point in the window's client coordinates, then pumps.
void ClickWindowAt(HWND window, POINT point);

// A double click on a row, as the list reports it to its parent (NM_DBLCLK), then pumps.
void DoubleClickListRow(HWND list, int row);

struct TreeLine {
  int depth;  // 0 for a root
  std::wstring text;
  bool expanded, selected;
};
// Every item in display order (parents before their children).
std::vector<TreeLine> TreeLines(HWND tree);

}  // namespace fw::test
