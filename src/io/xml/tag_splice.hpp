// A fast pass over a large part that only needs a few elements changed: it finds the tags by
// scanning for '<' and skips comments, CDATA sections and processing instructions, without
// parsing text or checking the part beyond the nesting of its tags. The handler is called for
// the elements at the depths it wants, so the cells of a worksheet cost almost nothing but the
// scan. Meant for parts the workbook reader has already parsed as XML.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "io/xml/xml_splice.hpp"

namespace vorn {

class TagSplicer : public SpliceCursor {
 public:
  using Sink = ParsedSplicer::Sink;

  TagSplicer(std::string part, SpliceHandler& handler, Sink sink);

  // Scans the next bytes of the part (`last` with the final piece). Throws WorkbookError for a
  // document type declaration, tags that do not nest, an unfinished part, an overlong token, a
  // part not in UTF-8 or a handler failure.
  void feed(const char* data, size_t size, bool last);

  int depth() const override { return depth_; }
  std::string_view tag() const override;
  uint64_t offset() const override { return tag_offset_; }
  void insert_before(std::string_view text) override;
  void replace_tag(std::string_view text) override;
  void fail(std::string reason) override;

 private:
  // Handles the token at scan position; false when it is not complete yet.
  bool _token(bool last);
  void _start_tag(size_t at, size_t end);
  void _end_tag(size_t at, size_t end);
  bool _attributes(std::string_view text);
  void _emit_to(uint64_t offset);
  [[noreturn]] void _throw(const std::string& why) const;

  std::string part_;
  SpliceHandler& handler_;
  Sink sink_;
  std::string pending_;  // bytes from offset base_ not yet passed on
  uint64_t base_ = 0;
  uint64_t emitted_ = 0;
  uint64_t scanned_ = 0;  // everything before this offset has been scanned
  uint64_t tag_offset_ = 0;
  uint64_t tag_length_ = 0;
  int depth_ = 0;
  int quiet_below_ = 0;  // elements deeper than this are not reported (0: all are)
  bool seen_root_ = false;
  bool failed_ = false;
  std::string error_;
  std::vector<std::string> open_;  // names of the open elements
  std::string name_;
  std::vector<std::string> attr_text_;
  std::vector<const char*> attrs_;
};

}  // namespace vorn
