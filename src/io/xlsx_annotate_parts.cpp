/*
 * Rewrites the small package parts an annotated copy changes by running a SpliceHandler over each
 * part's text through splice_text, which calls on_start and on_end for each element and lets the
 * handler replace a start tag or insert text before an end tag. RelsSplice and ContentTypesSplice
 * append their entries just before the root's end tag, or expand a self-closing root around them,
 * and reuse the root's namespace prefix. StylesSplice runs twice over the styles part: the first
 * pass only counts fills and cell style records, and the second is given those counts and the
 * StyleClones. It rewrites both counts, appends two fills and appends one record for each clone.
 */
#include "io/xlsx_annotate_parts.hpp"

#include <absl/container/flat_hash_set.h>

#include "core/errors.hpp"
#include "io/xlsx_xml.hpp"
#include "io/xml_escape.hpp"
#include "io/xml_splice.hpp"

namespace vorn {
namespace {

constexpr const char* XML_DECLARATION =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr const char* RELS_NS = "http://schemas.openxmlformats.org/package/2006/relationships";
// Cell style records a workbook may hold.
constexpr uint32_t MAX_CELL_STYLES = 65000;

// Every refusal passes through here, so the WorkbookError message always starts with "cannot
// annotate" and the part's name.
[[noreturn]] void _not_understood(std::string_view part, std::string_view why) {
  throw WorkbookError("cannot annotate " + std::string(part) + ": " + std::string(why));
}

std::string _relationship_xml(const PartRelationship& r) {
  return "<Relationship Id=\"" + xml_escaped(r.id) + "\" Type=\"" + xml_escaped(r.type) +
         "\" Target=\"" + xml_escaped(r.target) + "\"/>";
}

// Collects the relationships; optionally appends `added` at the end of the root.
class RelsSplice : public SpliceHandler {
 public:
  // A null `added` means the handler only collects the relationships and changes no text.
  explicit RelsSplice(const std::vector<PartRelationship>* added) : added_(added) {}
  std::vector<PartRelationship> rels;

  void on_start(SpliceCursor& xml, const char* qname, const char** attrs) override {
    std::string_view name = local_name(qname);
    if (xml.depth() == 1) {
      if (name != "Relationships") return xml.fail("the root is not <Relationships>");
      // The prefix is kept with its colon, so entries added to a prefixed root use the same
      // namespace as the root.
      prefix_ = name_prefix(qname);
      // A self-closing <Relationships/> has no end tag for on_end to insert before, so it is
      // rewritten here as a start tag, the entries and an end tag.
      if (added_ && xml.empty_element())
        xml.replace_tag(rebuilt_start_tag(qname, attrs, {}, false) + _added() + "</" +
                        std::string(qname) + ">");
      return;
    }
    // Only direct children of the root are read, and a missing attribute becomes an empty string;
    // external is set only for a TargetMode of exactly "External".
    if (xml.depth() != 2 || name != "Relationship") return;
    const char* id = find_attr(attrs, "Id");
    const char* type = find_attr(attrs, "Type");
    const char* target = find_attr(attrs, "Target");
    const char* mode = find_attr(attrs, "TargetMode");
    rels.push_back({id ? id : "", type ? type : "", target ? target : "",
                    mode && std::string_view(mode) == "External"});
  }
  void on_end(SpliceCursor& xml, const char*) override {
    // An empty tag here means the root was self-closing and already got its entries in on_start,
    // so they are not added twice.
    if (xml.depth() == 1 && added_ && !xml.tag().empty()) xml.insert_before(_added());
  }

 private:
  std::string _added() const {
    std::string out;
    for (const auto& r : *added_) {
      std::string one = _relationship_xml(r);
      // Inserting the prefix after the '<' prefixes the element name, so the prefix "p:" gives
      // "<p:Relationship".
      if (!prefix_.empty()) one.insert(1, prefix_);
      out += one;
    }
    return out;
  }
  const std::vector<PartRelationship>* added_;
  std::string prefix_;
};

// Appends an Override to the root for each pair, in the same way RelsSplice appends relationships.
class ContentTypesSplice : public SpliceHandler {
 public:
  // overrides_ is kept as a reference, so the vector must outlive the splice; content_types_with
  // ensures this by splicing within the call.
  explicit ContentTypesSplice(const std::vector<std::pair<std::string, std::string>>& overrides)
      : overrides_(overrides) {}

  void on_start(SpliceCursor& xml, const char* qname, const char** attrs) override {
    if (xml.depth() != 1) return;
    if (local_name(qname) != "Types") return xml.fail("the root is not <Types>");
    prefix_ = name_prefix(qname);
    if (xml.empty_element())
      xml.replace_tag(rebuilt_start_tag(qname, attrs, {}, false) + _added() + "</" +
                      std::string(qname) + ">");
  }
  void on_end(SpliceCursor& xml, const char*) override {
    if (xml.depth() == 1 && !xml.tag().empty()) xml.insert_before(_added());
  }

