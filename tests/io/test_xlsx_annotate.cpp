/*
 * Tests annotate_workbook, which copies a spreadsheet package and marks chosen cells: each marked
 * cell gets a new cell style that differs from its old one only by a solid fill (one colour for
 * errors, one for notes), and a note holding its findings. expect_annotated is the shared check:
 * values read back the same, untouched entries stay byte for byte equal, exactly two fills are
 * added, marked cells are restyled and noted, and unmarked cells keep their styles. The tests
 * cover a generated sample workbook, hand-built packages with unusual sheet XML, existing notes
 * and drawings, inputs refused without output, and a package lacking styles and content types.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "annotate_test_util.hpp"
#include "core/errors.hpp"
#include "io/xlsx/annotate/xlsx_annotate.hpp"
#include "io/xlsx/read/xlsx_parts.hpp"
#include "io/xlsx/read/xlsx_reader.hpp"
#include "io/xlsx/read/xlsx_sheet_parser.hpp"
#include "io/zip/xlsx_zip.hpp"
#include "make_sample/workbook.hpp"
#include "xlsx_test_util.hpp"

namespace vorn {
namespace {

using testing::CellPos;
using testing::Entries;
using testing::Node;

const std::string SHEET_NS = testing::MAIN_NS;
const std::string REL = testing::REL_NS;

// The part of each sheet, by name.
std::map<std::string, std::string> sheet_parts(const std::string& path) {
  ZipArchive zip(path);
  WorkbookParts parts = read_workbook_parts(zip);
  std::map<std::string, std::string> out;
  // sheet_names and sheet_parts are paired by index, so both lists must come in the same order.
  for (size_t i = 0; i < parts.sheet_names.size(); ++i)
    out[parts.sheet_names[i]] = parts.sheet_parts[i];
  return out;
}

// Every stored cell value of every sheet, as text with its kind.
std::map<std::string, std::map<CellPos, std::string>> all_values(const std::string& path) {
  ZipArchive zip(path);
  WorkbookParts parts = read_workbook_parts(zip);
  std::map<std::string, std::map<CellPos, std::string>> out;
  for (size_t i = 0; i < parts.sheet_names.size(); ++i) {
    SheetData d =
        parse_sheet(zip, parts.sheet_parts[i], parts.sheet_names[i], parts.shared_strings);
    auto& cells = out[parts.sheet_names[i]];
    // Cells of stored row r are the range begin(r) to end(r) of the flat cols and values arrays,
    // and row_index gives that row's number in the sheet. The kind is kept next to the text, so a
    // change of type shows up even when the text is the same.
    for (size_t r = 0; r < d.num_rows(); ++r)
      for (uint32_t k = d.begin(r); k < d.end(r); ++k)
        cells[{d.row_index[r], d.cols[k]}] =
            std::to_string(static_cast<int>(d.values[k].kind())) + ":" + d.values[k].to_text();
  }
  return out;
}

std::string rels_part_of(const std::string& part) {
  size_t slash = part.rfind('/');
  // For "xl/worksheets/sheet1.xml" this gives "xl/worksheets/_rels/sheet1.xml.rels". With no
  // slash, npos + 1 wraps to 0, so "a.xml" gives "_rels/a.xml.rels".
  return part.substr(0, slash + 1) + "_rels/" + part.substr(slash + 1) + ".rels";
}

// The comments part of a sheet of the copy, found through the sheet's relationships.
std::string comments_part_of(const std::map<std::string, testing::ZipEntry>& entries,
                             const std::string& sheet_part) {
  auto rels = entries.find(rels_part_of(sheet_part));
  if (rels == entries.end()) return "";
  auto root = testing::parse_xml(rels->second.data);
  for (const Node* r : root->all("Relationship"))
    if (r->attr("Type") == REL + "/comments")
      return resolve_target(sheet_part.substr(0, sheet_part.rfind('/') + 1), r->attr("Target"));
  return "";
}

struct Xf {
  std::map<std::string, std::string> attrs;
  std::string children;  // the child elements' names and attributes
};

struct Styles {
  std::vector<Xf> xfs;
  std::vector<std::string> fill_colours;  // the solid colour of each fill, or ""
};

Styles styles_of(const std::string& xml) {
  Styles s;
  auto root = testing::parse_xml(xml);
  for (const Node* xf : root->child("cellXfs")->all("xf")) {
    // Attributes are kept as a map, so their order in the XML does not matter. Child elements are
    // flattened to "name k=v;" text, so losing or changing an alignment child shows up.
    Xf x{xf->attrs, ""};
    for (const auto& c : xf->children) {
      x.children += c->name;
      for (const auto& [k, v] : c->attrs) x.children += " " + k + "=" + v;
      x.children += ";";
    }
    s.xfs.push_back(std::move(x));
  }
  for (const Node* fill : root->child("fills")->all("fill")) {
    const Node* pattern = fill->child("patternFill");
    const Node* fg = pattern ? pattern->child("fgColor") : nullptr;
    // Only solid fills with an fgColor record a colour; none, gray125 and the rest record "",
    // which keeps the list indexed like fillId.
    s.fill_colours.push_back(fg && pattern->attr("patternType") == "solid" ? fg->attr("rgb") : "");
  }
  return s;
}

// Checks the copy against its input and the marks: every value kept, every entry that did not
// need to change byte for byte the same, exactly the marked cells restyled (only their fill) and
// commented, each comment holding its marks' texts.
// `new_cell_style` is the style a new cell starts from.
void expect_annotated(const std::string& input, const std::string& output,
                      const std::vector<CellMark>& marks, uint32_t new_cell_style = 0) {
  EXPECT_EQ(all_values(input), all_values(output));
  auto in = testing::zip_entries(input);
  auto out = testing::zip_entries(output);
  auto parts = sheet_parts(input);

  std::map<std::string, std::map<CellPos, std::vector<const CellMark*>>> marked;
  for (const CellMark& m : marks) marked[m.sheet][{m.row, m.col}].push_back(&m);
  // Only the content types, the styles, each marked sheet, its rels part and its existing comments
  // part may differ, along with any .vml drawing. Every other entry must match in raw bytes, CRC
  // and compression method.
  std::set<std::string> may_change = {"[Content_Types].xml", "xl/styles.xml"};
  for (const auto& [sheet, cells] : marked) {
    may_change.insert(parts.at(sheet));
    may_change.insert(rels_part_of(parts.at(sheet)));
    std::string comments = comments_part_of(in, parts.at(sheet));
    if (!comments.empty()) may_change.insert(comments);
  }
  for (const auto& [name, entry] : in) {
    ASSERT_TRUE(out.count(name)) << name;
    if (may_change.count(name) || name.ends_with(".vml")) continue;
    EXPECT_EQ(out.at(name).raw, entry.raw) << name;
    EXPECT_EQ(out.at(name).crc, entry.crc) << name;
    EXPECT_EQ(out.at(name).method, entry.method) << name;
  }

  Styles before = styles_of(in.at("xl/styles.xml").data);
  Styles after = styles_of(out.at("xl/styles.xml").data);
  // The two fills are appended: with n old fills, index n holds the error colour and n + 1 the
  // note colour. With the two fills of one_sheet, these are fillId "2" and "3".
  ASSERT_EQ(after.fill_colours.size(), before.fill_colours.size() + 2);
  const std::string error_fill = std::to_string(before.fill_colours.size());
  const std::string note_fill = std::to_string(before.fill_colours.size() + 1);
  EXPECT_EQ(after.fill_colours[before.fill_colours.size()], ERROR_FILL_RGB);
  EXPECT_EQ(after.fill_colours[before.fill_colours.size() + 1], NOTE_FILL_RGB);
  // Old xfs must keep their attributes, so unmarked cells that use them look the same.
  for (size_t i = 0; i < before.xfs.size(); ++i) EXPECT_EQ(after.xfs[i].attrs, before.xfs[i].attrs);

  for (const auto& [sheet, part] : parts) {
    auto styles_in = testing::cell_styles(in.at(part).data);
    auto styles_out = testing::cell_styles(out.at(part).data);
    const auto& sheet_marks = marked[sheet];
    for (const auto& [pos, s] : styles_out) {
      auto mark = sheet_marks.find(pos);
      // base is the cell's old style, or new_cell_style when the copy had to create the cell.
      uint32_t base = styles_in.count(pos) ? styles_in.at(pos) : new_cell_style;
      if (mark == sheet_marks.end()) {
        // A cell with no mark must already exist in the input, because cells are added only at
        // marks, and it must keep its style index.
        EXPECT_TRUE(styles_in.count(pos)) << sheet << " " << cell_ref(pos.second, pos.first + 1);
        EXPECT_EQ(s, base) << sheet << " " << cell_ref(pos.second, pos.first + 1);
        continue;
      }
      bool error = false;
      // A cell with any Error mark gets the error fill, even when other marks on it are notes.
      for (const CellMark* m : mark->second) error |= m->severity == MarkSeverity::Error;
      ASSERT_LT(s, after.xfs.size());
      // A marked cell must point at an appended xf and never reuse an existing one, since changing
      // an existing xf would also restyle unmarked cells.
      ASSERT_GE(s, before.xfs.size()) << sheet << " " << cell_ref(pos.second, pos.first + 1);
      Xf expected = before.xfs.at(base);
      // The expected style is the base xf with only fillId swapped and applyFill set. Children are
      // compared as well, so number format, border and alignment must carry over.
      expected.attrs["fillId"] = error ? error_fill : note_fill;
      expected.attrs["applyFill"] = "1";
      EXPECT_EQ(after.xfs[s].attrs, expected.attrs)
          << sheet << " " << cell_ref(pos.second, pos.first + 1);
      EXPECT_EQ(after.xfs[s].children, expected.children);
    }
    for (const auto& [pos, list] : sheet_marks)
      EXPECT_TRUE(styles_out.count(pos)) << "no cell at " << cell_ref(pos.second, pos.first + 1);
    // No cell of the input may disappear from the copy.
    for (const auto& [pos, s] : styles_in) EXPECT_TRUE(styles_out.count(pos));

    if (sheet_marks.empty()) continue;
    std::string comments = comments_part_of(out, part);
    ASSERT_FALSE(comments.empty()) << sheet;
    auto got = testing::notes(out.at(comments).data);
    std::map<std::string, std::string> old;
    if (std::string c = comments_part_of(in, part); !c.empty()) old = testing::notes(in.at(c).data);
    for (const auto& [pos, list] : sheet_marks) {
      std::string ref = cell_ref(pos.second, pos.first + 1);
      ASSERT_TRUE(got.count(ref)) << ref;
      // The findings follow a heading line, after the workbook's own note when there is one.
      std::string expected =
          (old.count(ref) ? old.at(ref) + "\n" : "") + std::string(MARK_AUTHOR) + ":\n";
      for (size_t i = 0; i < list.size(); ++i) expected += (i ? "\n" : "") + list[i]->text;
      EXPECT_EQ(got.at(ref), expected);
    }
    for (const auto& [ref, text] : got) {
      uint32_t r = 0, c = 0;
      ASSERT_TRUE(parse_cell_ref(ref, r, c));
      // parse_cell_ref turns a reference back into the zero-based row and column used as keys.
      // Every note in the copy must belong to a marked cell or have been in the input.
      EXPECT_TRUE(sheet_marks.count({r, c}) || old.count(ref)) << "unexpected note at " << ref;
    }
  }
  // The copy is a workbook the reader opens.
  EXPECT_NO_THROW(Workbook::open(output));
}

// Writes a generated sample workbook for the given number of students, with each named fault
// injected through sample::parse_fault, and returns its path.
std::string sample(const std::vector<std::string>& faults, size_t students = 200) {
  sample::Options options;
  options.out = testing::temp_path("sample");
  options.students = students;
  for (const auto& f : faults) options.faults.push_back(sample::parse_fault(f));
  sample::write_sample(options);
  return options.out;
}

TEST(XlsxAnnotate, GeneratedWorkbookKeepsEverythingButTheMarkedCells) {
  std::string input = sample({"blank-value", "unexpected-column", "blank-sex"});
  auto values = all_values(input);
  const auto& ug = values.at("Template_UGAdm_1920");
  uint32_t last_row = 0, last_col = 0;
  // These give the bounding box of stored cells, so that marks can be placed both inside and
  // outside the data.
  for (const auto& [pos, v] : ug)
    last_row = std::max(last_row, pos.first), last_col = std::max(last_col, pos.second);
  // A blank cell inside the data, when the sample left one.
  std::optional<CellPos> blank;
  // Row 0 is skipped. A position missing from the map has no stored value, so a mark there forces
  // the copy to create the cell.
  for (uint32_t r = 1; r <= last_row && !blank; ++r)
    for (uint32_t c = 0; c <= last_col && !blank; ++c)
      if (!ug.count({r, c})) blank = CellPos{r, c};
  ASSERT_TRUE(blank.has_value());

  // The marks cover a first-row cell, an error and a note on one cell, a blank cell, text with
  // XML-special characters and an _x0041_ sequence that must come back as written, a cell three
  // columns past the last, one five rows below, and a second sheet.
  std::vector<CellMark> marks = {
      {"Template_UGAdm_1920", 0, 0, "Unexpected column \"unitid\"", MarkSeverity::Error},
      {"Template_UGAdm_1920", 1, 2, "Invalid value 9 in race_eth. Allowed: 1 to 8",
       MarkSeverity::Error},
      {"Template_UGAdm_1920", 1, 2, "Rule: a second finding on the same cell", MarkSeverity::Note},
      {"Template_UGAdm_1920", 3, 4, "Blank sex, filled with -103", MarkSeverity::Note},
      {"Template_UGAdm_1920", blank->first, blank->second,
       "Blank cell & <escaped> \"text\" _x0041_", MarkSeverity::Error},
      {"Template_UGAdm_1920", 2, last_col + 3, "Beyond the last column", MarkSeverity::Error},
      {"Template_UGAdm_1920", last_row + 5, 1, "Below the last row", MarkSeverity::Note},
      {"Template_GRAdm_1920", 5, 3, "Another sheet", MarkSeverity::Error},
  };
  std::string output = testing::temp_path("annotated");
  annotate_workbook(input, output, marks);
  expect_annotated(input, output, marks);
}

// A package with one sheet "S" of the given worksheet XML, a styles part with two cell styles
// (the second with a number format, a border and an alignment) and the entries in `extra`.
Entries one_sheet(const std::string& sheet_xml, const Entries& extra = {},
                  const std::string& sheet_rels = "") {
  // The content types hold only a Default for xml, with no Overrides. The workbook rels give rId1
  // to the sheet and rId2 to the styles. xf 0 is plain, while xf 1 has a number format, border 1
  // and an alignment child for the style comparison to check.
  Entries e = {
      {"[Content_Types].xml",
       "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/"
       "content-types\"><Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>"},
      {"_rels/.rels",
       "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
       "<Relationship Id=\"rId1\" Type=\"" +
           REL + "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
      {"xl/workbook.xml", "<workbook xmlns=\"" + SHEET_NS + "\" xmlns:r=\"" + REL +
                              "\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/>"
                              "</sheets></workbook>"},
      {"xl/_rels/workbook.xml.rels",
       "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
       "<Relationship Id=\"rId1\" Type=\"" +
           REL +
           "/worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" Type=\"" +
           REL + "/styles\" Target=\"styles.xml\"/></Relationships>"},
      {"xl/styles.xml",
       "<styleSheet xmlns=\"" + SHEET_NS +
           "\"><fonts count=\"1\"><font/></fonts><fills count=\"2\"><fill><patternFill "
           "patternType=\"none\"/></fill><fill><patternFill patternType=\"gray125\"/></fill>"
           "</fills><borders count=\"2\"><border/><border><left style=\"thin\"/></border></borders>"
           "<cellXfs count=\"2\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/>"
           "<xf numFmtId=\"14\" fontId=\"0\" fillId=\"0\" borderId=\"1\" applyNumberFormat=\"1\">"
           "<alignment horizontal=\"center\"/></xf></cellXfs></styleSheet>"},
      {"xl/worksheets/sheet1.xml", sheet_xml},
      {"docProps/app.xml", "<Properties/>"},
  };
  // The sheet rels part is added only when one is given, so most cases start with a sheet that has
  // no relationships.
  if (!sheet_rels.empty()) e.emplace_back("xl/worksheets/_rels/sheet1.xml.rels", sheet_rels);
  e.insert(e.end(), extra.begin(), extra.end());
  return e;
}

std::string worksheet(const std::string& body, const std::string& before = "",
                      const std::string& after = "") {
  // before goes ahead of sheetData (for example dimension or cols), and after goes behind it (for
  // example pageMargins, tableParts or legacyDrawing).
  return "<worksheet xmlns=\"" + SHEET_NS + "\" xmlns:r=\"" + REL + "\">" + before + "<sheetData>" +
         body + "</sheetData>" + after + "</worksheet>";
}

struct ShapeCase {
  const char* what;
  std::string sheet_xml;
  std::vector<CellPos> marks;
  std::vector<std::string> expected_text;  // pieces the rewritten sheet holds, in this order
  // This is the style that expect_annotated expects a cell created by the annotation to start
  // from.
  uint32_t new_cell_style = 0;
};

TEST(XlsxAnnotate, SheetStructuresAreRewrittenInPlace) {
  const std::string num = "<v>5</v></c>";
  // Marks are zero-based (row, column). Cells without r count on from the previous cell, so a mark
  // at (0,1) restyles the s="1" cell B1 and a mark at (0,3) adds a D1 with a reference. Rows
  // without r count on from the previous row, so the last row is 4; the marks then create row 2,
  // fill the empty row 3 and add C4.
  const std::vector<ShapeCase> cases = {
      {"cells without references",
       worksheet(
           "<row r=\"1\"><c t=\"inlineStr\"><is><t>a</t></is></c><c s=\"1\"><v>2</v></c></row>"),
       {{0, 1}, {0, 3}},
       {"<c s=\"", "<c r=\"D1\""}},
      {"an empty row and rows without numbers",
       worksheet("<row><c r=\"A1\">" + num + "</row><row r=\"3\"/><row><c r=\"A4\">" + num +
                 "</row>"),
       {{1, 1}, {2, 0}, {3, 2}},
       {"<row r=\"2\"><c r=\"B2\"", "<row r=\"3\"><c r=\"A3\"", "</row>"}},
      {"a prefixed namespace",
       "<x:worksheet xmlns:x=\"" + SHEET_NS +
           "\"><x:sheetData><x:row r=\"1\"><x:c r=\"A1\" s=\"1\">"
           "<x:v>1</x:v></x:c></x:row></x:sheetData></x:worksheet>",
       {{0, 0}, {4, 4}},
       {"<x:c r=\"A1\" s=\"", "<x:row r=\"5\"><x:c r=\"E5\"", "<x:legacyDrawing"}},
      {"no cells at all",
       "<worksheet xmlns=\"" + SHEET_NS + "\"><sheetData/></worksheet>",
       {{2, 2}},
       {"<sheetData><row r=\"3\"><c r=\"C3\"", "</sheetData><legacyDrawing"}},
      {"spans and dimension widened",
       worksheet("<row r=\"1\" spans=\"1:2\"><c r=\"A1\">" + num + "<c r=\"B1\">" + num + "</row>",
                 "<dimension ref=\"A1:B1\"/>"),
       {{0, 5}, {1, 0}},
       {"<dimension ref=\"A1:F2\"/>", "spans=\"1:6\"", "<c r=\"F1\""}},
      {"the drawing reference before the table parts",
       worksheet("<row r=\"1\"><c r=\"A1\">" + num + "</row>", "",
                 "<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" "
                 "header=\"0.3\" footer=\"0.3\"/><tableParts count=\"0\"/>"),
       {{0, 0}},
       {"<pageMargins", "<legacyDrawing", "<tableParts"}},
      {"a column style for a new cell",
       worksheet("<row r=\"1\"><c r=\"A1\">" + num + "</row>",
                 "<cols><col min=\"2\" max=\"3\" width=\"9\" style=\"1\"/></cols>"),
       {{0, 2}},
       {"<c r=\"C1\" s=\"2\"/>"},
       1},
  };
  for (const ShapeCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::string input = testing::temp_path("shape");
    testing::write_zip(input, one_sheet(c.sheet_xml));
    std::vector<CellMark> marks;
    for (const auto& [r, col] : c.marks)
      marks.push_back({"S", r, col, "at " + cell_ref(col, r + 1), MarkSeverity::Error});
    std::string output = testing::temp_path("shape_out");
    annotate_workbook(input, output, marks);
    expect_annotated(input, output, marks, c.new_cell_style);
    std::string xml = testing::zip_entries(output).at("xl/worksheets/sheet1.xml").data;
    size_t at = 0;
    for (const std::string& piece : c.expected_text) {
      size_t found = xml.find(piece, at);
      ASSERT_NE(found, std::string::npos) << piece << " in " << xml;
      // Pieces are searched in order, each after the end of the previous one, which checks their
      // order as well as their presence.
      at = found + piece.size();
    }
  }
}

TEST(XlsxAnnotate, ExistingNotesAreKeptAndExtended) {
  const std::string comments =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><comments xmlns=\"" + SHEET_NS +
      "\"><authors><author>Registrar</author></authors><commentList>"
      "<comment ref=\"A1\" authorId=\"0\"><text><r><t>Checked by hand</t></r></text></comment>"
      "<comment ref=\"B1\" authorId=\"0\"><text><t>Keep me</t></text></comment>"
      "</commentList></comments>";
  const std::string vml =
      "<xml xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:o=\"urn:schemas-microsoft-com:office:"
      "office\" xmlns:x=\"urn:schemas-microsoft-com:office:excel\"><o:shapelayout v:ext=\"edit\">"
      "<o:idmap v:ext=\"edit\" data=\"1\"/></o:shapelayout><v:shapetype id=\"_x0000_t202\"/>"
      "<v:shape id=\"_x0000_s1025\" type=\"#_x0000_t202\"><x:ClientData ObjectType=\"Note\">"
      "<x:Row>0</x:Row><x:Column>0</x:Column></x:ClientData></v:shape>"
      "<v:shape id=\"_x0000_s1026\" type=\"#_x0000_t202\"><x:ClientData ObjectType=\"Note\">"
      "<x:Row>0</x:Row><x:Column>1</x:Column></x:ClientData></v:shape></xml>";
  const std::string rels =
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" Type=\"" +
      REL +
      "/comments\" Target=\"../comments1.xml\"/>"
      "<Relationship Id=\"rId2\" Type=\"" +
      REL +
      "/vmlDrawing\" Target=\"../drawings/vmlDrawing1.vml\"/>"
      "</Relationships>";
  std::string input = testing::temp_path("noted");
  testing::write_zip(
      input,
      one_sheet(worksheet("<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\"><v>2</v></c></row>", "",
                          "<legacyDrawing r:id=\"rId2\"/>"),
                {{"xl/comments1.xml", comments}, {"xl/drawings/vmlDrawing1.vml", vml}}, rels));
  std::vector<CellMark> marks = {{"S", 0, 0, "Invalid value 1", MarkSeverity::Error},
                                 {"S", 2, 2, "Blank value", MarkSeverity::Note}};
  std::string output = testing::temp_path("noted_out");
  annotate_workbook(input, output, marks);
  expect_annotated(input, output, marks);

  auto out = testing::zip_entries(output);
  // The existing comments part is extended instead of a second one being added.
  EXPECT_FALSE(out.count("xl/comments2.xml"));
  auto got = testing::notes(out.at("xl/comments1.xml").data);
  EXPECT_EQ(got.at("A1"), "Checked by hand\nVORN checks:\nInvalid value 1");
  EXPECT_EQ(got.at("B1"), "Keep me");
  auto root = testing::parse_xml(out.at("xl/comments1.xml").data);
  auto authors = root->child("authors")->all("author");
  // The mark author is appended after the existing author. Old comments, including the extended
  // A1, keep authorId 0, and only the new C3 uses 1.
  ASSERT_EQ(authors.size(), 2u);
  EXPECT_EQ(authors[1]->text, MARK_AUTHOR);
  for (const Node* c : root->child("commentList")->all("comment"))
    EXPECT_EQ(c->attr("authorId"), c->attr("ref") == "C3" ? "1" : "0");
  // One box per note: the two old ones kept, one new for C3, none added for A1.
  std::string drawing = out.at("xl/drawings/vmlDrawing1.vml").data;
  auto drawing_root = testing::parse_xml(drawing);
  auto shapes = drawing_root->all("shape");
  ASSERT_EQ(shapes.size(), 3u);
  // Shape ids continue after the highest existing one, so 1026 is followed by 1027. Row and Column
  // are zero-based, so 2 and 2 mean C3.
  EXPECT_EQ(shapes[2]->attr("id"), "_x0000_s1027");
  EXPECT_EQ(shapes[2]->child("ClientData")->child("Row")->text, "2");
  EXPECT_EQ(shapes[2]->child("ClientData")->child("Column")->text, "2");
  std::string sheet = out.at("xl/worksheets/sheet1.xml").data;
  // legacyDrawing occurs only once, so the sheet's existing reference is reused and no second one
  // is added.
  EXPECT_EQ(sheet.find("legacyDrawing"), sheet.rfind("legacyDrawing"));
}

struct RefusalCase {
  const char* what;
  Entries package;
  std::string sheet;
};

TEST(XlsxAnnotate, WhatItDoesNotUnderstandIsRefusedWithoutOutput) {
  const std::string rows = "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>";
  // The cases are a mark on an unknown sheet, rows or cells in descending order, a sheet rels part
  // pointing at a vmlDrawing that is a bare <xml/>, a document type declaration, and s="7" when
  // only two xfs exist.
  const std::vector<RefusalCase> cases = {
      {"a sheet that does not exist", one_sheet(worksheet(rows)), "Other"},
      {"rows out of order", one_sheet(worksheet("<row r=\"3\"/><row r=\"2\"/>")), "S"},
      {"cells out of order", one_sheet(worksheet("<row r=\"1\"><c r=\"C1\"/><c r=\"B1\"/></row>")),
       "S"},
      {"a drawing of another kind",
       one_sheet(worksheet(rows), {{"xl/drawings/vmlDrawing1.vml", "<xml/>"}},
                 "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                 "relationships\"><Relationship Id=\"rId1\" Type=\"" +
                     REL +
                     "/vmlDrawing\" Target=\"../drawings/vmlDrawing1.vml\"/></Relationships>"),
       "S"},
      {"a document type declaration",
       one_sheet("<!DOCTYPE worksheet [<!ENTITY a \"b\">]>" + worksheet(rows)), "S"},
      {"a cell style that does not exist",
       one_sheet(worksheet("<row r=\"1\"><c r=\"A1\" s=\"7\"><v>1</v></c></row>")), "S"},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::string input = testing::temp_path("refused");
    testing::write_zip(input, c.package);
    namespace fs = std::filesystem;
    fs::path folder = fs::path(testing::temp_path("refused_dir"));
    // Each case writes into a fresh empty folder, so any leftover file, a temporary one included,
    // makes is_empty fail.
    fs::create_directories(folder);
    std::string output = (folder / "annotated.xlsx").string();
    EXPECT_THROW(annotate_workbook(input, output, {{c.sheet, 0, 0, "x", MarkSeverity::Error}}),
                 WorkbookError);
    EXPECT_TRUE(fs::is_empty(folder)) << "a file was left behind";
  }
}

}  // namespace
}  // namespace vorn

namespace vorn {
namespace {

// Some writers leave out the styles and the content types: the copy gets both, so that its
// highlights and notes are known parts.
TEST(XlsxAnnotate, APackageWithoutStylesOrContentTypesGetsThem) {
  std::string input = testing::temp_path("bare");
  testing::write_zip(input,
                     testing::package({{"S", "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"}}));
  std::string output = testing::temp_path("bare_out");
  annotate_workbook(input, output, {{"S", 0, 0, "Invalid value 1", MarkSeverity::Error}});
  EXPECT_EQ(all_values(output), all_values(input));
  auto out = testing::zip_entries(output);
  Styles styles = styles_of(out.at("xl/styles.xml").data);
  // The new styles part has the default xf at 0 and the highlighted xf at 1, whose fillId must
  // lead to the error colour.
  ASSERT_EQ(styles.xfs.size(), 2u);
  EXPECT_EQ(styles.fill_colours.at(std::stoul(styles.xfs[1].attrs.at("fillId"))), ERROR_FILL_RGB);
  EXPECT_EQ(testing::cell_styles(out.at("xl/worksheets/sheet1.xml").data).at({0, 0}), 1u);
  auto types = testing::parse_xml(out.at("[Content_Types].xml").data);
  std::map<std::string, std::string> overrides;
  for (const Node* o : types->all("Override"))
    overrides[o->attr("PartName")] = o->attr("ContentType");
  // Each part, including the newly made comments and drawing, needs its own Override, since the
  // content types carry no Default for their extensions.
  for (const char* part : {"/xl/workbook.xml", "/xl/worksheets/sheet1.xml", "/xl/styles.xml",
                           "/xl/comments1.xml", "/xl/drawings/vmlDrawing1.vml"})
    EXPECT_TRUE(overrides.count(part)) << part;
  auto rels = testing::parse_xml(out.at("xl/_rels/workbook.xml.rels").data);
  bool styles_related = false;
  for (const Node* r : rels->all("Relationship"))
    styles_related |= r->attr("Type") == REL + "/styles" && r->attr("Target") == "/xl/styles.xml";
  EXPECT_TRUE(styles_related);
  EXPECT_EQ(testing::notes(out.at("xl/comments1.xml").data).at("A1"),
            "VORN checks:\nInvalid value 1");
}

}  // namespace
}  // namespace vorn
