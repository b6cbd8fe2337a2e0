/*
 * Rewrites the relationships part (.rels) and the content types part by streaming them through
 * splice handlers. Each handler checks the root element and remembers its namespace prefix, then
 * writes the new entries with that prefix. The entries go just before the root's end tag, or, when
 * the root is an empty element, the root is rewritten as an open-and-closed element holding them.
 * parse_relationships runs the same relationships handler with nothing to add, so it only collects
 * the entries.
 */
#include "io/xlsx/annotate/xlsx_annotate_parts.hpp"

#include <absl/container/flat_hash_set.h>

#include "core/errors.hpp"
#include "io/xlsx/vocabulary.hpp"
#include "io/xml/xlsx_xml.hpp"
#include "io/xml/xml_escape.hpp"
#include "io/xml/xml_splice.hpp"

namespace vorn {
namespace {

// Values are escaped but the element gets no prefix; _added inserts one when the root has it,
// while a part made from scratch uses the default namespace and needs none.
std::string _relationship_xml(const PartRelationship& r) {
  return "<Relationship Id=\"" + xml_escaped(r.id) + "\" Type=\"" + xml_escaped(r.type) +
         "\" Target=\"" + xml_escaped(r.target) + "\"/>";
}

// Collects the relationships; optionally appends `added` at the end of the root.
class RelsSplice : public SpliceHandler {
 public:
  explicit RelsSplice(const std::vector<PartRelationship>* added) : added_(added) {}
  std::vector<PartRelationship> rels;

  void on_start(SpliceCursor& xml, const char* qname, const char** attrs) override {
    std::string_view name = local_name(qname);
    if (xml.depth() == 1) {
      if (name != "Relationships") return xml.fail("the root is not <Relationships>");
      prefix_ = name_prefix(qname);
      // An empty <Relationships/> has no end tag to insert before, so it is rewritten whole here;
      // on_end then sees an empty tag and adds nothing, so the entries are written once.
      if (added_ && xml.empty_element())
        xml.replace_tag(rebuilt_start_tag(qname, attrs, {}, false) + _added() + "</" +
                        std::string(qname) + ">");
      return;
    }
    // Only direct children of the root named Relationship are collected; anything else is ignored.
    if (xml.depth() != 2 || name != "Relationship") return;
    const char* id = find_attr(attrs, "Id");
    const char* type = find_attr(attrs, "Type");
    const char* target = find_attr(attrs, "Target");
    const char* mode = find_attr(attrs, "TargetMode");
    // Missing attributes become empty strings, and a relationship counts as external only when
    // TargetMode is exactly "External".
    rels.push_back({id ? id : "", type ? type : "", target ? target : "",
                    mode && std::string_view(mode) == "External"});
  }
  void on_end(SpliceCursor& xml, const char*) override {
    if (xml.depth() == 1 && added_ && !xml.tag().empty()) xml.insert_before(_added());
  }

 private:
  std::string _added() const {
    std::string out;
    for (const auto& r : *added_) {
      std::string one = _relationship_xml(r);
      // Inserting at 1 puts the prefix right after '<', so with prefix "p:" the element becomes
      // "<p:Relationship ...".
      if (!prefix_.empty()) one.insert(1, prefix_);
      out += one;
    }
    return out;
  }
  const std::vector<PartRelationship>* added_;
  std::string prefix_;
};

class ContentTypesSplice : public SpliceHandler {
 public:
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
    // PartName gets a leading slash, so parts are given without one: "xl/comments1.xml" is written
    // as "/xl/comments1.xml".
    for (const auto& [part, type] : overrides_)
      out += "<" + prefix_ + "Override PartName=\"/" + xml_escaped(part) + "\" ContentType=\"" +
             xml_escaped(type) + "\"/>";
    return out;
  }
  // A reference: the overrides must outlive the handler, as they do within content_types_with.
  const std::vector<std::pair<std::string, std::string>>& overrides_;
  std::string prefix_;
};

}  // namespace

std::vector<PartRelationship> parse_relationships(std::string_view part, std::string_view text) {
  RelsSplice h(nullptr);
  splice_text(std::string(part), text, h);
  return std::move(h.rels);
}

std::string relationships_with(std::string_view part, std::string_view text,
                               const std::vector<PartRelationship>& added) {
  // With no existing part, a whole part is built around the entries instead of splicing.
  if (text.empty()) {
    std::string out =
        std::string(XLSX_XML_HEAD) + "<Relationships xmlns=\"" + XLSX_NS_PKG_REL + "\">";
    for (const auto& r : added) out += _relationship_xml(r);
    return out + "</Relationships>";
  }
  RelsSplice h(&added);
  return splice_text(std::string(part), text, h);
}

std::string unused_relationship_id(const std::vector<PartRelationship>& rels) {
  absl::flat_hash_set<std::string_view> ids;
  for (const auto& r : rels) ids.insert(r.id);
  // Starting at size+1 makes a free id likely at once: with rId1..rId3 the first try, "rId4", is
  // free. Only rels.size() ids can block a candidate, so the loop ends within size+1 tries. With
  // {rId1, rId5}, "rId3" is returned.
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

}  // namespace vorn
