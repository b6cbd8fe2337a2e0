/*
 * Reads the styles part in the constructor to learn its fills and its cell style records (<xf> in
 * <cellXfs>). It finds the records that are highlights of an earlier annotation, meaning a solid
 * fill in a mark colour. Each of those is mapped in restored_ to a record of the same format
 * without a fill, which is made when the workbook lacks one. index_for then gives out indices for
 * highlight clones of base records, reusing earlier highlights that already match. written splices
 * the new fills, made records and clones into the part, so it must come after the last index_for
 * call.
 */
#include "io/xlsx/annotate/xlsx_annotate_styles.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "core/errors.hpp"
#include "io/xml/xlsx_xml.hpp"
#include "io/xml/xml_splice.hpp"

namespace vorn {
namespace {

// Cell style records a workbook may hold.
constexpr uint32_t MAX_CELL_STYLES = 65000;
// Indexed by _slot: 0 for Error, 1 for Note.
constexpr const char* MARK_FILL_RGB[] = {ERROR_FILL_RGB, NOTE_FILL_RGB};

[[noreturn]] void _not_understood(std::string_view part, std::string_view why) {
  throw WorkbookError("cannot annotate " + std::string(part) + ": " + std::string(why));
}

size_t _slot(MarkSeverity severity) {
  return severity == MarkSeverity::Error ? 0 : 1;
}

// Lengths must match; letters compare without case, so "ff00aa" equals "FF00AA".
bool _same_ignoring_case(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::toupper(static_cast<unsigned char>(x)) ==
           std::toupper(static_cast<unsigned char>(y));
  });
}

