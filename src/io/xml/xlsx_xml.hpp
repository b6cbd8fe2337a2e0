// Streams a zip entry through the expat parser in chunks, with no document kept in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "io/zip/xlsx_zip.hpp"

namespace vorn {

// Receives the elements of one part. Names are local names (any namespace prefix removed).
// Callbacks must not throw: they report a problem with fail(), which stops the parse.
class XmlHandler {
 public:
  // Longest text a handler collects for one value (a cell holds at most MAX_CELL_CHARS).
  static constexpr size_t MAX_TEXT = 1u << 20;

  virtual ~XmlHandler() = default;
  virtual void on_start(std::string_view name, const char** attrs) = 0;
  virtual void on_end(std::string_view name) = 0;
  // Character data, in pieces; only called while want_text() is true.
  virtual void on_text(const char* s, int len) { (void)s, (void)len; }
  bool want_text() const { return want_text_; }

  // Stops the parse; the reason becomes the error message as it is.
  void fail(std::string reason) { _set(std::move(reason), false); }
  // Stops the parse for a structural fault, reported as malformed XML of the part.
  void fail_xml(std::string why) { _set(std::move(why), true); }
  const std::string& error() const { return error_; }
  bool error_is_xml() const { return error_is_xml_; }
  bool stopped() const { return stop_; }

  // Bytes of the part handed to the parser so far (set by parse_entry before each chunk).
  uint64_t bytes_fed() const { return bytes_fed_; }
  void set_bytes_fed(uint64_t n) { bytes_fed_ = n; }

 protected:
  bool want_text_ = false;

 private:
  void _set(std::string reason, bool is_xml) {
    if (stop_) return;
    error_ = std::move(reason);
    error_is_xml_ = is_xml;
    stop_ = true;
  }
  std::string error_;
  bool error_is_xml_ = false;
  bool stop_ = false;
  uint64_t bytes_fed_ = 0;
};

// The most characters a cell's text may hold, as in every spreadsheet program. A longer text
// can only come from a crafted file, and one such text referenced by many cells would be
// repeated in every report that lists it.
inline constexpr size_t MAX_CELL_CHARS = 32767;

// Characters (code points) in a piece of UTF-8 text: its bytes other than continuation bytes.
inline size_t utf8_chars(const char* s, size_t len) {
  size_t n = 0;
  for (size_t i = 0; i < len; ++i) n += (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80;
  return n;
}

// Deepest element nesting a part may have; no part of a workbook comes near it.
inline constexpr int XML_MAX_DEPTH = 256;
// Bytes of a part handed to the parser at a time.
inline constexpr size_t XML_CHUNK = 1u << 16;
// Input the parser may take without reporting anything. The parser rescans an unfinished token
// from its start with every chunk, so one huge token (a megabytes-long attribute or comment)
// would cost time quadratic in its length; no part of a workbook has such tokens.
inline constexpr uint64_t XML_MAX_SILENT_BYTES = 4u << 20;

// The local part of an element or attribute name ("x:c" -> "c").
std::string_view local_name(const char* name);
// The value of the attribute with this local name, or nullptr.
const char* find_attr(const char** attrs, std::string_view name);

// Parses the named entry of the archive with the handler. Throws WorkbookError for a missing
// entry, an entry over the limits, malformed XML ("malformed XML in <part>: <why> at line N"),
// nesting deeper than a workbook ever needs, a document type declaration, or a handler failure.
void parse_entry(const ZipArchive& zip, std::string_view name, const EntryLimits& limits,
                 XmlHandler& handler);

// Fills up to `cap` bytes of a part into `buf`; 0 at its end.
using XmlReadFn = std::function<size_t(char* buf, size_t cap)>;
// Parses the part whose bytes `read` yields, as parse_entry does; `name` names it in errors.
void parse_xml(std::string_view name, const XmlReadFn& read, XmlHandler& handler);

}  // namespace vorn
