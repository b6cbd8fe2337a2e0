/*
 * Compares TagSplicer, which scans raw chunks of a part and lets a SpliceHandler edit tags in
 * place, with splice_text, the parsed pass over the whole text. run_tags feeds the text in chunks
 * of a given size and then makes one empty call with the end flag; run_parsed passes the whole
 * text at once. Both passes must produce the same output and report the same decoded attributes.
 * TagSplicer must throw WorkbookError on input that is not a single-root, well-nested UTF-8 part.
 */
#include <gtest/gtest.h>

#include "core/errors.hpp"
#include "io/xml/tag_splice.hpp"
#include "io/xml/xml_splice.hpp"

namespace vorn {
namespace {

// Marks every <x> start tag with an attribute, puts <z/> before every </y>, and records the
// attribute values of <x> as the pass reports them.
class Marker : public SpliceHandler {
 public:
  std::string seen;
  void on_start(SpliceCursor& xml, const char* qname, const char** attrs) override {
    if (std::string_view(qname) != "x") return;
    // attrs holds name and value in turn and ends with a null entry, so the loop steps two at a
    // time; the values arrive with references already decoded.
    for (const char** a = attrs; a[0]; a += 2) seen += std::string(a[0]) + "=" + a[1] + ";";
    // The tag is written anew with the extra attribute and keeps its self-closing form when the
    // element is empty; as the expected text shows, single-quoted values come back double-quoted
    // and re-escaped.
    xml.replace_tag(rebuilt_start_tag(qname, attrs, {{"mark", "1"}}, xml.empty_element()));
  }
  void on_end(SpliceCursor& xml, const char* qname) override {
    // The empty <y/> has no end tag text of its own, so the check on tag() gets <z/> put only
    // before real </y> tags.
    if (std::string_view(qname) == "y" && !xml.tag().empty()) xml.insert_before("<z/>");
  }
};

std::string run_tags(const std::string& text, size_t chunk, std::string* seen = nullptr) {
  Marker h;
  std::string out;
  TagSplicer s("part.xml", h, [&](std::string_view v) { out += v; });
  for (size_t i = 0; i < text.size(); i += chunk)
    s.feed(text.data() + i, std::min(chunk, text.size() - i), false);
  // The final empty call with the end flag is where an unclosed tag or element can be reported, as
  // the refusal cases need.
  s.feed(nullptr, 0, true);
  if (seen) *seen = h.seen;
  return out;
}

std::string run_parsed(const std::string& text, std::string* seen = nullptr) {
  Marker h;
  std::string out = splice_text("part.xml", text, h);
  if (seen) *seen = h.seen;
  return out;
}

TEST(TagSplice, EditsMatchTheParsedPassWhateverTheChunks) {
  const std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- <x> in a comment -->"
      "<root a='1'><y><x b=\"a&gt;b &amp; &#65;&#x42;\" c='q\"&lt;'/><t><![CDATA[<x/></y>]]></t>"
      "</y ><x\n d=\"e\">text &amp; more</x><y/><?pi <x/> ?></root>";
  // Only the <x> start tags and the end of the first y change: the comment, the CDATA section and
  // the processing instruction keep their look-alike tags untouched.
  const std::string expected =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- <x> in a comment -->"
      "<root a='1'><y><x b=\"a&gt;b &amp; AB\" c=\"q&quot;&lt;\" "
      "mark=\"1\"/><t><![CDATA[<x/></y>]]>"
      "</t><z/></y ><x d=\"e\" mark=\"1\">text &amp; more</x><y/><?pi <x/> ?></root>";
  std::string parsed_seen, tags_seen;
  EXPECT_EQ(run_parsed(text, &parsed_seen), expected);
  // One-byte and seven-byte chunks split tags, references and the CDATA section at many points;
  // one chunk holding the whole text is the baseline.
  for (size_t chunk : {size_t{1}, size_t{7}, text.size()}) {
    SCOPED_TRACE(chunk);
    EXPECT_EQ(run_tags(text, chunk, &tags_seen), expected);
    EXPECT_EQ(tags_seen, parsed_seen);
  }
}

TEST(TagSplice, RefusesWhatIsNotAWellNestedUtf8Part) {
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"a document type", "<!DOCTYPE r [<!ENTITY a \"b\">]><r/>"},
      {"a mismatched end tag", "<r><y></x></r>"},
      {"an unclosed element", "<r><y>"},
      {"an unclosed tag", "<r><y a=\"1\""},
      {"a second root", "<r/><r/>"},
      {"another encoding", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r/>"},
      {"a malformed attribute", "<r><x a=1/></r>"},
      {"no root", "<!-- nothing -->"},
  };
  for (const auto& [what, text] : cases) {
    SCOPED_TRACE(what);
    EXPECT_THROW(run_tags(text, 3), WorkbookError);
  }
}

}  // namespace
}  // namespace vorn