 private:
  std::string _added() const {
    std::string out;
    for (const auto& [part, type] : overrides_)
      out += "<" + prefix_ + "Override PartName=\"/" + xml_escaped(part) + "\" ContentType=\"" +
             xml_escaped(type) + "\"/>";
    return out;
  }
  const std::vector<std::pair<std::string, std::string>>& overrides_;
  std::string prefix_;
};

// Counts the cell style records and the fills; with clones given, writes them.
class StylesSplice : public SpliceHandler {
 public:
  // text_ must be the same text splice_text walks, because the inner content of each xf record is
  // cut out of it by offset.
  StylesSplice(std::string_view text, const StyleClones* clones) : text_(text), clones_(clones) {}
  uint32_t cell_styles = 0;
  uint32_t fills = 0;
  bool saw_fills = false;
  bool saw_cell_styles = false;

  void on_start(SpliceCursor& xml, const char* qname, const char** attrs) override {
    std::string_view name = local_name(qname);
    if (xml.depth() == 1) {
      if (name != "styleSheet") return xml.fail("the root is not <styleSheet>");
      return;
    }
    if (xml.depth() == 2) {
      if (name == "fills") {
        saw_fills = true;
        in_fills_ = true;
        prefix_fill_ = name_prefix(qname);
        // In the writing pass the fills count becomes the first pass's count plus the two
        // highlight fills.
        if (clones_) _start_list(xml, qname, attrs, known_fills_ + 2);
      } else if (name == "cellXfs") {
        saw_cell_styles = true;
        in_xfs_ = true;
        if (clones_) {
          // The clone indexes were numbered after clones_->existing() records, so a different
          // count here would make them point at the wrong records.
          if (known_xfs_ != clones_->existing())
            return xml.fail("its cell styles changed while it was read");
          _start_list(xml, qname, attrs, known_xfs_ + uint32_t(clones_->clones().size()));
        }
      }
      return;
    }
    if (xml.depth() != 3) return;
    if (in_fills_ && name == "fill") {
      ++fills;
    } else if (in_xfs_ && name == "xf") {
      // At most MAX_CELL_STYLES records are accepted; the 65001st record fails the splice.
      if (cell_styles >= MAX_CELL_STYLES) return xml.fail("too many cell styles");
      ++cell_styles;
      if (!clones_) return;
      XfRecord rec;
      rec.qname = qname;
      for (const char** a = attrs; a[0]; a += 2) rec.attrs.emplace_back(a[0], a[1]);
      rec.empty = xml.empty_element();
      // The inner content of the record starts right after its start tag, and on_end cuts it from
      // text_ up to the end tag's offset.
      rec.inner_from = xml.offset() + xml.tag().size();
      records_.push_back(std::move(rec));
    }
  }

  void on_end(SpliceCursor& xml, const char* qname) override {
    std::string_view name = local_name(qname);
    if (xml.depth() == 3 && in_xfs_ && name == "xf" && clones_ && !records_.empty()) {
      XfRecord& rec = records_.back();
      if (!rec.empty)
        rec.inner = std::string(text_.substr(rec.inner_from, xml.offset() - rec.inner_from));
      return;
    }
    if (xml.depth() != 2) return;
    if (name == "fills") {
      in_fills_ = false;
      // The two fills go just before </fills>, so the error fill takes index known_fills_ and the
      // note fill known_fills_ + 1.
      if (clones_ && !xml.tag().empty()) xml.insert_before(_new_fills());
    } else if (name == "cellXfs") {
      in_xfs_ = false;
      // The clones follow the existing records, so their indexes continue from known_xfs_ in the
      // order StyleClones handed them out.
      if (clones_ && !xml.tag().empty()) xml.insert_before(_clone_records(xml));
    }
  }

  // The counts of a first pass, for the second pass that writes.
  void set_known(uint32_t xfs, uint32_t fill_count) {
    known_xfs_ = xfs;
    known_fills_ = fill_count;
  }

 private:
  struct XfRecord {
    std::string qname;
    std::vector<std::pair<std::string, std::string>> attrs;
    bool empty = false;
    uint64_t inner_from = 0;
    std::string inner;
  };

  // A list's start tag with its new count; an empty list is opened and closed at once.
  void _start_list(SpliceCursor& xml, const char* qname, const char** attrs, uint32_t count) {
    std::string n = std::to_string(count);
    std::string tag = rebuilt_start_tag(qname, attrs, {{"count", n}}, false);
    // A self-closing <fills/> can still hold the two new fills, but a self-closing <cellXfs/> has
    // no record to clone, so the splice fails.
    if (xml.empty_element()) {
      bool fills_list = local_name(qname) == "fills";
      tag += fills_list ? _new_fills() : std::string();
      if (!fills_list) return xml.fail("it has no cell styles");
      tag += "</" + std::string(qname) + ">";
    }
    xml.replace_tag(tag);
  }

  std::string _new_fills() const {
    std::string out;
    for (const char* rgb : {ERROR_FILL_RGB, NOTE_FILL_RGB}) {
      const std::string& p = prefix_fill_;
      out += "<" + p + "fill><" + p + "patternFill patternType=\"solid\"><" + p + "fgColor rgb=\"" +
             rgb + "\"/><" + p + "bgColor indexed=\"64\"/></" + p + "patternFill></" + p + "fill>";
    }
    return out;
  }

