// The small package parts an annotated copy changes: relationships, content types and the cell
// styles with their highlight clones. Each function takes a part's text and returns the new text;
// anything not understood throws WorkbookError.
#pragma once

#include <absl/container/flat_hash_map.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "io/xlsx_annotate.hpp"

namespace vorn {

inline constexpr const char* REL_COMMENTS =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/comments";
inline constexpr const char* REL_VML =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/vmlDrawing";
inline constexpr const char* CT_COMMENTS =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.comments+xml";
inline constexpr const char* CT_VML = "application/vnd.openxmlformats-officedocument.vmlDrawing";

// A marked cell with the texts of its marks joined.
struct MarkedCell {
  uint32_t row = 0;
  uint32_t col = 0;
  std::string text;
  MarkSeverity severity = MarkSeverity::Error;
};

struct PartRelationship {
  std::string id;
  std::string type;
  std::string target;
  bool external = false;
};

// The relationships of a .rels part.
std::vector<PartRelationship> parse_relationships(std::string_view part, std::string_view text);
// The .rels part with `added` appended; `text` empty makes a new part.
std::string relationships_with(std::string_view part, std::string_view text,
                               const std::vector<PartRelationship>& added);
// An id no relationship in `rels` has ("rId7").
std::string unused_relationship_id(const std::vector<PartRelationship>& rels);

// [Content_Types].xml with an Override for every (part name, content type) added.
std::string content_types_with(std::string_view text,
                               const std::vector<std::pair<std::string, std::string>>& overrides);

// The cell style records cloned for highlighted cells: a clone of one record per severity,
// numbered after the existing records in the order first asked for.
class StyleClones {
 public:
  explicit StyleClones(uint32_t existing) : existing_(existing) {}
  uint32_t existing() const { return existing_; }
  // The clone of record `base` for the severity; false when `base` is not a record.
  bool index_for(uint32_t base, MarkSeverity severity, uint32_t& index);
  const std::vector<std::pair<uint32_t, MarkSeverity>>& clones() const { return clones_; }

 private:
  uint32_t existing_;
  std::vector<std::pair<uint32_t, MarkSeverity>> clones_;
  absl::flat_hash_map<uint64_t, uint32_t> by_key_;
};

// The number of cell style records (<cellXfs>) of the styles part.
uint32_t count_cell_styles(std::string_view part, std::string_view text);
// The styles part with a fill per severity and the clones appended, each clone changing only
// its record's fill.
std::string styles_with_clones(std::string_view part, std::string_view text,
                               const StyleClones& clones);

}  // namespace vorn
