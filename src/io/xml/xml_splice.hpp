// Rewrites an XML part in one streaming pass: its bytes pass through unchanged, except where the
// handler replaces a tag or inserts text before one. Used to change a few elements of a large
// worksheet without holding it in memory and without touching anything else in it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorn {

// Where a pass over a part stands during a callback, and the edits it can make there.
class SpliceCursor {
 public:
  virtual ~SpliceCursor() = default;
  // Nesting depth of the current element (the root is 1).
  virtual int depth() const = 0;
  // The bytes of the current tag; empty for the end of an empty element.
  virtual std::string_view tag() const = 0;
  // Where the current tag starts in the part (for the end of an empty element: where its tag
  // ends).
  virtual uint64_t offset() const = 0;
  // During on_start: whether the element is written as one empty tag ("<c r=\"A1\"/>").
  bool empty_element() const {
    std::string_view t = tag();
    return t.size() >= 2 && t.substr(t.size() - 2) == "/>";
  }
  // Puts `text` in front of the current tag (for the end of an empty element: after it).
  virtual void insert_before(std::string_view text) = 0;
  // Replaces the bytes of the current start tag (the whole element when it is an empty one).
  virtual void replace_tag(std::string_view text) = 0;
  // Stops the pass; `reason` becomes the error.
  virtual void fail(std::string reason) = 0;
};

// Receives the elements of the part with their qualified names ("x:c") and attributes (name,
// value pairs ending with nullptr, values with entities resolved). Callbacks must not throw:
// they report a problem with fail().
class SpliceHandler {
 public:
  virtual ~SpliceHandler() = default;
  virtual void on_start(SpliceCursor& xml, const char* qname, const char** attrs) = 0;
  virtual void on_end(SpliceCursor& xml, const char* qname) = 0;
  // Whether the handler wants the elements at this depth and below it now. A pass that may skip
  // elements (TagSplicer) asks at each start tag; the parser-based pass calls for every element.
  virtual bool wants(int depth) const {
    (void)depth;
    return true;
  }
};

// The pass over a part with the expat parser: every element, and the part checked as XML.
class ParsedSplicer : public SpliceCursor {
 public:
  using Sink = std::function<void(std::string_view)>;

  // `part` names the part in error messages. The output goes to `sink` in pieces.
  ParsedSplicer(std::string part, SpliceHandler& handler, Sink sink);
  ~ParsedSplicer() override;
  ParsedSplicer(const ParsedSplicer&) = delete;
  ParsedSplicer& operator=(const ParsedSplicer&) = delete;

  // Parses the next bytes of the part (`last` with the final piece, which may be empty) and
  // passes on what is settled. Throws WorkbookError for malformed XML, a document type
  // declaration, nesting deeper than a workbook needs, an overlong token or a handler failure.
  void feed(const char* data, size_t size, bool last);

  int depth() const override { return depth_; }
  std::string_view tag() const override;
  uint64_t offset() const override;
  void insert_before(std::string_view text) override;
  void replace_tag(std::string_view text) override;
  void fail(std::string reason) override;

 private:
  friend struct SpliceCallbacks;
  void _emit_to(uint64_t offset);
  void _mark_event();
  void _check(int status);

  std::string part_;
  SpliceHandler& handler_;
  Sink sink_;
  struct ParserHolder;
  std::unique_ptr<ParserHolder> parser_;
  std::string pending_;   // input bytes from offset base_ that are not yet passed on
  uint64_t base_ = 0;     // offset of pending_[0] in the part
  uint64_t emitted_ = 0;  // bytes of the input passed on (or replaced) so far
  uint64_t settled_ = 0;  // start of the latest event: bytes before it are settled
  uint64_t fed_ = 0;      // bytes fed so far
  int depth_ = 0;
  std::string error_;
  bool failed_ = false;
};

// Attributes to set on a rebuilt tag: name, value.
using AttrChanges = std::vector<std::pair<std::string_view, std::string_view>>;

// A start tag rebuilt from its name and attributes, with the `changes` made (an attribute that
// is absent is added at the end). `close_empty` writes "/>".
std::string rebuilt_start_tag(const char* qname, const char** attrs, const AttrChanges& changes,
                              bool close_empty);

// The namespace prefix of a qualified name with its colon ("x:" for "x:c"), or "".
std::string_view name_prefix(const char* qname);

// Passes a whole part held in memory through a handler; returns the result.
std::string splice_text(std::string part, std::string_view text, SpliceHandler& handler);

}  // namespace vorn
