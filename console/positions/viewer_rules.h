#pragma once
// Rules of the two position viewers and their small dialogs: menu states, titles, list
// texts, column choice, filter entries, cell rows, the stored-range check and the use of
// language-library texts as formats.
#include <cstdint>
#include <string>
#include <vector>

#include "console/lang/ids_positions.h"
#include "console/sessions/position_fields.h"

namespace kn {

// Menu commands of both viewers.
enum PositionCommand : int {
  CmdPosOpenLog = ID_POS_OPEN,
  CmdPosSaveLog = ID_POS_SAVE,
  CmdPosKml = ID_POS_KML,
  CmdPosCsv = ID_POS_CSV,
  CmdPosFocusLatest = ID_POS_FOCUS,
  CmdPosColumns = ID_POS_COLUMNS,
  CmdPosFilters = ID_POS_FILTERS,
  CmdPosRequest = ID_POS_REQUEST,
  CmdPosRefuse = ID_POS_REFUSE,
  CmdPosClear = ID_POS_CLEAR,
  CmdPosClearStore = ID_POS_CLEAR_STORE,
  CmdPosRs232 = ID_POS_RS232,
  CmdPosCells = ID_POS_CELLS,
};

enum class ItemEnable { Keep, On, Off };
struct MenuItemState {
  int command;
  ItemEnable enable;
  int check;  // 1 checked, 0 unchecked, -1 left as it is
};

struct ViewerState {
  int32_t curFunc = 0;
  bool hasRecords = false;
  bool focusLatest = false;
  bool refuseReports = false;
  bool accessoryPort = false;  // DeviceInfo byte 256
};

// Menu states of the list viewer and of the detail view (32831 follows the record shown
// and is not among them).
std::vector<MenuItemState> ListViewerMenu(const ViewerState& s);
std::vector<MenuItemState> DetailViewMenu(const ViewerState& s);

// "%s - %d positions", or the kept title alone without records.
std::u16string ViewerTitle(const std::u16string& kept, int32_t records);
// The kept title: at most 20 characters of the dialog's caption.
std::u16string KeepTitle(const std::u16string& caption);

// Cell text of a list row: the field's text when present or a receive date/time field,
// else " ---".
std::u16string ListCellText(int fieldId, const uint8_t* record, const FieldTextSource& source);
// The columns a session's column ids give: the ids that have a table row, in order.
std::vector<int> DisplayColumns(const uint8_t* columnIds, int32_t count);

// One row of the list viewer's detail list.
struct FieldDetailRow {
  int tableRow;
  std::u16string label;
  std::u16string value;
  bool coloured;
  uint32_t colour;
};
// Every present field in table order, coloured by the filter of its field when it holds.
std::vector<FieldDetailRow> FieldDetailRows(const uint8_t* record, const PositionFilterSet& filters,
                                            const FieldTextSource& source);

// Column chooser: table rows chosen (in order) and the others (in table order).
class ColumnChoice {
 public:
  static constexpr int kRoom = kPositionFieldCount;
  // Each field once, whatever the ids repeat; ids without a table row are left out.
  ColumnChoice(const uint8_t* columnIds, int32_t count);
  const std::vector<int>& chosen() const { return chosen_; }
  const std::vector<int>& other() const { return other_; }
  // Moves entry i of one box to the end of the other; the new selection of the source box
  // (-1 when it is empty). Nothing happens for an entry that does not exist.
  int ToChosen(int i);
  int ToOther(int i);
  // Moves chosen entry i up or down; its new index (i itself at the ends).
  int Up(int i);
  int Down(int i);
  // The chosen field ids.
  std::vector<uint8_t> ChosenIds() const;

 private:
  static int Move(std::vector<int>& from, std::vector<int>& to, int i);
  std::vector<int> chosen_, other_;
};

// Filter dialog: operator texts by operator index (0 none).
extern const char16_t* const kFilterOperators[7];
// Filterable table rows in table order.
std::vector<int> FilterableRows();
// Value names of a table row (string ids), empty when it has none.
std::vector<uint32_t> ValueNames(int tableRow);
// Unsigned decimal text (at most 99 characters) as the filter dialog reads it.
bool ParseUnsignedText(const std::u16string& text, uint32_t* value);

// Cell block rows of a record: at most the 46 the record holds.
struct CellRow {
  int32_t columns[6];
};
std::vector<CellRow> CellRows(const uint8_t* record);

// Stored-position range: a = first, e = last + 1 (0 past 0xFFFF) against the ring F .. L.
struct DownloadRange {
  bool valid = false;
  uint16_t first = 0, end = 0;
};
DownloadRange CheckDownloadRange(uint16_t ringFirst, uint16_t ringEnd, const std::u16string& firstText,
                                 const std::u16string& lastText);

// Language-library texts used as formats: only when their conversions match the values.
// `kinds` holds one 'd' per integer argument; the text is refused (false) when it has
// other conversions, '*' widths, or another number of them.
bool IntFormatMatches(const std::u16string& format, size_t count);
// Formats integers by a format that IntFormatMatches accepted; by `fallback` otherwise.
std::u16string FormatInts(const std::u16string& format, const std::u16string& fallback,
                          const std::vector<int64_t>& values);

// Line of the detail view's record list: sequence number, then the receive time.
std::u16string RecordLine(const std::u16string& format887, const uint8_t* record);

}  // namespace kn
