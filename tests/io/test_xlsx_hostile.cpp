#include <gtest/gtest.h>

#include <functional>

#include "io/xlsx_reader.hpp"
#include "io/xlsx_zip.hpp"
#include "xlsx_test_util.hpp"

namespace vorn {
namespace {

using testing::Entries;
using testing::package;
using testing::temp_path;
using testing::write_bytes;
using testing::write_zip;

std::string sheet_row(const std::string& cells) {
  return "<row r=\"1\">" + cells + "</row>";
}

Entries good() {
  return package({{"S", sheet_row("<c r=\"A1\"><v>1</v></c>")}});
}

Entries replace(Entries e, const std::string& name, const std::string& data) {
  for (auto& [n, d] : e)
    if (n == name) d = data;
  return e;
}

Entries drop(Entries e, const std::string& name) {
  std::erase_if(e, [&](const auto& p) { return p.first == name; });
  return e;
}

std::string utf16(const std::string& s) {
  std::string out;
  for (char c : s) out += std::string{c, '\0'};
  return out;
}

const std::string CFB("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);

// Every broken input fails with a WorkbookError carrying a short reason, when the workbook is
// opened or, for a sheet's own part, when the sheet is first read.
TEST(XlsxHostile, RefusesBrokenWorkbooksWithAReason) {
  struct Case {
    const char* label;
    std::function<void(const std::string&)> make;
    const char* reason;
  } cases[] = {
      {"not a zip", [](auto& p) { write_bytes(p, "id,name\n1,a\n"); }, "File is not a zip file"},
      {"empty file", [](auto& p) { write_bytes(p, ""); }, "File is not a zip file"},
      {"truncated zip",
       [](auto& p) {
         write_zip(p, good());
         std::string b = testing::read_bytes(p);
         write_bytes(p, b.substr(0, b.size() / 2));
       },
       "File is not a zip file"},
      {"no workbook part", [](auto& p) { write_zip(p, drop(good(), "xl/workbook.xml")); },
       "missing xl/workbook.xml"},
      {"no relationships",
       [](auto& p) { write_zip(p, drop(good(), "xl/_rels/workbook.xml.rels")); },
       "missing xl/_rels/workbook.xml.rels"},
      {"malformed workbook XML",
       [](auto& p) { write_zip(p, replace(good(), "xl/workbook.xml", "<workbook><sheets>")); },
       "malformed XML in xl/workbook.xml: no element found at line 1"},
      {"malformed shared strings",
       [](auto& p) {
         write_zip(p, package({{"S", ""}}, "<si><t>a</si>"));
       },
       "malformed XML in xl/sharedStrings.xml: mismatched tag at line 1"},
      {"entity expansion",
       [](auto& p) {
         write_zip(p, replace(good(), "xl/workbook.xml",
                              "<!DOCTYPE w [<!ENTITY a \"aaaaaaaa\"><!ENTITY b \"&a;&a;&a;\">]>"
                              "<workbook>&b;</workbook>"));
       },
       "malformed XML in xl/workbook.xml: a document type declaration is not allowed at line 1"},
      {"deep nesting",
       [](auto& p) {
         std::string deep;
         for (int i = 0; i < 1000; ++i) deep += "<a>";
         write_zip(p, replace(good(), "xl/workbook.xml", "<workbook>" + deep));
       },
       "malformed XML in xl/workbook.xml: elements nested too deeply at line 1"},
      {"encrypted workbook",
       [](auto& p) {
         write_bytes(p, CFB + std::string(600, '\0') + utf16("EncryptedPackage") + "rest");
       },
       "the workbook is encrypted"},
      {"legacy binary workbook", [](auto& p) { write_bytes(p, CFB + std::string(600, '\0')); },
       "the file is an old binary workbook, not an .xlsx workbook"},
      {"missing file", [](auto&) {}, "could not open the file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::string path = temp_path("hostile");
    if (std::string(c.label) == "missing file") path += ".absent";
    c.make(path);
    try {
      Workbook::open(path);
      ADD_FAILURE() << "opened";
    } catch (const WorkbookError& e) {
      EXPECT_EQ(std::string(e.what()), c.reason);
    }
  }
}

TEST(XlsxHostile, RefusesBrokenSheetsWhenRead) {
  std::string bomb = "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>" + std::string(12u << 20, ' ');
  struct Case {
    const char* label;
    Entries entries;
    const char* reason;
    bool part_broken = true;  // the sheet's part itself cannot be read
  } cases[] = {
      {"malformed sheet", package({{"S", "<row r=\"1\"><c r=\"A1\"><v>1</c></row>"}}),
       "malformed XML in xl/worksheets/sheet1.xml: mismatched tag at line 1"},
      {"shared string out of range",
       package({{"S", sheet_row("<c r=\"A1\" t=\"s\"><v>5</v></c>")}}, "<si><t>a</t></si>"),
       "shared string index '5' is out of range in xl/worksheets/sheet1.xml"},
      {"shared string without the table", package({{"S", sheet_row("<c t=\"s\"><v>0</v></c>")}}),
       "shared string index '0' is out of range"},
      {"bad cell reference", package({{"S", sheet_row("<c r=\"A0\"><v>1</v></c>")}}),
       "malformed XML in xl/worksheets/sheet1.xml: invalid cell reference 'A0'"},
      {"row number too large", package({{"S", "<row r=\"99999999\"/>"}}),
       "malformed XML in xl/worksheets/sheet1.xml: invalid row number '99999999'"},
      {"far-away cells",
       package({{"S", sheet_row("<c r=\"A1\"><v>1</v></c>") +
                          "<row r=\"1048576\"><c r=\"XFD1048576\"><v>1</v>"
                          "</c></row>"}}),
       "the sheet's used range is too large (1048575 rows by 16384 columns)", false},
      {"huge token", package({{"S", "<row r=\"1\" x=\"" + std::string(6u << 20, 'x') + "\"/>"}}),
       "malformed XML in xl/worksheets/sheet1.xml: an XML token is too long at line 1"},
      {"huge cell text",
       package({{"S", sheet_row("<c t=\"inlineStr\"><is><t>" + std::string(3u << 20, 'x') +
                                "</t></is></c>")}}),
       "malformed XML in xl/worksheets/sheet1.xml: a text is too long at line 1"},
      {"missing sheet part", drop(good(), "xl/worksheets/sheet1.xml"),
       "missing xl/worksheets/sheet1.xml"},
      {"zip bomb", package({{"S", bomb}}),
       "zip entry xl/worksheets/sheet1.xml has an absurd compression ratio"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::string path = temp_path("sheet");
    write_zip(path, c.entries);
    auto book = Workbook::open(path);
    try {
      book->read_table("S", {});
      ADD_FAILURE() << "read";
    } catch (const WorkbookError& e) {
      EXPECT_EQ(std::string(e.what()).rfind(c.reason, 0), 0u) << e.what();
    }
    if (c.part_broken)  // fails again: nothing half-read is kept
      EXPECT_THROW(book->read_cell("S", "A1"), WorkbookError);
    else
      EXPECT_EQ(book->read_cell("S", "A1"), Value(1));
  }
}

// Damage anywhere in a workbook (cut short, or a byte changed) gives a WorkbookError or a
// readable workbook, never a crash.
TEST(XlsxHostile, SurvivesDamageAnywhere) {
  std::string sheet;
  for (int r = 1; r <= 200; ++r)
    sheet += "<row r=\"" + std::to_string(r) + "\"><c t=\"inlineStr\"><is><t>t" +
             std::to_string(r) + "</t></is></c><c><v>" + std::to_string(r * 7) + "</v></c></row>";
  std::string path = temp_path("damage");
  write_zip(path, package({{"S", sheet}}, "<si><t>a</t></si>"));
  const std::string bytes = testing::read_bytes(path);
  int refused = 0;
  for (size_t i = 1; i < 64; ++i) {
    size_t at = bytes.size() * i / 64;
    std::string flipped = bytes;
    flipped[at] = static_cast<char>(flipped[at] ^ 0x5A);
    for (const std::string& damaged : {bytes.substr(0, at), flipped}) {
      write_bytes(path, damaged);
      try {
        auto book = Workbook::open(path);
        book->read_table("S", {});
      } catch (const WorkbookError&) {
        ++refused;
      }
    }
  }
  EXPECT_GT(refused, 63);  // every cut is refused, and some of the changed bytes
}

TEST(XlsxHostile, CountsBytesAsTheyAreDecompressed) {
  std::string path = temp_path("limits");
  write_zip(path, {{"a.xml", std::string(5000, 'x')}});
  ZipArchive zip(path);
  size_t seen = 0;
  auto sink = [&](const char*, size_t n) { seen += n; };
  zip.stream("a.xml", {10000}, sink);
  EXPECT_EQ(seen, 5000u);
  try {
    zip.stream("a.xml", {1000}, sink);
    ADD_FAILURE();
  } catch (const WorkbookError& e) {
    EXPECT_STREQ(e.what(), "zip entry a.xml is too large");
  }
}

}  // namespace
}  // namespace vorn
