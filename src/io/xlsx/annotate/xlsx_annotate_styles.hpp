// The cell styles of an annotated copy. A marked cell gets a clone of its style record that
// differs only in its fill, one of the two mark colours. A workbook annotated before (and maybe
// edited and re-saved since) already holds such clones: a record whose fill is solid in a mark
// colour is taken for one, and goes back to the equal record without a fill (made when the
// workbook lacks it), so that a cell fixed since loses the highlight and keeps its format.
#pragma once

#include <absl/container/flat_hash_map.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "io/xlsx/annotate/cell_marks.hpp"

namespace vorn {

// One <xf> of the cell style records, as written.
struct CellStyleRecord {
  std::string qname;
  std::vector<std::pair<std::string, std::string>> attrs;
  bool empty = false;  // written as one empty tag
  std::string inner;   // the child elements, as written
};

class AnnotationStyles {
 public:
  // Reads the styles part; throws WorkbookError when it has no cell styles or no fills.
  AnnotationStyles(std::string_view part, std::string_view text);

  // The records before any clone: the workbook's own and those added for restored styles.
  uint32_t existing() const { return static_cast<uint32_t>(records_.size()); }
  // Whether some record is the highlight of an earlier annotation.
  bool restyles() const { return restyles_; }
  // The record a cell of style `index` has once earlier highlights are taken away: `index`
  // itself unless it is a highlight (or not a record at all).
  uint32_t restored(uint32_t index) const {
    return index < restored_.size() ? restored_[index] : index;
  }
  // The highlight of record `base` for the severity (an earlier one when the workbook has it);
  // false when `base` is not a record.
  bool index_for(uint32_t base, MarkSeverity severity, uint32_t& index);
  // The styles part with the mark fills, the restored records and the clones appended.
  std::string written(std::string_view part, std::string_view text) const;

 private:
  std::vector<CellStyleRecord> records_;
  uint32_t own_records_ = 0;      // records the workbook has
  uint32_t fills_ = 0;            // fills the workbook has
  std::string fill_prefix_;       // the namespace prefix of its fills
  long mark_fill_[2] = {-1, -1};  // an existing fill in each mark colour (Error, Note)
  std::vector<uint32_t> restored_;
  bool restyles_ = false;
  std::vector<std::pair<uint32_t, MarkSeverity>> clones_;
  absl::flat_hash_map<uint64_t, uint32_t> by_key_;
};

}  // namespace vorn
