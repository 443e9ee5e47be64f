/*
 * Works out the colours, font attributes and text areas the owner-drawn lists paint with, and
 * keeps the column and cell styles behind them. The store is a list of ColumnStyle records, each
 * owning a separately allocated list of CellStyle records addressed by row number. Columns have to
 * exist before the rows that should have cells in them, because InsertRow walks the columns
 * present at that moment. A cell copies its column's values when it is inserted, so a later change
 * to the column does not reach it.
 */
#include "console/controls/list_style.h"

#include <new>

namespace kn {

int32_t AlignmentToDrawFlags(int alignment) {
  switch (alignment) {
    case 1:
      return 2;  // right
    case 2:
      return 1;  // centre
    default:
      return 0;
  }
}

CellLook ResolveCellLook(const ListLook& list, const ColumnStyle* column, const CellStyle* cell, bool rowSelected,
                         int columnIndex, bool fullRowSelect) {
  CellLook look{};
  // The fall-back is by whole record: a cell that exists supplies all four values, and no value in
  // it means "unset".
  look.text = cell ? cell->textColour : column ? column->textColour : list.textColour;
  look.fill = cell ? cell->background : column ? column->background : list.background;
  look.weight = cell ? cell->weight : column ? column->weight : list.weight;
  look.italic = cell ? cell->italic : column ? column->italic : list.italic;
  // A selected cell returns early, so it gets no grid frame, but it keeps the weight and italic
  // resolved above.
  if (rowSelected && (columnIndex == 0 || fullRowSelect)) {
    look.fill = list.selectedBackground;
    look.text = list.selectedText;
    return look;
  }
  if (list.grid) {
    look.frame = true;
    // The top and left edges take the fill colour and so disappear; neighbouring cells then share
    // single grid lines at the bottom and right.
    look.frameTopLeft = look.fill;
    look.frameBottomRight = list.gridColour;
  }
  return look;
}

// The division comes first, so the extra is always an even number of pixels: 12 gives 12 + 2 * 2 =
// 16, and 11 gives 11 + 1 * 2 = 13.
int32_t RowHeightForFont(int32_t fontHeight) { return fontHeight + (fontHeight / 6) * 2; }

int32_t GradientColour(int32_t start, int32_t end, int32_t x, int32_t w) {
  if (w <= 0) return start;
  int32_t out = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    int64_t s = (start >> shift) & 0xFF, e = (end >> shift) & 0xFF;
    // From 0 to 255 over 100 pixels, x = 50 gives 127 and the last pixel, x = 99, gives 252: the
    // end colour itself is not reached. The 64-bit type keeps the product from overflowing.
    int64_t c = s + (e - s) * x / w;
    out |= int32_t(c & 0xFF) << shift;
  }
  return out;
}

StyleRect CellTextRect(StyleRect r) { return {r.left + 4, r.top + 1, r.right - 4, r.bottom - 1}; }

StyleRect HeaderTextRect(StyleRect r, int32_t headerHeight) {
  // A header 18 high gives 18 / 8 + 1 = 3 pixels above and below the text.
  int32_t dy = headerHeight / 8 + 1;
  return {r.left + 5, r.top + dy, r.right - 5, r.bottom - dy};
}

namespace {
LockedList* NewCellList() {
  auto* list = new LockedList;
  ListInit(list);
  list->elementSize = int32_t(sizeof(CellStyle));
  return list;
}
void FreeCellList(LockedList* list) {
  if (!list) return;
  ListFree(list);
  delete list;
}
}  // namespace

ColumnStyleStore::ColumnStyleStore() {
  ListInit(&m_columns);
  m_columns.elementSize = int32_t(sizeof(ColumnStyle));
}

ColumnStyleStore::~ColumnStyleStore() {
  // The cell lists go first, because the only pointers to them are in the column records that
  // ListFree releases.
  for (auto* c = static_cast<ColumnStyle*>(ListFirst(&m_columns)); c;
       c = static_cast<ColumnStyle*>(ListNext(&m_columns)))
    FreeCellList(c->cells);
  ListFree(&m_columns);
}

void ColumnStyleStore::InsertColumn(int index, int alignment, const ListLook& d) {
  ColumnStyle c{AlignmentToDrawFlags(alignment), d.textColour, d.background, d.weight, d.italic, nullptr};
  ListInsertAt(&m_columns, index, &c);
}

void ColumnStyleStore::DeleteFirstColumn() {
  // The lock spans reading the head and unlinking it, so the node cannot change hands in between.
  ListGuard lock(&m_columns);
  ListNode* first = m_columns.head;
  if (!first) return;
  FreeCellList(static_cast<ColumnStyle*>(ListPayload(first))->cells);
  ListUnlink(first, &m_columns);
}

void ColumnStyleStore::InsertRow(int row) {
  // One list locked at a time: the column list for each step, then the column's cell list.
  for (auto* c = static_cast<ColumnStyle*>(ListFirst(&m_columns)); c;
       c = static_cast<ColumnStyle*>(ListNext(&m_columns))) {
    if (!c->cells) c->cells = NewCellList();
    if (row < 0) continue;
    CellStyle cell{c->textColour, c->background, c->weight, c->italic};
    ListInsertAt(c->cells, row, &cell);
  }
}

void ColumnStyleStore::DeleteRow(int row) {
  if (row < 0) return;
  for (auto* c = static_cast<ColumnStyle*>(ListFirst(&m_columns)); c;
       c = static_cast<ColumnStyle*>(ListNext(&m_columns))) {
    if (!c->cells) continue;
    // Lookup and unlink happen under one lock; otherwise another thread could remove the node
    // after it was found.
    ListGuard lock(c->cells);
    if (void* p = ListGetAt(c->cells, row)) ListUnlink(ListNodeOf(p), c->cells);
  }
}

void ColumnStyleStore::DeleteAllRows() {
  for (auto* c = static_cast<ColumnStyle*>(ListFirst(&m_columns)); c;
       c = static_cast<ColumnStyle*>(ListNext(&m_columns))) {
    if (!c->cells) continue;
    ListGuard lock(c->cells);
    // The emptied cell list stays attached to its column, and the next InsertRow uses it again.
    ListClear(c->cells);
  }
}

void ColumnStyleStore::SetRowBackground(int row, int32_t colour) {
  for (auto* c = static_cast<ColumnStyle*>(ListFirst(&m_columns)); c;
       c = static_cast<ColumnStyle*>(ListNext(&m_columns))) {
    if (!c->cells) continue;
    if (auto* cell = static_cast<CellStyle*>(ListGetAt(c->cells, row))) cell->background = colour;
  }
}

void ColumnStyleStore::SetCellBackground(int column, int row, int32_t colour) {
  if (CellStyle* cell = Cell(column, row)) cell->background = colour;
}

int ColumnStyleStore::ColumnCount() {
  ListGuard lock(&m_columns);
  return m_columns.count;
}

ColumnStyle* ColumnStyleStore::Column(int index) { return static_cast<ColumnStyle*>(ListGetAt(&m_columns, index)); }

CellStyle* ColumnStyleStore::Cell(int column, int row) {
  // Null for a missing column, a column without a cell list or a missing row. Otherwise the
  // pointer refers to the stored record itself, which is how SetCellBackground changes it in
  // place.
  ColumnStyle* c = Column(column);
  return c && c->cells ? static_cast<CellStyle*>(ListGetAt(c->cells, row)) : nullptr;
}

}  // namespace kn
