// The small package parts an annotated copy changes: relationships and content types. Each
// function takes a part's text and returns the new text; anything not understood throws
// WorkbookError.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "io/xlsx/annotate/cell_marks.hpp"

namespace vorn {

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

}  // namespace vorn
