/*
 * Finds and reads the package's workbook-level parts in a fixed order: the root relationships name
 * the main part, which must exist (otherwise the package kind is named) and must have its own
 * relationships part. The main part then gives sheet names with relationship ids, and its
 * relationships map those ids to sheet parts and name the shared strings. Each part is streamed
 * through parse_entry into one XmlHandler subclass. The shared strings gather each item's text
 * through CellText.
 */
#include "io/xlsx/read/xlsx_parts.hpp"

#include <absl/container/flat_hash_map.h>

#include <algorithm>

#include "core/errors.hpp"
#include "io/xlsx/read/cell_text.hpp"
#include "io/xml/xlsx_xml.hpp"

namespace vorn {
namespace {

// Once this many items are held, the next closing </si> fails the parse.
constexpr size_t MAX_SHARED_STRINGS = 8u << 20;
// A <sheet> beyond this count fails the parse instead of being dropped.
constexpr size_t MAX_SHEETS = 4096;

bool _ends_with(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// Keeps the trailing slash, e.g. "xl/workbook.xml" gives "xl/"; a part at the root gives "", so
// its targets resolve from the root.
std::string _dir_of(std::string_view part) {
  size_t slash = part.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(part.substr(0, slash + 1));
}

struct Relationship {
  std::string type;
  std::string target;
};

// <Relationship Id Type Target [TargetMode]> elements of a .rels part.
class RelsHandler : public XmlHandler {
 public:
  // emplace keeps the first relationship of a repeated Id; in_order keeps document order, so
  // of_type returns the earliest match.
  absl::flat_hash_map<std::string, Relationship> by_id;
  std::vector<Relationship> in_order;

  void on_start(std::string_view name, const char** attrs) override {
    if (name != "Relationship") return;
    const char* id = find_attr(attrs, "Id");
    const char* type = find_attr(attrs, "Type");
    const char* target = find_attr(attrs, "Target");
    const char* mode = find_attr(attrs, "TargetMode");
    // A relationship without a Target, or with an External one, is left out of both containers; a
    // missing Type becomes "".
    if (!target || (mode && std::string_view(mode) == "External")) return;
    Relationship r{type ? type : "", target};
    in_order.push_back(r);
    if (id) by_id.emplace(id, std::move(r));
  }
  void on_end(std::string_view) override {}

  // Matches the end of the type URI, e.g. "/officeDocument" or "/sharedStrings".
  const Relationship* of_type(std::string_view tail) const {
    for (const auto& r : in_order)
      if (_ends_with(r.type, tail)) return &r;
    return nullptr;
  }
};

// <sheet name r:id> elements of the workbook part.
class WorkbookHandler : public XmlHandler {
 public:
  std::vector<std::pair<std::string, std::string>> sheets;  // name, relationship id

  void on_start(std::string_view name, const char** attrs) override {
    if (name != "sheet") return;
    if (sheets.size() >= MAX_SHEETS) return fail_xml("too many sheets");
    const char* n = find_attr(attrs, "name");
    const char* id = find_attr(attrs, "id");
    if (!n) return fail_xml("a sheet has no name");
    sheets.emplace_back(n, id ? id : "");
  }
  void on_end(std::string_view) override {}
};

// <si> items of the shared strings: the text of <t>, or the <t> of its runs joined; phonetic
// readings (<rPh>) are not part of the text.
class SharedStringsHandler : public XmlHandler {
 public:
  SharedStrings strings;

  // in_phonetic_ counts open <rPh> elements, so a <t> nested in any of them starts no text
  // element.
  void on_start(std::string_view name, const char**) override {
    if (name == "si") {
      in_si_ = true;
      text_.clear();
    } else if (name == "rPh") {
      ++in_phonetic_;
    } else if (name == "t" && in_si_ && in_phonetic_ == 0) {
      want_text_ = true;
      text_.start_element();
    }
  }
  void on_end(std::string_view name) override {
    if (name == "t") {
      // Only a <t> whose start opened a text element closes one.
      if (want_text_) text_.end_element();
      want_text_ = false;
    } else if (name == "rPh") {
      --in_phonetic_;
    } else if (name == "si") {
      auto& texts = strings.texts;
      if (texts.size() >= MAX_SHARED_STRINGS) return fail("too many shared strings");
      // Does nothing when the last <t> has already closed it.
      text_.end_element();
      // The missing placeholder keeps later indices aligned. Indices are pushed as texts grows, so
      // too_long stays ascending, which is_too_long's binary search relies on.
      if (!text_.fits()) {
        strings.too_long.push_back(static_cast<uint32_t>(texts.size()));
        texts.push_back(Value::missing());
      } else {
        texts.push_back(Value::text(text_.str()));
      }
      in_si_ = false;
    }
  }
  void on_text(const char* s, int len) override {
    // A text too long for any cell is not kept; a cell that refers to it is refused.
    text_.append(s, static_cast<size_t>(len));
  }

 private:
  CellText text_;
  bool in_si_ = false;
  int in_phonetic_ = 0;
};

RelsHandler _read_rels(const ZipArchive& zip, const std::string& part) {
  RelsHandler h;
  parse_entry(zip, part, {PART_LIMIT}, h);
  return h;
}

// A zip without the workbook part: names the kinds of package that people take for a workbook,
// with the next step, or else the missing part.
[[noreturn]] void _refuse_other_package(const ZipArchive& zip, const std::string& main_part) {
  if (zip.has("mimetype")) {
    std::string type;
    try {
      // Reads at most 256 bytes of the mimetype entry.
      zip.stream("mimetype", {256}, [&](const char* s, size_t n) { type.append(s, n); });
    } catch (const WorkbookError&) {
      type.clear();  // not a package type name: the missing part is the reason
    }
    if (type.starts_with("application/vnd.oasis.opendocument"))
      throw WorkbookError(
          std::string("the file is an OpenDocument spreadsheet (.ods), not an .xlsx workbook: ") +
          SAVE_AS_XLSX);
  }
  // Caught by the entry name, or by a main part ending in ".bin" that the root relationships
  // named.
  if (zip.has("xl/workbook.bin") || main_part.ends_with(".bin"))
    throw WorkbookError(
        std::string("the file is a binary workbook (.xlsb), not an .xlsx workbook: ") +
        SAVE_AS_XLSX);
  throw WorkbookError("missing " + main_part);
}

}  // namespace

bool SharedStrings::is_too_long(uint64_t index) const {
  // An empty list skips the search, the common case.
  return !too_long.empty() && std::binary_search(too_long.begin(), too_long.end(), index);
}

std::string resolve_target(std::string_view base_dir, std::string_view target) {
  // For example, base "xl/" and target "../a/./b.xml" become segments xl, a, b.xml with xl popped,
  // giving "a/b.xml". A ".." at the root is dropped, and empty segments from doubled or trailing
  // slashes are skipped.
  std::string full = target.starts_with('/') ? std::string(target.substr(1))
                                             : std::string(base_dir) + std::string(target);
  std::vector<std::string> segs;
  size_t start = 0;
  while (start <= full.size()) {
    size_t slash = full.find('/', start);
    if (slash == std::string::npos) slash = full.size();
    std::string seg = full.substr(start, slash - start);
    if (seg == "..") {
      if (!segs.empty()) segs.pop_back();
    } else if (!seg.empty() && seg != ".") {
      segs.push_back(std::move(seg));
    }
    start = slash + 1;
  }
  std::string out;
  for (const auto& s : segs) out += (out.empty() ? "" : "/") + s;
  return out;
}

WorkbookParts read_workbook_parts(const ZipArchive& zip) {
  std::string main_part = "xl/workbook.xml";
  // Without root relationships, or without an officeDocument one, the default name stands.
  if (zip.has("_rels/.rels")) {
    RelsHandler root = _read_rels(zip, "_rels/.rels");
    if (const Relationship* r = root.of_type("/officeDocument"))
      main_part = resolve_target("", r->target);
  }
  if (!zip.has(main_part)) _refuse_other_package(zip, main_part);
  const std::string dir = _dir_of(main_part);
  // For example, "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels".
  const std::string rels_part = dir + "_rels/" + main_part.substr(dir.size()) + ".rels";
  if (!zip.has(rels_part)) throw WorkbookError("missing " + rels_part);

  WorkbookHandler wb;
  parse_entry(zip, main_part, {PART_LIMIT}, wb);
  RelsHandler rels = _read_rels(zip, rels_part);

  WorkbookParts parts;
  // sheet_names and sheet_parts stay the same length. An id with no relationship leaves an empty
  // part, which is refused only when that sheet is read.
  for (auto& [name, id] : wb.sheets) {
    auto it = rels.by_id.find(id);
    parts.sheet_names.push_back(std::move(name));
    parts.sheet_parts.push_back(it == rels.by_id.end() ? std::string()
                                                       : resolve_target(dir, it->second.target));
  }

  std::string strings_part;
  // Without a relationship, the conventional file beside the main part is tried.
  if (const Relationship* r = rels.of_type("/sharedStrings"))
    strings_part = resolve_target(dir, r->target);
  else if (zip.has(dir + "sharedStrings.xml"))
    strings_part = dir + "sharedStrings.xml";
  // A named part that is absent from the zip leaves the shared strings empty rather than failing.
  if (!strings_part.empty() && zip.has(strings_part)) {
    SharedStringsHandler ss;
    parse_entry(zip, strings_part, {STRINGS_LIMIT}, ss);
    parts.shared_strings = std::move(ss.strings);
  }
  return parts;
}

}  // namespace vorn