std::string_view _trimmed(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

bool _parse_u32(std::string_view s, uint32_t& out) {
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size();
}

// What a fill shows, as far as the marks are concerned.
struct FillKind {
  bool none = true;  // no pattern and no gradient: the cell shows no fill
  int mark = -1;     // solid in a mark colour: its slot
};

const std::string* _attr(const CellStyleRecord& rec, std::string_view name) {
  for (const auto& [n, v] : rec.attrs)
    if (n == name) return &v;
  return nullptr;
}

// A record's format apart from its fill, comparable across records.
std::string _format_key(const CellStyleRecord& rec) {
  std::vector<std::pair<std::string, std::string>> attrs;
  for (const auto& [n, v] : rec.attrs)
    if (n != "fillId" && n != "applyFill") attrs.emplace_back(n, v);
  std::sort(attrs.begin(), attrs.end());
  std::string key;
  for (const auto& [n, v] : attrs) key += n + '=' + v + '\x1f';
  return key + '\x1e' + std::string(_trimmed(rec.inner));
}

// Builds a null-terminated name/value array like the parser's attrs, so rebuilt_start_tag can be
// reused; a non-empty record keeps its inner XML.
std::string _start_tag(const CellStyleRecord& rec, const AttrChanges& changes) {
  std::vector<const char*> attrs;
  for (const auto& [n, v] : rec.attrs) {
    attrs.push_back(n.c_str());
    attrs.push_back(v.c_str());
  }
  attrs.push_back(nullptr);
  std::string out = rebuilt_start_tag(rec.qname.c_str(), attrs.data(), changes, rec.empty);
  if (!rec.empty) out += rec.inner + "</" + rec.qname + ">";
  return out;
}

// Reads the fills and the cell style records; with `additions` given, writes them into the part.
class StylesSplice : public SpliceHandler {
 public:
  struct Additions {
    std::string fills;              // new fills, appended to <fills>
    uint32_t fill_count = 0;        // the fills then
    std::string records;            // new records, appended to <cellXfs>
    uint32_t record_count = 0;      // the records then
    // Compared with the records counted while writing, so a part that differs from the one read
    // fails.
    uint32_t expected_records = 0;  // the records the part must hold
  };

  StylesSplice(std::string_view text, const Additions* additions)
      : text_(text), additions_(additions) {}
  std::vector<FillKind> fills;
  std::vector<CellStyleRecord> records;
  bool saw_fills = false;
  bool saw_cell_styles = false;
  std::string fill_prefix;

  void on_start(SpliceCursor& xml, const char* qname, const char** attrs) override {
    std::string_view name = local_name(qname);
    int depth = xml.depth();
    if (depth == 1) {
      if (name != "styleSheet") return xml.fail("the root is not <styleSheet>");
      return;
    }
    if (depth == 2) {
      if (name == "fills") {
        saw_fills = in_fills_ = true;
        fill_prefix = name_prefix(qname);
        if (additions_) _start_list(xml, qname, attrs, additions_->fill_count, additions_->fills);
      } else if (name == "cellXfs") {
        saw_cell_styles = in_xfs_ = true;
        if (additions_) _start_list(xml, qname, attrs, additions_->record_count, {});
      }
      return;
    }
    if (in_fills_) return _on_fill_part(xml, name, attrs);
    if (depth != 3 || !in_xfs_ || name != "xf") return;
    if (records.size() >= MAX_CELL_STYLES) return xml.fail("too many cell styles");
    CellStyleRecord rec;
    rec.qname = qname;
    for (const char** a = attrs; a[0]; a += 2) rec.attrs.emplace_back(a[0], a[1]);
    rec.empty = xml.empty_element();
    // The record's inner XML runs from just after its start tag to its end tag; on_end cuts it
    // from text_, which must be the text being spliced.
    inner_from_ = xml.offset() + xml.tag().size();
    records.push_back(std::move(rec));
  }

  void on_end(SpliceCursor& xml, const char* qname) override {
    std::string_view name = local_name(qname);
    if (xml.depth() == 3 && in_xfs_ && name == "xf" && !records.empty()) {
      CellStyleRecord& rec = records.back();
      if (!rec.empty)
        rec.inner = std::string(text_.substr(inner_from_, xml.offset() - inner_from_));
      return;
    }
    if (xml.depth() != 2) return;
    if (name == "fills") {
      in_fills_ = false;
      // New fills go just before </fills>; a self-closed <fills/> got them at its start.
      if (additions_ && !xml.tag().empty()) xml.insert_before(additions_->fills);
    } else if (name == "cellXfs") {
      in_xfs_ = false;
      if (!additions_ || xml.tag().empty()) return;
      if (records.size() != additions_->expected_records)
        return xml.fail("its cell styles changed while it was read");
      xml.insert_before(additions_->records);
    }
  }

 private:
  // Each <fill> opens an entry. A patternFill decides whether the fill is none or solid, and any
  // other child at depth 4 is a gradient. An fgColor of a solid fill in a mark colour sets the
  // slot, so a solid fill whose rgb matches ERROR_FILL_RGB in any case gets mark 0.
  void _on_fill_part(SpliceCursor& xml, std::string_view name, const char** attrs) {
    int depth = xml.depth();
    if (depth == 3 && name == "fill") {
      fills.emplace_back();
    } else if (fills.empty()) {
      return;
    } else if (depth == 4 && name == "patternFill") {
      const char* type = find_attr(attrs, "patternType");
      solid_ = type && std::string_view(type) == "solid";
      fills.back().none = !type || std::string_view(type) == "none";
    } else if (depth == 4) {
      fills.back().none = false;  // a gradient
    } else if (depth == 5 && name == "fgColor" && solid_) {
      const char* rgb = find_attr(attrs, "rgb");
      for (int slot = 0; slot < 2 && rgb; ++slot)
        if (_same_ignoring_case(rgb, MARK_FILL_RGB[slot])) fills.back().mark = slot;
    }
  }

  // A list's start tag with its new count; an empty list is opened and closed at once.
  void _start_list(SpliceCursor& xml, const char* qname, const char** attrs, uint32_t count,
                   const std::string& added) {
    std::string tag = rebuilt_start_tag(qname, attrs, {{"count", std::to_string(count)}}, false);
    if (xml.empty_element()) {
      // An empty cellXfs cannot take records at its start, so it fails; an empty <fills/> is
      // opened with the new fills inside.
      if (local_name(qname) != "fills") return xml.fail("it has no cell styles");
      tag += added + "</" + std::string(qname) + ">";
    }
    xml.replace_tag(tag);
  }

  std::string_view text_;
  const Additions* additions_;
  bool in_fills_ = false;
  bool in_xfs_ = false;
  bool solid_ = false;
  uint64_t inner_from_ = 0;
};

// Base index shifted by one bit with the slot in the low bit: base 5 gives key 10 for Error and 11
// for Note.
uint64_t _clone_key(uint32_t base, MarkSeverity severity) {
  return (uint64_t{base} << 1) | _slot(severity);
}

}  // namespace