  std::string _clone_records(SpliceCursor& xml) const {
    std::string out;
    for (const auto& [base, severity] : clones_->clones()) {
      // records_ holds the xf records in document order, so base picks the base-th record of
      // cellXfs.
      if (base >= records_.size()) {
        xml.fail("a cell style it refers to is missing");
        return {};
      }
      const XfRecord& rec = records_[base];
      std::vector<const char*> attrs;
      for (const auto& [n, v] : rec.attrs) {
        attrs.push_back(n.c_str());
        attrs.push_back(v.c_str());
      }
      attrs.push_back(nullptr);
      // For example, with 3 fills before the change, an Error clone gets fillId 3 and a Note clone
      // gets fillId 4, matching the order in which _new_fills writes them.
      std::string fill = std::to_string(known_fills_ + (severity == MarkSeverity::Error ? 0 : 1));
      // The clone keeps its base record's other attributes and its inner content as they were;
      // only fillId and applyFill are given new values.
      out += rebuilt_start_tag(rec.qname.c_str(), attrs.data(),
                               {{"fillId", fill}, {"applyFill", "1"}}, rec.empty);
      if (!rec.empty) out += rec.inner + "</" + rec.qname + ">";
    }
    return out;
  }

  std::string_view text_;
  const StyleClones* clones_;
  bool in_fills_ = false;
  bool in_xfs_ = false;
  uint32_t known_xfs_ = 0;
  uint32_t known_fills_ = 0;
  std::string prefix_fill_;
  std::vector<XfRecord> records_;
};

}  // namespace

std::vector<PartRelationship> parse_relationships(std::string_view part, std::string_view text) {
  // With no entries to add, the splice leaves the text as it is, and only the collected
  // relationships are returned.
  RelsSplice h(nullptr);
  splice_text(std::string(part), text, h);
  return std::move(h.rels);
}

std::string relationships_with(std::string_view part, std::string_view text,
                               const std::vector<PartRelationship>& added) {
  // An empty text means the part does not exist yet, so a new part is built with the default
  // relationships namespace and no prefix.
  if (text.empty()) {
    std::string out = std::string(XML_DECLARATION) + "<Relationships xmlns=\"" + RELS_NS + "\">";
    for (const auto& r : added) out += _relationship_xml(r);
    return out + "</Relationships>";
  }
  RelsSplice h(&added);
  return splice_text(std::string(part), text, h);
}

std::string unused_relationship_id(const std::vector<PartRelationship>& rels) {
  absl::flat_hash_set<std::string_view> ids;
  for (const auto& r : rels) ids.insert(r.id);
  // Counting starts after the number of relationships, so rId1..rId3 give "rId4". At most
  // rels.size() ids can be taken, so at most rels.size() + 1 tries are needed.
  for (size_t n = rels.size() + 1;; ++n) {
    std::string id = "rId" + std::to_string(n);
    if (!ids.contains(id)) return id;
  }
}

std::string content_types_with(std::string_view text,
                               const std::vector<std::pair<std::string, std::string>>& overrides) {
  ContentTypesSplice h(overrides);
  return splice_text("[Content_Types].xml", text, h);
}

bool StyleClones::index_for(uint32_t base, MarkSeverity severity, uint32_t& index) {
  if (base >= existing_) return false;
  // The key packs the record and the severity into one value, so base 3 as Note gives 7, and each
  // (record, severity) pair gets exactly one clone.
  uint64_t key = (uint64_t{base} << 1) | (severity == MarkSeverity::Note ? 1 : 0);
  // A new key gets the next index after the existing records and earlier clones. With 10 existing
  // records, the first request for (3, Error) gets 10, (3, Note) then gets 11, and (3, Error)
  // again returns 10 without adding a clone.
  auto [it, added] = by_key_.try_emplace(key, existing_ + uint32_t(clones_.size()));
  if (added) clones_.emplace_back(base, severity);
  index = it->second;
  return true;
}

uint32_t count_cell_styles(std::string_view part, std::string_view text) {
  StylesSplice h(text, nullptr);
  splice_text(std::string(part), text, h);
  // The clones need a record to copy and a fills list to append to, so a part lacking either is
  // refused.
  if (!h.saw_cell_styles || h.cell_styles == 0) _not_understood(part, "it has no cell styles");
  if (!h.saw_fills) _not_understood(part, "it has no fills");
  return h.cell_styles;
}

std::string styles_with_clones(std::string_view part, std::string_view text,
                               const StyleClones& clones) {
  // The first pass counts the same text, so the writing pass rewrites from matching numbers. For
  // example, 5 records, 3 fills and clones of (2, Error) and (4, Note) give a cellXfs count of 7
  // with the clones at indexes 5 and 6, and a fills count of 5.
  StylesSplice count(text, nullptr);
  splice_text(std::string(part), text, count);
  StylesSplice write(text, &clones);
  write.set_known(count.cell_styles, count.fills);
  return splice_text(std::string(part), text, write);
}

}  // namespace vorn
