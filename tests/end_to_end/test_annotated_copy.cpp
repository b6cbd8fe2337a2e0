// The annotated copy of the input in whole runs: written and announced after the findings
// workbook when there are findings, marking exactly the cells the findings workbook lists,
// removed by a run without findings, and never changing the run when it cannot be made.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "../io/annotate_test_util.hpp"
#include "../io/xlsx_test_util.hpp"
#include "e2e_support.hpp"
#include "io/xlsx/annotate/xlsx_annotate.hpp"
#include "io/xlsx/read/xlsx_parts.hpp"
#include "io/xlsx/read/xlsx_reader.hpp"
#include "io/zip/xlsx_zip.hpp"

namespace vorn::e2e {
namespace {

using testing::list_folder;
using testing::read_file;
using testing::split_lines;

const std::string ANNOTATED = output_file("annotated.xlsx");
const std::string FINDINGS = output_file("findings.xlsx");
const std::string ANNOUNCED = "Annotated copy of the input: out/" + ANNOTATED;

// Whether a line names the copy, followed by what was found: "(N cells, M rule rows; ...)".
bool announces(const std::string& text) {
  for (const std::string& l : split_lines(text))
    if (l.starts_with(ANNOUNCED + " (") && l.ends_with(")")) return true;
  return false;
}

// "Sheet!A1" of every cell the findings workbook lists, from its "Cells" and "Rules" sheets; a
// block of empty rows ("A7:BL9") by its first cell, where the copy notes it.
std::set<std::string> listed_cells(const std::string& findings) {
  auto wb = Workbook::open(findings);
  std::set<std::string> out;
  Table cells = wb->read_table("Cells", BlockSpec{1, 0, -1, -1});
  for (size_t i = 0; i < cells.num_rows(); ++i) {
    const std::string range = cells.col("Cell")[i].to_text();
    out.insert(cells.col("Sheet")[i].to_text() + "!" + range.substr(0, range.find(':')));
  }
  Table rules = wb->read_table("Rules", BlockSpec{1, 0, -1, -1});
  for (size_t i = 0; i < rules.num_rows(); ++i) {
    std::string refs = rules.col("Cells")[i].to_text();
    for (size_t at = 0; at < refs.size();) {
      size_t comma = refs.find(", ", at);
      out.insert(rules.col("Sheet")[i].to_text() + "!" + refs.substr(at, comma - at));
      at = comma == std::string::npos ? refs.size() : comma + 2;
    }
  }
  return out;
}

// The note of every cell of the copy that carries one, by "Sheet!A1".
std::map<std::string, std::string> notes_by_cell(const std::string& copy) {
  ZipArchive zip(copy);
  WorkbookParts parts = read_workbook_parts(zip);
  auto entries = testing::zip_entries(copy);
  std::map<std::string, std::string> out;
  for (size_t i = 0; i < parts.sheet_names.size(); ++i) {
    const std::string& part = parts.sheet_parts[i];
    size_t slash = part.rfind('/');
    auto rels =
        entries.find(part.substr(0, slash + 1) + "_rels/" + part.substr(slash + 1) + ".rels");
    if (rels == entries.end()) continue;
    auto root = testing::parse_xml(rels->second.data);
    for (const testing::Node* r : root->all("Relationship")) {
      if (!r->attr("Type").ends_with("/comments")) continue;
      std::string target = resolve_target(part.substr(0, slash + 1), r->attr("Target"));
      for (const auto& [ref, text] : testing::notes(entries.at(target).data))
        out[parts.sheet_names[i] + "!" + ref] = text;
    }
  }
  return out;
}

// "Sheet!A1" of every cell of the copy that carries a note.
std::set<std::string> noted_cells(const std::string& copy) {
  std::set<std::string> out;
  for (const auto& [cell, text] : notes_by_cell(copy)) out.insert(cell);
  return out;
}

// "Sheet!A1" of every cell of the copy filled in a mark colour.
std::set<std::string> highlighted_cells(const std::string& copy) {
  ZipArchive zip(copy);
  WorkbookParts parts = read_workbook_parts(zip);
  auto entries = testing::zip_entries(copy);
  auto styles = testing::parse_xml(entries.at("xl/styles.xml").data);
  std::vector<bool> marked_fill;
  for (const testing::Node* fill : styles->child("fills")->all("fill")) {
    const testing::Node* pattern = fill->child("patternFill");
    const testing::Node* fg = pattern ? pattern->child("fgColor") : nullptr;
    std::string rgb = fg ? fg->attr("rgb") : "";
    marked_fill.push_back(rgb == ERROR_FILL_RGB || rgb == NOTE_FILL_RGB);
  }
  std::vector<bool> marked_style;
  for (const testing::Node* xf : styles->child("cellXfs")->all("xf"))
    marked_style.push_back(marked_fill.at(std::stoul(xf->attr("fillId", "0"))));
  std::set<std::string> out;
  for (size_t i = 0; i < parts.sheet_names.size(); ++i)
    for (const auto& [pos, s] : testing::cell_styles(entries.at(parts.sheet_parts[i]).data))
      if (marked_style.at(s))
        out.insert(parts.sheet_names[i] + "!" + cell_ref(pos.second, pos.first + 1));
  return out;
}

struct FaultCase {
  const char* name;
  std::vector<std::string> faults;
};

TEST(AnnotatedCopy, MarksExactlyTheListedCellsAndKeepsEveryValue) {
  const std::vector<FaultCase> cases = {
      {"invalid code and blank sex", {"--fault", "invalid-code", "--fault", "blank-sex"}},
      {"ids and columns",
       {"--fault", "duplicate-id", "--fault", "non-numeric-id", "--fault", "unexpected-column"}},
      {"rule violations", {"--fault", "rule-violation"}},
      {"empty rows and a duplicate id", {"--blank-rows", "40", "--fault", "duplicate-id"}},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::vector<std::string> args = {"--students", "300"};
    args.insert(args.end(), c.faults.begin(), c.faults.end());
    auto [input, r] = run_on_sample(dir, args);
    EXPECT_TRUE(announces(r.out)) << r.out;
    EXPECT_EQ(r.err.find("WARNING"), std::string::npos) << r.err;
    std::string copy = dir / ("out/" + ANNOTATED);
    std::set<std::string> listed = listed_cells(dir / ("out/" + FINDINGS));
    EXPECT_FALSE(listed.empty());
    EXPECT_EQ(noted_cells(copy), listed);
    // Every cell holds what the input holds.
    auto values = [](const std::string& path) {
      auto wb = Workbook::open(path);
      std::vector<std::string> out;
      for (const std::string& sheet : wb->sheet_names()) {
        Table t = wb->read_table(sheet, BlockSpec{1, 0, -1, -1});
        for (const std::string& name : t.names())
          for (const Value& v : t.col(name).cells()) out.push_back(name + "=" + v.to_text());
      }
      return out;
    };
    EXPECT_EQ(values(copy), values(dir / input));
  }
}

// The checks read values only: a run on the annotated copy itself finds what the first run found,
// and its copy carries the same marks, each note once, into the same folder or another one.
TEST(AnnotatedCopy, ARunOnTheCopyFindsTheSameAndMarksEachCellOnce) {
  TempDir dir;
  auto [input, first] =
      run_on_sample(dir, {"--students", "300", "--fault", "invalid-code", "--fault", "blank-sex",
                          "--fault", "unexpected-column", "--fault", "rule-violation"});
  ASSERT_TRUE(announces(first.out)) << first.out;
  const std::string copy = dir / ("out/" + ANNOTATED);
  const auto notes = notes_by_cell(copy);
  const std::set<std::string> listed = listed_cells(dir / ("out/" + FINDINGS));
  EXPECT_EQ(highlighted_cells(copy), listed);
  const std::string review = read_file(dir / "out/review_file.json");

  TempDir other;
  std::filesystem::copy_file(copy, other / "saved.xlsx");
  std::filesystem::copy_file(copy, dir / "saved.xlsx");
  for (const TempDir* where : {&dir, &other}) {
    SCOPED_TRACE(where == &dir ? "the same folder" : "another folder");
    ProgramResult again = run_vorn(*where, "saved.xlsx", SAMPLE_YEAR);
    EXPECT_EQ(again.status, first.status) << again.err;
    EXPECT_EQ(again.err.find("WARNING"), std::string::npos) << again.err;
    EXPECT_EQ(read_file(*where / "out/review_file.json"), review);
    EXPECT_EQ(listed_cells(*where / ("out/" + FINDINGS)), listed);
    EXPECT_EQ(notes_by_cell(*where / ("out/" + ANNOTATED)), notes);
    EXPECT_EQ(highlighted_cells(*where / ("out/" + ANNOTATED)), listed);
  }
}

TEST(AnnotatedCopy, ARunWithoutFindingsRemovesTheCopyOfAnEarlierRun) {
  TempDir dir;
  std::string bad =
      make_sample(dir, "bad.xlsx", {"--year", SAMPLE_YEAR, "--fault", "invalid-code"});
  std::string good = make_sample(dir, "good.xlsx", {"--year", SAMPLE_YEAR, "--students", "200"});
  ProgramResult first = run_vorn(dir, bad, SAMPLE_YEAR);
  ASSERT_TRUE(std::filesystem::exists(dir / ("out/" + ANNOTATED)));
  ProgramResult second = run_vorn(dir, good, SAMPLE_YEAR);
  EXPECT_EQ(second.status, 0) << second.err;
  EXPECT_FALSE(std::filesystem::exists(dir / ("out/" + ANNOTATED)));
  EXPECT_EQ(second.out.find("Annotated copy"), std::string::npos);
  EXPECT_EQ(second.err.find("WARNING"), std::string::npos) << second.err;
}

// Adds a drawing of another kind (as form controls have) to the first cohort sheet: the reader
// ignores it, the annotation refuses the sheet.
void add_foreign_drawing(const std::string& path) {
  int err = 0;
  zip_t* z = zip_open(path.c_str(), 0, &err);
  ASSERT_NE(z, nullptr);
  static const std::string rels =
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
      "relationships/vmlDrawing\" Target=\"../drawings/vmlDrawing9.vml\"/></Relationships>";
  static const std::string vml = "<xml/>";
  for (const auto& [name, text] : {std::pair{"xl/worksheets/_rels/sheet2.xml.rels", &rels},
                                   std::pair{"xl/drawings/vmlDrawing9.vml", &vml}}) {
    zip_source_t* src = zip_source_buffer(z, text->data(), text->size(), 0);
    ASSERT_GE(zip_file_add(z, name, src, ZIP_FL_OVERWRITE), 0);
  }
  ASSERT_EQ(zip_close(z), 0);
}

TEST(AnnotatedCopy, AnInputItCannotAnnotateIsOneWarningAndChangesNothingElse) {
  TempDir ok_dir, bad_dir;
  const std::vector<std::string> args = {"--students", "150", "--fault", "invalid-code"};
  ProgramResult ok = run_on_sample(ok_dir, args).result;
  ProgramResult bad =
      run_on_sample(bad_dir, args, [](const TempDir& dir, const std::string& input) {
        add_foreign_drawing(dir / input);
        // A copy of an earlier run must not stay behind to mislead.
        std::filesystem::create_directories(dir / "out");
        testing::write_text_file(dir / ("out/" + ANNOTATED), "stale");
      }).result;
  EXPECT_EQ(bad.status, ok.status);
  std::vector<std::string> ok_log = split_lines(ok.err), bad_log = split_lines(bad.err);
  std::vector<std::string> warnings;
  std::erase_if(bad_log, [&](const std::string& l) {
    if (!l.starts_with(
            "WARNING:vorn_scripts.main:The annotated copy of the input was not written: "))
      return false;
    warnings.push_back(l);
    return true;
  });
  ASSERT_EQ(warnings.size(), 1u) << bad.err;
  EXPECT_NE(warnings[0].find("drawing of another kind"), std::string::npos) << warnings[0];
  EXPECT_EQ(bad_log, ok_log);
  EXPECT_FALSE(announces(bad.out));
  std::vector<std::string> expected = list_folder(ok_dir / "out");
  std::erase(expected, ANNOTATED);
  EXPECT_EQ(list_folder(bad_dir / "out"), expected);
  EXPECT_EQ(read_file(bad_dir / "out/review_file.json"),
            read_file(ok_dir / "out/review_file.json"));
}

}  // namespace
}  // namespace vorn::e2e