AnnotationStyles::AnnotationStyles(std::string_view part, std::string_view text) {
  StylesSplice read(text, nullptr);
  splice_text(std::string(part), text, read);
  // A part without records or fills cannot be annotated.
  if (!read.saw_cell_styles || read.records.empty()) _not_understood(part, "it has no cell styles");
  if (!read.saw_fills) _not_understood(part, "it has no fills");
  records_ = std::move(read.records);
  own_records_ = static_cast<uint32_t>(records_.size());
  fills_ = static_cast<uint32_t>(read.fills.size());
  fill_prefix_ = read.fill_prefix;
  long none_fill = -1;
  for (size_t i = 0; i < read.fills.size(); ++i) {
    const FillKind& f = read.fills[i];
    // The first fill in each mark colour is reused for new highlights.
    if (f.mark >= 0 && mark_fill_[f.mark] < 0) mark_fill_[f.mark] = static_cast<long>(i);
    if (f.none && none_fill < 0) none_fill = static_cast<long>(i);
  }
  // A missing fillId means fill 0; an unparsable or out-of-range one gives null, so the record is
  // neither plain nor a highlight.
  auto fill_of = [&](const CellStyleRecord& rec) -> const FillKind* {
    uint32_t id = 0;
    const std::string* v = _attr(rec, "fillId");
    if (v && !_parse_u32(*v, id)) return nullptr;
    return id < read.fills.size() ? &read.fills[id] : nullptr;
  };

  // Each highlight goes back to the first record of the same format without a fill.
  absl::flat_hash_map<std::string, uint32_t> plain;
  // Only the first plain record of each format becomes the restore target.
  for (uint32_t i = 0; i < own_records_; ++i)
    if (const FillKind* f = fill_of(records_[i]); f && f->none)
      plain.try_emplace(_format_key(records_[i]), i);
  restored_.resize(own_records_);
  for (uint32_t i = 0; i < own_records_; ++i) {
    restored_[i] = i;
    const FillKind* f = fill_of(records_[i]);
    if (!f || f->mark < 0) continue;
    restyles_ = true;
    auto [it, added] = plain.try_emplace(_format_key(records_[i]), existing());
    if (added) {
      // The workbook lacks the record (a re-save drops records no cell uses): it is made.
      CellStyleRecord rec = records_[i];
      // The made record uses the first fill that shows nothing, or fill 0 when there is none.
      std::string fill = std::to_string(none_fill < 0 ? 0 : none_fill);
      for (auto& [n, v] : rec.attrs)
        if (n == "fillId") v = fill;
      std::erase_if(rec.attrs, [](const auto& a) { return a.first == "applyFill"; });
      records_.push_back(std::move(rec));
    }
    restored_[i] = it->second;
    auto severity = f->mark == 0 ? MarkSeverity::Error : MarkSeverity::Note;
    // A highlight using exactly the mark fill serves as the clone of its restored base, so marking
    // the same cell again reuses it. If record 7 has fillId 3, the error fill is 3 and record 7
    // restores to 2, then (2, Error) maps to 7.
    const std::string* id = _attr(records_[i], "fillId");
    if (id && *id == std::to_string(mark_fill_[f->mark]))
      by_key_.try_emplace(_clone_key(it->second, severity), i);
  }
}

bool AnnotationStyles::index_for(uint32_t base, MarkSeverity severity, uint32_t& index) {
  // Only records the workbook holds or the constructor made can be bases.
  if (base >= existing()) return false;
  // A clone already known is reused; a new one is numbered after the existing records and the
  // clones before it.
  auto [it, added] = by_key_.try_emplace(_clone_key(base, severity),
                                         existing() + static_cast<uint32_t>(clones_.size()));
  if (added) clones_.emplace_back(base, severity);
  index = it->second;
  return true;
}

std::string AnnotationStyles::written(std::string_view part, std::string_view text) const {
  StylesSplice::Additions add;
  uint32_t fill_id[2];
  add.fill_count = fills_;
  const std::string& p = fill_prefix_;
  // A slot whose colour already has a fill reuses it; otherwise a new fill is appended. With 4
  // fills and neither colour present, Error gets 4, Note 5, and the count becomes 6.
  for (size_t slot = 0; slot < 2; ++slot) {
    if (mark_fill_[slot] >= 0) {
      fill_id[slot] = static_cast<uint32_t>(mark_fill_[slot]);
      continue;
    }
    fill_id[slot] = add.fill_count++;
    add.fills += "<" + p + "fill><" + p + "patternFill patternType=\"solid\"><" + p +
                 "fgColor rgb=\"" + MARK_FILL_RGB[slot] + "\"/><" + p +
                 "bgColor indexed=\"64\"/></" + p + "patternFill></" + p + "fill>";
  }
  // Made records come first, then the clones in the order index_for numbered them.
  for (size_t i = own_records_; i < records_.size(); ++i)
    add.records += _start_tag(records_[i], {});
  for (const auto& [base, severity] : clones_) {
    std::string fill = std::to_string(fill_id[_slot(severity)]);
    // A clone copies its base record, with the mark fill and applyFill set.
    add.records += _start_tag(records_[base], {{"fillId", fill}, {"applyFill", "1"}});
  }
  add.record_count = existing() + static_cast<uint32_t>(clones_.size());
  add.expected_records = own_records_;
  StylesSplice write(text, &add);
  return splice_text(std::string(part), text, write);
}

}  // namespace vorn
