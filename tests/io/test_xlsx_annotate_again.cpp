// Annotating a workbook that was annotated before, then edited by a person and maybe re-saved by
// a spreadsheet program: the new copy carries exactly the current marks, as a first annotation of
// the edited workbook would, and the person's own notes, fills and formats stay.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "annotate_test_util.hpp"
#include "io/xlsx/annotate/xlsx_annotate.hpp"
#include "io/xlsx/read/xlsx_sheet_parser.hpp"
#include "xlsx_test_util.hpp"

namespace vorn {
namespace {

using testing::Node;
using Parts = std::map<std::string, std::string>;

// The package paths match the targets that person_workbook writes. Code that must also work after
// a resave step has renamed or replaced the comments or drawing part finds those parts through
// notes_parts instead of these constants.
const std::string NS = testing::MAIN_NS;
const std::string REL = testing::REL_NS;
const std::string SHEET = "xl/worksheets/sheet1.xml";
const std::string SHEET_RELS = "xl/worksheets/_rels/sheet1.xml.rels";
const std::string COMMENTS = "xl/comments1.xml";
const std::string DRAWING = "xl/drawings/vmlDrawing1.vml";
const std::string STYLES = "xl/styles.xml";
// ARGB hex of the fill that the person gives D2. marks_of reports a solid fill by its fgColor rgb
// string, so D2's look is checked against this exact text.
const std::string YELLOW = "FFFFFF00";

// Wraps relationship elements in a package relationships part.
std::string rels(const std::string& body) {
  return "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
         body + "</Relationships>";
}

// The Type is REL, then "/", then the short type. notes_parts recognises the comments and
// vmlDrawing relationships only by that suffix.
std::string relationship(const std::string& id, const std::string& type,
                         const std::string& target) {
  return "<Relationship Id=\"" + id + "\" Type=\"" + REL + "/" + type + "\" Target=\"" + target +
         "\"/>";
}

// A workbook of one sheet "S" as a person keeps it: cell styles 0 (plain), 1 (a date in bold,
// only C1 has it) and 2 (a number format), and a note of the person's own on B2.
Parts person_workbook() {
  // The one note box has Row 1 and Column 1, both counted from zero. expect_one_box_per_note turns
  // that into cell_ref(1, 2), which is B2, where the person's "Keep" note sits.
  const std::string vml =
      "<xml xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:o=\"urn:schemas-microsoft-com:office:"
      "office\" xmlns:x=\"urn:schemas-microsoft-com:office:excel\"><o:shapelayout v:ext=\"edit\">"
      "<o:idmap v:ext=\"edit\" data=\"1\"/></o:shapelayout><v:shapetype id=\"_x0000_t202\"/>"
      "<v:shape id=\"_x0000_s1025\" type=\"#_x0000_t202\"><x:ClientData ObjectType=\"Note\">"
      "<x:Row>1</x:Row><x:Column>1</x:Column></x:ClientData></v:shape></xml>";
  // The sheet's rId2 links the legacyDrawing to the VML part, and rId1 links it to the comments.
  // C2 has no cell at all, so the "Blank value" mark on C2 needs a new cell.
  return {
      {"[Content_Types].xml",
       "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Default "
       "Extension=\"xml\" ContentType=\"application/xml\"/></Types>"},
      {"_rels/.rels", rels(relationship("rId1", "officeDocument", "xl/workbook.xml"))},
      {"xl/workbook.xml", "<workbook xmlns=\"" + NS + "\" xmlns:r=\"" + REL +
                              "\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/>"
                              "</sheets></workbook>"},
      {"xl/_rels/workbook.xml.rels",
       rels(relationship("rId1", "worksheet", "worksheets/sheet1.xml") +
            relationship("rId2", "styles", "styles.xml"))},
      {STYLES,
       "<styleSheet xmlns=\"" + NS +
           "\"><fonts count=\"2\"><font/><font><b/></font></fonts><fills count=\"2\"><fill>"
           "<patternFill patternType=\"none\"/></fill><fill><patternFill patternType=\"gray125\"/>"
           "</fill></fills><borders count=\"1\"><border/></borders><cellXfs count=\"3\">"
           "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/>"
           "<xf numFmtId=\"14\" fontId=\"1\" fillId=\"0\" borderId=\"0\" applyNumberFormat=\"1\">"
           "<alignment horizontal=\"center\"/></xf>"
           "<xf numFmtId=\"3\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellXfs></styleSheet>"},
      {SHEET, "<worksheet xmlns=\"" + NS + "\" xmlns:r=\"" + REL +
                  "\"><sheetData><row r=\"1\"><c r=\"A1\" s=\"2\"><v>1</v></c><c r=\"B1\"><v>2</v>"
                  "</c><c r=\"C1\" s=\"1\"><v>3</v></c><c r=\"D1\" s=\"2\"><v>4</v></c></row>"
                  "<row r=\"2\"><c r=\"A2\"><v>5</v></c><c r=\"B2\"><v>6</v></c><c r=\"D2\">"
                  "<v>8</v></c></row></sheetData><legacyDrawing r:id=\"rId2\"/></worksheet>"},
      {SHEET_RELS, rels(relationship("rId1", "comments", "../comments1.xml") +
                        relationship("rId2", "vmlDrawing", "../drawings/vmlDrawing1.vml"))},
      {COMMENTS, "<comments xmlns=\"" + NS +
                     "\"><authors><author>Registrar</author></authors><commentList><comment "
                     "ref=\"B2\" authorId=\"0\"><text><r><t>Keep</t></r></text></comment>"
                     "</commentList></comments>"},
      {DRAWING, vml},
  };
}

// Loads every zip entry into a map from entry name to its bytes.
Parts read_parts(const std::string& path) {
  Parts out;
  for (auto& [name, entry] : testing::zip_entries(path)) out[name] = entry.data;
  return out;
}

// The entries come from the map, so they are written in name order, not package order.
std::string write_parts(const Parts& parts, const std::string& stem) {
  std::string path = testing::temp_path(stem);
  testing::write_zip(path, testing::Entries(parts.begin(), parts.end()));
  return path;
}

// regex_replace changes every match. The EXPECT_NE makes a pattern that matched nothing fail the
// test, so an edit step cannot silently leave the workbook unchanged.
std::string replaced(const std::string& text, const std::string& pattern, const std::string& to) {
  std::string out = std::regex_replace(text, std::regex(pattern), to);
  EXPECT_NE(out, text) << pattern;
  return out;
}

// The records of <cellXfs> as written.
std::vector<std::string> xf_records(const std::string& styles) {
  std::smatch list;
  // The greedy capture runs from the first <cellXfs ...> to the last </cellXfs>.
  EXPECT_TRUE(std::regex_search(styles, list, std::regex("<cellXfs[^>]*>(.*)</cellXfs>")));
  std::string body = list[1];
  std::vector<std::string> out;
  // The first alternative takes self-closing records. The second takes a record whose start tag
  // does not end in "/", up to its nearest </xf>. On the person's styles this yields three
  // records, and the second one keeps its <alignment> child.
  std::regex record("<xf [^>]*/>|<xf [^>]*[^/]>.*?</xf>");
  for (auto it = std::sregex_iterator(body.begin(), body.end(), record);
       it != std::sregex_iterator(); ++it)
    out.push_back(it->str());
  return out;
}

// Rebuilds <cellXfs> from the given records and sets count to their number. The count therefore
// stays true when records are added or dropped. Unlike replaced, it does not check that anything
// matched.
std::string with_xf_records(const std::string& styles, const std::vector<std::string>& records) {
  std::string body;
  for (const std::string& r : records) body += r;
  return std::regex_replace(
      styles, std::regex("<cellXfs[^>]*>.*</cellXfs>"),
      "<cellXfs count=\"" + std::to_string(records.size()) + "\">" + body + "</cellXfs>");
}

// The comments part of the sheet and its drawing, through the sheet's relationships.
std::pair<std::string, std::string> notes_parts(const Parts& parts) {
  // Both names stay empty when the sheet has no relationships part or no such relationship. If
  // several relationships match, the last one wins.
  std::pair<std::string, std::string> out;
  auto it = parts.find(SHEET_RELS);
  if (it == parts.end()) return out;
  auto root = testing::parse_xml(it->second);
  for (const Node* r : root->all("Relationship")) {
    // Targets are resolved against the sheet's folder, so the result can be used directly as a key
    // into the parts.
    std::string target = resolve_target("xl/worksheets/", r->attr("Target"));
    if (r->attr("Type").ends_with("/comments")) out.first = target;
    if (r->attr("Type").ends_with("/vmlDrawing")) out.second = target;
  }
  return out;
}

// What the person does, to the workbook or to its annotated copy alike: fixes B1, writes a note
// (with its box) on A2 and fills D2 yellow.
Parts person_edits(Parts parts) {
  // $1 keeps B1's opening tag, so only the value changes (2 to 7) and any style the cell carries
  // stays. This fix makes the B1 mark, FIRST_MARKS[1], obsolete.
  parts[SHEET] = replaced(parts[SHEET], "(<c r=\"B1\"[^>]*>)<v>2</v>", "$1<v>7</v>");
  // The parts are looked up through the relationships, because an annotated copy may name its
  // comments and drawing differently.
  auto [comments, drawing] = notes_parts(parts);
  // The new note goes first in the list. Its authorId 0 refers to whichever author comes first,
  // and its text is a bare <t> without runs.
  parts[comments] = replaced(parts[comments], "<commentList>",
                             "<commentList><comment ref=\"A2\" authorId=\"0\"><text><t>Mine</t>"
                             "</text></comment>");
  // The box at Row 1, Column 0 matches the new A2 note. Its shape id differs from the person's
  // _x0000_s1025.
  parts[drawing] = replaced(parts[drawing], "</xml>",
                            "<v:shape id=\"_x0000_s2000\" type=\"#_x0000_t202\"><x:ClientData "
                            "ObjectType=\"Note\"><x:Row>1</x:Row><x:Column>0</x:Column>"
                            "</x:ClientData></v:shape></xml>");
  std::string& styles = parts[STYLES];
  // Counts the fills already present; the search for "<fill>" does not match "<fills". The yellow
  // fill is appended last, so it takes this index. On the person's styles that is 2.
  size_t fills = 0;
  for (size_t at = styles.find("<fill>"); at != std::string::npos;
       at = styles.find("<fill>", at + 1))
    ++fills;
  styles = replaced(styles, "</fills>",
                    "<fill><patternFill patternType=\"solid\"><fgColor rgb=\"" + YELLOW +
                        "\"/></patternFill></fill></fills>");
  std::vector<std::string> records = xf_records(styles);
  // The appended record is numbered records.size() - 1, which is 3 on the person's three records.
  records.push_back("<xf numFmtId=\"0\" fontId=\"0\" fillId=\"" + std::to_string(fills) +
                    "\" borderId=\"0\" applyFill=\"1\"/>");
  styles = with_xf_records(styles, records);
  // The optional group covers both cases: D2 without an s, as in the person's sheet, and D2 with
  // an s, as an annotated copy may have.
  parts[SHEET] = replaced(parts[SHEET], "<c r=\"D2\"( s=\"\\d+\")?",
                          "<c r=\"D2\" s=\"" + std::to_string(records.size() - 1) + "\"");
  return parts;
}

// Forms a spreadsheet program may leave when it saves the copy again.
void rewrite_notes(Parts& parts) {
  // Authors in another order, every note one plain text, a namespace prefix.
  const std::string part = notes_parts(parts).first;
  // Parses the current comments part, whatever its name.
  auto root = testing::parse_xml(parts.at(part));
  std::vector<std::string> authors;
  for (const Node* a : root->child("authors")->all("author")) authors.push_back(a->text);
  std::string out = "<x:comments xmlns:x=\"" + NS + "\"><x:authors>";
  // Writes the authors in reverse order.
  for (size_t i = authors.size(); i-- > 0;) out += "<x:author>" + authors[i] + "</x:author>";
  out += "</x:authors><x:commentList>";
  for (const Node* c : root->child("commentList")->all("comment")) {
    // Each authorId i becomes n - 1 - i, so every note keeps its own author after the reversal.
    // With two authors, id 0 becomes 1.
    size_t author = authors.size() - 1 - std::stoul(c->attr("authorId"));
    // t_text gives the whole note as one text, which is written as a single <x:t> in place of the
    // runs.
    std::string text = c->child("text")->t_text();
    out += "<x:comment ref=\"" + c->attr("ref") + "\" authorId=\"" + std::to_string(author) +
           "\"><x:text><x:t xml:space=\"preserve\">" +
           std::regex_replace(text, std::regex("&"), "&amp;") + "</x:t></x:text></x:comment>";
  }
  // The whole part is replaced, and the prefix x is bound to the main namespace. A reader must
  // therefore match elements by namespace, not by an unprefixed name.
  parts[part] = out + "</x:commentList></x:comments>";
}

// Every author's name blanked, as one spreadsheet program writes them.
void blank_authors(Parts& parts) {
  const std::string part = notes_parts(parts).first;
  // Matches author elements with or without the x: prefix, and $1 keeps the prefix. Every name
  // becomes one space, so no author can be recognised by its name.
  parts[part] = replaced(parts[part], "<(x:)?author>[^<]*</", "<$1author> </");
}

void drop_drawing(Parts& parts) {
  // The drawing is found before its relationship is removed below, because notes_parts looks it up
  // through that relationship. The notes then remain without any box.
  parts.erase(notes_parts(parts).second);
  parts[SHEET_RELS] = replaced(parts[SHEET_RELS], "<Relationship [^>]*vmlDrawing[^>]*/>", "");
  parts[SHEET] = replaced(parts[SHEET], "<legacyDrawing [^>]*/>", "");
}

void rename_drawing(Parts& parts) {
  std::string old = notes_parts(parts).second;
  // The drawing is copied under the new name before the old entry is erased. The relationship Id
  // stays the same, so the sheet's legacyDrawing still points to it.
  parts["xl/drawings/notes7.vml"] = parts.at(old);
  parts.erase(old);
  parts[SHEET_RELS] =
      replaced(parts[SHEET_RELS], "Target=\"[^\"]*\\.vml\"", "Target=\"../drawings/notes7.vml\"");
}

// Cell style records no cell uses dropped, the others in reverse order, every cell explicit.
void renumber_styles(Parts& parts) {
  // Every cell's style index is collected, and a cell without s counts as 0.
  std::vector<std::string> records = xf_records(parts[STYLES]);
  std::string& sheet = parts[SHEET];
  std::regex cell("<c r=\"([A-Z]+[0-9]+)\"( s=\"([0-9]+)\")?");
  std::set<size_t> used;
  for (auto it = std::sregex_iterator(sheet.begin(), sheet.end(), cell);
       it != std::sregex_iterator(); ++it)
    used.insert((*it)[3].matched ? std::stoul((*it)[3]) : 0);
  std::map<size_t, size_t> index;
  std::vector<std::string> kept;
  // Walks the used indexes from highest to lowest, so kept holds them in reverse. For used {0, 1,
  // 2}, index maps 2 to 0, 1 to 1 and 0 to 2. Unused records are dropped.
  for (auto u = used.rbegin(); u != used.rend(); ++u) {
    index[*u] = kept.size();
    kept.push_back(records.at(*u));
  }
  std::string out;
  auto from = sheet.cbegin();
  for (auto it = std::sregex_iterator(sheet.begin(), sheet.end(), cell);
       it != std::sregex_iterator(); ++it) {
    // Copies the text between matches unchanged and rewrites each cell tag with an explicit s.
    // index.at always finds s, because the first pass collected every index.
    out.append(from, (*it)[0].first);
    size_t s = (*it)[3].matched ? std::stoul((*it)[3]) : 0;
    out += "<c r=\"" + (*it)[1].str() + "\" s=\"" + std::to_string(index.at(s)) + "\"";
    from = (*it)[0].second;
  }
  out.append(from, sheet.cend());
  sheet = out;
  // After this, record 0 need not be plain any more, which is why marks_of compares looks instead
  // of indexes.
  parts[STYLES] = with_xf_records(parts[STYLES], kept);
}

// How a cell looks: its fill colour and the rest of its format.
struct Look {
  // The rgb of a solid fill, or empty when the fill has no solid colour.
  std::string fill;
  // The record's other attributes as key=value pairs, followed by each child's name and attributes
  // and a semicolon.
  std::string format;
  bool operator==(const Look&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Look& l) {
  return os << "fill " << l.fill << ", format " << l.format;
}

// The look of a cell without a format of its own.
const Look PLAIN = {"", "borderId=0 fontId=0 numFmtId=0 "};

// Every cell's look but the plain ones (cells without a record look plain) and every note's
// text, by reference.
struct Marks {
  // Cells keyed by their reference, such as "D2". Plain cells are left out.
  std::map<std::string, Look> looks;
  std::map<std::string, std::string> notes;
};

Marks marks_of(const Parts& parts) {
  auto styles = testing::parse_xml(parts.at(STYLES));
  std::vector<std::string> fill_colours;
  for (const Node* fill : styles->child("fills")->all("fill")) {
    const Node* pattern = fill->child("patternFill");
    const Node* fg = pattern ? pattern->child("fgColor") : nullptr;
    // A gray125 or none fill gives "". Only a solid pattern with an fgColor gives a colour.
    fill_colours.push_back(fg && pattern->attr("patternType") == "solid" ? fg->attr("rgb") : "");
  }
  std::vector<Look> records;
  for (const Node* xf : styles->child("cellXfs")->all("xf")) {
    // A missing fillId counts as fill 0.
    Look look{fill_colours.at(std::stoul(xf->attr("fillId", "0"))), ""};
    // fillId and applyFill are left out, and the colour is compared instead. Equal fills under
    // different indexes, such as yellow added by the person and then renumbered, therefore look
    // the same.
    for (const auto& [k, v] : xf->attrs)
      if (k != "fillId" && k != "applyFill") look.format += k + "=" + v + " ";
    for (const auto& c : xf->children) {
      look.format += c->name;
      for (const auto& [k, v] : c->attrs) look.format += " " + k + "=" + v;
      look.format += ";";
    }
    records.push_back(look);
  }
  Marks m;
  for (const auto& [pos, s] : testing::cell_styles(parts.at(SHEET)))
    if (!(records.at(s) == PLAIN)) m.looks[cell_ref(pos.second, pos.first + 1)] = records[s];
  // notes stays empty when the sheet has no comments part.
  if (std::string part = notes_parts(parts).first; !part.empty())
    m.notes = testing::notes(parts.at(part));
  return m;
}

// Each note has exactly one box in the sheet's drawing.
void expect_one_box_per_note(const Parts& parts) {
  auto [comments, drawing] = notes_parts(parts);
  // ASSERT_FALSE returns only from this helper; the test continues.
  ASSERT_FALSE(drawing.empty());
  std::multiset<std::string> boxes;
  auto root = testing::parse_xml(parts.at(drawing));
  // Row counts from zero in the drawing, hence the + 1.
  for (const Node* shape : root->all("shape")) {
    const Node* data = shape->child("ClientData");
    boxes.insert(cell_ref(std::stoul(data->child("Column")->text),
                          std::stoul(data->child("Row")->text) + 1));
  }
  std::multiset<std::string> noted;
  for (const auto& [ref, text] : testing::notes(parts.at(comments))) noted.insert(ref);
  // Multisets make a duplicated box, a box without a note or a note without a box all fail.
  EXPECT_EQ(boxes, noted);
}

// Rows and columns count from zero: A1, B1, C1, B2 and C2. The C2 cell is absent from the sheet.
const std::vector<CellMark> FIRST_MARKS = {
    {"S", 0, 0, "Invalid value 1", MarkSeverity::Error},
    {"S", 0, 1, "Invalid value 2", MarkSeverity::Error},
    {"S", 0, 2, "Check 3", MarkSeverity::Note},
    {"S", 1, 1, "Invalid value 6", MarkSeverity::Error},
    {"S", 1, 2, "Blank value", MarkSeverity::Error},
};
// The marks once B1 is fixed.
const std::vector<CellMark> CURRENT_MARKS = {FIRST_MARKS[0], FIRST_MARKS[2], FIRST_MARKS[3],
                                             FIRST_MARKS[4]};

// Writes the input to a temporary zip, annotates it into another, and reads the result back.
Parts annotated(const Parts& input, const std::vector<CellMark>& marks) {
  std::string out = testing::temp_path("again_out");
  annotate_workbook(write_parts(input, "again_in"), out, marks);
  return read_parts(out);
}

struct ResaveCase {
  const char* what;
  // Applied in order to the edited copy before it is annotated again.
  std::vector<void (*)(Parts&)> steps;
};

TEST(XlsxAnnotateAgain, MarksFollowTheFixesOfAnEditedCopy) {
  // The person's workbook with the same edits and no marks: what a first annotation marks.
  Parts edited = person_edits(person_workbook());
  // The baseline is a first annotation of the edited workbook, as if the earlier marks had never
  // existed.
  Marks expected = marks_of(annotated(edited, CURRENT_MARKS));
  // Read by hand, so that a fault shared by both annotations shows too.
  EXPECT_EQ(expected.notes,
            (std::map<std::string, std::string>{{"A1", "VORN checks:\nInvalid value 1"},
                                                {"A2", "Mine"},
                                                {"B2", "Keep\nVORN checks:\nInvalid value 6"},
                                                {"C1", "VORN checks:\nCheck 3"},
                                                {"C2", "VORN checks:\nBlank value"}}));
  // B1 has no s and its mark is fixed, so it must look plain.
  ASSERT_EQ(expected.looks.count("B1"), 0u);
  EXPECT_EQ(expected.looks.at("A1").fill, ERROR_FILL_RGB);
  EXPECT_EQ(expected.looks.at("C1").fill, NOTE_FILL_RGB);
  EXPECT_EQ(expected.looks.at("D2").fill, YELLOW);

  // The earlier annotation, which each case copies and edits. B1 still carries its error mark
  // here.
  const Parts first = annotated(person_workbook(), FIRST_MARKS);
  const std::vector<ResaveCase> cases = {
      {"edited in place", {}},
      {"notes rewritten, drawing dropped, styles renumbered",
       {rewrite_notes, blank_authors, drop_drawing, renumber_styles}},
      {"drawing renamed, notes rewritten", {rename_drawing, rewrite_notes}},
  };
  for (const ResaveCase& c : cases) {
    SCOPED_TRACE(c.what);
    Parts copy = person_edits(first);
    for (auto step : c.steps) step(copy);
    // For got.looks to equal the baseline, B1's error fill from the first run must be gone and
    // D2's yellow must stay.
    Parts again = annotated(copy, CURRENT_MARKS);
    Marks got = marks_of(again);
    EXPECT_EQ(got.notes, expected.notes);
    EXPECT_EQ(got.looks, expected.looks);
    expect_one_box_per_note(again);
    // Annotating the new copy once more changes no mark and adds no style.
    Parts twice = annotated(again, CURRENT_MARKS);
    Marks got_twice = marks_of(twice);
    EXPECT_EQ(got_twice.notes, expected.notes);
    EXPECT_EQ(got_twice.looks, expected.looks);
    // Equal counts of records, fills and authors show that annotating the new copy again reuses
    // its own entries.
    EXPECT_EQ(xf_records(twice.at(STYLES)).size(), xf_records(again.at(STYLES)).size());
    EXPECT_EQ(testing::parse_xml(twice.at(STYLES))->child("fills")->all("fill").size(),
              testing::parse_xml(again.at(STYLES))->child("fills")->all("fill").size());
    auto authors = [](const Parts& p) {
      // Counts authors in the comments part found through the relationships, whatever its name
      // after a resave.
      return testing::parse_xml(p.at(notes_parts(p).first))->child("authors")->all("author").size();
    };
    EXPECT_EQ(authors(twice), authors(again));
  }
}

}  // namespace
}  // namespace vorn
