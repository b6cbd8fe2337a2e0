// Rewrites one worksheet part for its marks in a single streaming pass: a cell, row or column
// whose style is the highlight of an earlier annotation gets its style back, a marked cell gets
// the highlight clone of its style, a marked position without a cell gets a new empty cell (and
// row) with it, and the sheet refers to the drawing of its notes. Nothing else in the part
// changes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "io/xlsx/annotate/xlsx_annotate_parts.hpp"
#include "io/xlsx/annotate/xlsx_annotate_styles.hpp"
#include "io/xml/xml_splice.hpp"

namespace vorn {

class SheetAnnotator : public SpliceHandler {
 public:
  // `cells` ascending by row, then column. `drawing_id` is the relationship id of the sheet's
  // notes drawing; a <legacyDrawing> the sheet already has must refer to it. Without marks
  // (`cells` empty and no `drawing_id`) only earlier highlights are taken away.
  SheetAnnotator(const std::vector<MarkedCell>& cells, AnnotationStyles& styles,
                 std::string drawing_id);

  void on_start(SpliceCursor& xml, const char* qname, const char** attrs) override;
  void on_end(SpliceCursor& xml, const char* qname) override;
  // The worksheet's elements down to its rows, and the cells of rows with marks (of every row
  // when earlier highlights are to be taken away).
  bool wants(int depth) const override {
    return depth <= 3 || (depth == 4 && (row_marked_ || styles_.restyles()));
  }

 private:
  struct ColumnStyle {
    uint32_t first = 0, last = 0;  // 0-based, inclusive
    uint32_t style = 0;
  };

  void _on_row(SpliceCursor& xml, const char* qname, const char** attrs);
  void _on_cell(SpliceCursor& xml, const char* qname, const char** attrs);
  void _on_dimension(SpliceCursor& xml, const char* qname, const char** attrs);
  // New cells for the marks of the current row before column `col` (all of them: UINT32_MAX).
  std::string _cells_before(SpliceCursor& xml, uint32_t col, long row_style);
  // New rows for the marks before sheet row `row`.
  std::string _rows_before(SpliceCursor& xml, uint32_t row);
  std::string _new_cell(SpliceCursor& xml, const MarkedCell& cell, long row_style);
  uint32_t _styled(SpliceCursor& xml, uint32_t base, MarkSeverity severity);
  std::string _legacy_drawing() const;

  const std::vector<MarkedCell>& cells_;
  AnnotationStyles& styles_;
  std::string drawing_id_;
  size_t next_ = 0;  // the first mark not yet placed
  std::string root_prefix_;
  std::string data_prefix_;
  std::vector<ColumnStyle> column_styles_;
  bool in_data_ = false;
  bool saw_data_ = false;
  bool in_row_ = false;
  bool row_marked_ = false;  // the current row has marks to place
  bool drawing_placed_ = false;
  long row_ = -1;        // 0-based current (or last) row
  long col_ = -1;        // 0-based last cell of the current row
  long row_style_ = -1;  // the current row's style, when it sets one for its cells
};

}  // namespace vorn
