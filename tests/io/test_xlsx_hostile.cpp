/*
 * Checks that a workbook reader meets hostile or damaged input with a WorkbookError carrying a
 * fixed reason, and never a crash. Helpers build a package of entries, then change it by replacing
 * or dropping entries or by patching the written zip bytes. Each case writes a temp file, opens it
 * with Workbook::open and reads sheets through read_table, read_tables or read_cell. Some inputs
 * fail at open and others only when a sheet's part is first read; the tests check which, and
 * whether the workbook is still usable afterwards. Further tests cover cell and text-byte limits
 * counted over a whole workbook, the byte limit of ZipArchive::stream, and a file changed on disk
 * after it was opened.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <exception>
#include <filesystem>
#include <functional>

#include "io/xlsx/read/xlsx_reader.hpp"
#include "io/xlsx/read/xlsx_sheet_parser.hpp"
#include "io/zip/xlsx_zip.hpp"
#include "xlsx_test_util.hpp"

namespace vorn {
namespace {

using testing::Entries;
using testing::package;
using testing::temp_path;
using testing::write_bytes;
using testing::write_zip;

// Wraps the given cell markup as row 1 of a sheet.
std::string sheet_row(const std::string& cells) {
  return "<row r=\"1\">" + cells + "</row>";
}

// A one-sheet package, sheet S, holding the number 1 in A1. The other cases start from it and
// change it.
Entries good() {
  return package({{"S", sheet_row("<c r=\"A1\"><v>1</v></c>")}});
}

// Works on a copy: every entry named `name` gets `data`, and a name not present leaves the copy as
// it was.
Entries replace(Entries e, const std::string& name, const std::string& data) {
  for (auto& [n, d] : e)
    if (n == name) d = data;
  return e;
}

// Works on a copy and removes each entry named `name`.
Entries drop(Entries e, const std::string& name) {
  std::erase_if(e, [&](const auto& p) { return p.first == name; });
  return e;
}

// Follows each byte with a zero byte, so "ab" becomes the four bytes a, 0, b, 0.
std::string utf16(const std::string& s) {
  std::string out;
  for (char c : s) out += std::string{c, '\0'};
  return out;
}

// The opening bytes of the files built for the encrypted and legacy cases. The length is given
// because the bytes hold zeros.
const std::string CFB("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);

// The bytes of a zip holding the entries, with `from` replaced by `to` (same length) at its
// `nth` occurrence, or at every occurrence when nth is -1.
std::string patched_zip(const Entries& entries, const std::string& from, const std::string& to,
                        int nth = -1) {
  // Writes the zip and reads it back, so the patch works on the exact bytes write_zip produced,
  // headers and directory included.
  std::string path = temp_path("patch");
  write_zip(path, entries);
  std::string b = testing::read_bytes(path);
  // With nth below zero the || skips the increment, so `seen` counts hits only when one is chosen.
  // Each search restarts one byte past the last hit.
  int seen = 0;
  for (size_t at = b.find(from); at != std::string::npos; at = b.find(from, at + 1))
    if (nth < 0 || seen++ == nth) b.replace(at, from.size(), to);
  return b;
}

// The offset of the first entry's compressed data (after its local header).
size_t first_entry_data(const std::string& zip) {
  // Reads a little-endian 16-bit field at `at`.
  auto u16 = [&](size_t at) {
    return static_cast<size_t>(static_cast<unsigned char>(zip[at])) |
           static_cast<size_t>(static_cast<unsigned char>(zip[at + 1])) << 8;
  };
  // In the zip local header, 30 fixed bytes come first, followed by the name and the extra field,
  // whose lengths sit at offsets 26 and 28. A 24-byte name such as xl/worksheets/sheet1.xml with
  // no extra field gives 54.
  return 30 + u16(26) + u16(28);
}

// Ends the reasons that ask for the file to be resaved. The encrypted case drops its leading ": "
// so it can follow "remove its password, ".
const std::string SAVE = ": save it as an Excel Workbook (.xlsx) and run again";

// Every broken input fails with a WorkbookError carrying a short reason, with the next step
// where there is one, when the workbook is opened or, for a sheet's own part, when the sheet is
// first read.
TEST(XlsxHostile, RefusesBrokenWorkbooksWithAReason) {
  const std::string sheet1 = "xl/worksheets/sheet1.xml";
  // Each case has a label, a function that creates the input at a path, and the exact message
  // expected.
  struct Case {
    const char* label;
    std::function<void(const std::string&)> make;
    std::string reason;
  } cases[] = {
      {"csv", [](auto& p) { write_bytes(p, "id,name\n1,a\n"); },
       "the file is a text file (such as CSV), not an Excel workbook" + SAVE},
      {"utf-16 text", [](auto& p) { write_bytes(p, std::string("\xFF\xFEi\0d\0", 6)); },
       "the file is a text file (such as CSV), not an Excel workbook" + SAVE},
      {"other bytes",
       [](auto& p) {
         write_bytes(p, std::string("\x7F"
                                    "ELF\x02\x01\x01\0",
                                    8));
       },
       "the file is not an Excel workbook (.xlsx)" + SAVE},
      {"empty file", [](auto& p) { write_bytes(p, ""); },
       "the file is empty (0 bytes): save the workbook again, or copy it again, and run again"},
      {"truncated zip",
       [](auto& p) {
         // Keeps the first half of a valid zip, which cuts off the directory that closes the
         // archive.
         write_zip(p, good());
         std::string b = testing::read_bytes(p);
         write_bytes(p, b.substr(0, b.size() / 2));
       },
       "the file is cut short or damaged (its zip directory cannot be read): save the workbook "
       "again, or copy it again, and run again"},
      {"folder", [](auto& p) { std::filesystem::create_directories(p); },
       "the path is a folder, not a workbook file: give the path of the .xlsx workbook itself "
       "and run again"},
      {"fifo", [](auto& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, "not a regular file"},
      {"device", [](auto&) {}, "not a regular file"},
      {"opendocument spreadsheet",
       [](auto& p) {
         write_zip(p, {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                       {"content.xml", "<office:document-content/>"}});
       },
       "the file is an OpenDocument spreadsheet (.ods), not an .xlsx workbook" + SAVE},
      {"binary zip workbook",
       [](auto& p) {
         write_zip(p, {{"xl/workbook.bin", "\x83\x01"}, {"[Content_Types].xml", "<T/>"}});
       },
       "the file is a binary workbook (.xlsb), not an .xlsx workbook" + SAVE},
      {"no workbook part", [](auto& p) { write_zip(p, drop(good(), "xl/workbook.xml")); },
       "missing xl/workbook.xml"},
      {"no relationships",
       [](auto& p) { write_zip(p, drop(good(), "xl/_rels/workbook.xml.rels")); },
       "missing xl/_rels/workbook.xml.rels"},
      {"two entries of one name",
       [&](auto& p) {
         Entries e = good();
         e.emplace_back("xl/worksheets/sheetX.xml", "<worksheet/>");
         // Replacing every occurrence renames the added entry in its local header and in the
         // directory alike, so the archive holds two entries named sheet1.xml.
         write_bytes(p, patched_zip(e, "sheetX.xml", "sheet1.xml"));
       },
       "the zip archive holds two entries of the same name (a damaged or crafted file)"},
      {"two entries differing in case",
       [&](auto& p) {
         Entries e = good();
         // Sheet1.xml differs from the sheet1.xml already in the package only in case.
         e.emplace_back("xl/worksheets/Sheet1.xml", "<worksheet/>");
         write_zip(p, e);
       },
       "the zip archive holds two entries named 'xl/worksheets/Sheet1.xml' (differing at most in "
       "case; a damaged or crafted file)"},
      {"local header names another entry",
       [&](auto& p) { write_bytes(p, patched_zip(good(), sheet1, "xl/worksheets/sheetX.xml", 0)); },
       "the zip archive is inconsistent: its directory and the headers of its entries disagree (a "
       "damaged or crafted file)"},
      {"local header has another checksum",
       [&](auto& p) {
         std::string b = patched_zip(good(), "", "");
         // Flips the low bit of byte 14 of the first local header, which the label calls its
         // checksum. The directory keeps the original value.
         b[14] = static_cast<char>(b[14] ^ 0x01);
         write_bytes(p, b);
       },
       "the zip archive is inconsistent: its directory and the headers of its entries disagree (a "
       "damaged or crafted file)"},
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
         // The nested entities come inside a DOCTYPE, and the expected reason names the
         // declaration itself, not any expanded size.
         write_zip(p, replace(good(), "xl/workbook.xml",
                              "<!DOCTYPE w [<!ENTITY a \"aaaaaaaa\"><!ENTITY b \"&a;&a;&a;\">]>"
                              "<workbook>&b;</workbook>"));
       },
       "malformed XML in xl/workbook.xml: a document type declaration is not allowed at line 1"},
      {"deep nesting",
       [](auto& p) {
         std::string deep;
         // A thousand unclosed elements, each nested in the one before.
         for (int i = 0; i < 1000; ++i) deep += "<a>";
         write_zip(p, replace(good(), "xl/workbook.xml", "<workbook>" + deep));
       },
       "malformed XML in xl/workbook.xml: elements nested too deeply at line 1"},
      {"encrypted workbook",
       [](auto& p) {
         // Differs from the legacy case only in the name written in two-byte characters after the
         // zero padding, plus a few trailing bytes.
         write_bytes(p, CFB + std::string(600, '\0') + utf16("EncryptedPackage") + "rest");
       },
       "the workbook is encrypted: remove its password, " + SAVE.substr(2)},
      {"legacy binary workbook", [](auto& p) { write_bytes(p, CFB + std::string(600, '\0')); },
       "the file is an old binary workbook (.xls), not an .xlsx workbook" + SAVE},
      {"missing file", [](auto&) {}, "could not open the file (No such file or directory)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::string path = temp_path("hostile");
    // The missing-file case needs a path that nothing creates. The device case reads /dev/zero.
    // Both of their make functions do nothing.
    if (std::string(c.label) == "missing file") path += ".absent";
    if (std::string(c.label) == "device") path = "/dev/zero";
    c.make(path);
    // Only WorkbookError is caught, so any other exception escapes and fails the test.
    try {
      Workbook::open(path);
      // Reaching this line means the open succeeded, which is itself the failure.
      ADD_FAILURE() << "opened";
    } catch (const WorkbookError& e) {
      EXPECT_EQ(std::string(e.what()), c.reason);
    }
  }
}

// One blank text in column A of each of 200,000 rows and one value in column BL: 12.8 million
// cells of table for 200,000 values.
Entries dense_blank_block() {
  // Row 1 spans A to BL: B is 2 and L is 12, so 2×26+12 = 64 columns, which sets the table's
  // width.
  std::string rows = sheet_row("<c r=\"A1\"><v>1</v></c><c r=\"BL1\"><v>1</v></c>");
  // These rows and cells carry no r, so each lands in column A of the row after the last. That
  // makes 200,001 rows by 64 columns, about 12.8 million cells.
  for (int r = 0; r < 200000; ++r) rows += "<row><c t=\"s\"><v>0</v></c></row>";
  // The only shared string is a single kept space, so every column-A cell is a blank text.
  return package({{"S", rows}}, "<si><t xml:space=\"preserve\"> </t></si>");
}

TEST(XlsxHostile, RefusesBrokenSheetsWhenRead) {
  // 12u << 20 is 12,582,912 spaces after one row. They compress to almost nothing, so the ratio of
  // unpacked to packed size is extreme.
  std::string bomb = "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>" + std::string(12u << 20, ' ');
  // part_broken false marks a sheet refused only as a table, whose cells can still be read one by
  // one.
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
       "the sheet 'S' is too large to read (1048575 rows by 16384 columns; at most 67108864 cells "
       "are read from a workbook)",
       false},
      {"blank block", dense_blank_block(),
       "the sheet 'S' is too large to read: 200000 rows by 64 columns of which only 200000 cells "
       "hold a value (delete the blank rows and columns around the data, or the stray values "
       "that extend it, and run again)",
       false},
      {"cell text over the limit",
       package({{"S", sheet_row("<c r=\"A1\"><v>1</v></c><c r=\"C1\" t=\"inlineStr\"><is><t>" +
                                std::string(32768, 'x') + "</t></is></c>")}}),
       "the text in cell C1 of sheet 'S' is longer than 32,767 characters, more than a cell can "
       "hold"},
      {"formula text over the limit",
       package({{"S", "<row r=\"7\"><c r=\"AB7\" t=\"str\"><f>A1</f><v>" + std::string(20000, 'x') +
                          std::string(20000, 'y') + "</v></c></row>"}}),
       "the text in cell AB7 of sheet 'S' is longer than 32,767 characters"},
      {"shared string over the limit",
       package({{"S", sheet_row("<c r=\"A1\"><v>1</v></c><c r=\"B1\" t=\"s\"><v>1</v></c>")}},
               "<si><t>ok</t></si><si><r><t>" + std::string(30000, 'x') + "</t></r><r><t>" +
                   std::string(30000, 'x') + "</t></r></si>"),
       "the text in cell B1 of sheet 'S' is longer than 32,767 characters"},
      {"huge token", package({{"S", "<row r=\"1\" x=\"" + std::string(6u << 20, 'x') + "\"/>"}}),
       "malformed XML in xl/worksheets/sheet1.xml: an XML token is too long at line 1"},
      {"huge cell text",
       package({{"S", sheet_row("<c t=\"inlineStr\"><is><t>" + std::string(3u << 20, 'x') +
                                "</t></is></c>")}}),
       "the text in cell A1 of sheet 'S' is longer than 32,767 characters"},
      {"missing sheet part", drop(good(), "xl/worksheets/sheet1.xml"),
       "missing xl/worksheets/sheet1.xml"},
      {"zip bomb", package({{"S", bomb}}),
       "zip entry xl/worksheets/sheet1.xml has an absurd compression ratio"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::string path = temp_path("sheet");
    // Opening succeeds for every case here; each one fails only once the sheet is read.
    write_zip(path, c.entries);
    auto book = Workbook::open(path);
    try {
      book->read_table("S", {});
      ADD_FAILURE() << "read";
    } catch (const WorkbookError& e) {
      // rfind(reason, 0) == 0 accepts any message that starts with the reason, so detail after it
      // is allowed.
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
  // 200 rows, each with an inline text and a number, so damage lands in sheet data as well as in
  // headers and directory.
  for (int r = 1; r <= 200; ++r)
    sheet += "<row r=\"" + std::to_string(r) + "\"><c t=\"inlineStr\"><is><t>t" +
             std::to_string(r) + "</t></is></c><c><v>" + std::to_string(r * 7) + "</v></c></row>";
  std::string path = temp_path("damage");
  write_zip(path, package({{"S", sheet}}, "<si><t>a</t></si>"));
  const std::string bytes = testing::read_bytes(path);
  int refused = 0;
  for (size_t i = 1; i < 64; ++i) {
    // Spreads i from 1 to 63 evenly over the file. For example, a 6,400-byte file gives offsets
    // 100, 200, and so on up to 6,300.
    size_t at = bytes.size() * i / 64;
    std::string flipped = bytes;
    // XOR with 0x5A changes four bits of the chosen byte.
    flipped[at] = static_cast<char>(flipped[at] ^ 0x5A);
    // Each offset is tried twice: once with the file cut to `at` bytes, and once whole with one
    // byte changed. That is 126 trials in all.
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

// A sheet whose compressed data is damaged names the entry and what the decompressor found.
TEST(XlsxHostile, DamagedEntrySaysWhatFailed) {
  std::string sheet;
  // Fifty rows, each with one number in column A.
  for (int r = 1; r <= 50; ++r) sheet += sheet_row("<c><v>" + std::to_string(r) + "</v></c>");
  std::string b = patched_zip(package({{"S", sheet}}), "", "");
  size_t data = first_entry_data(b);  // the sheet's part is the package's first entry
  // Overwrites the first four bytes of the sheet's compressed data, so inflation fails at its
  // start.
  for (size_t i = 0; i < 4; ++i) b[data + i] = '\xFF';
  std::string path = temp_path("damaged");
  write_bytes(path, b);
  auto book = Workbook::open(path);
  try {
    book->read_table("S", {});
    ADD_FAILURE() << "read";
  } catch (const WorkbookError& e) {
    const std::string what = e.what();
    const std::string prefix =
        "zip entry xl/worksheets/sheet1.xml is damaged (its compressed data is invalid: Zlib "
        "error: ";
    EXPECT_EQ(what.substr(0, prefix.size()), prefix) << what;
    EXPECT_GT(what.size(), prefix.size() + 1) << what;  // the cause follows the colon
  }
}

// The input cut short or rewritten after it was opened, before its sheets are read: a clear
// error. Replaced by another file under its name: the opened file is still read whole.
TEST(XlsxHostile, InputChangedWhileReadIsAClearError) {
  std::string sheet;
  // 2,000 rows of inline text. r*7919 % 10007 varies the numbers; for example, r = 2 gives 15,838
  // − 10,007 = 5,831.
  for (int r = 1; r <= 2000; ++r)
    sheet += "<row r=\"" + std::to_string(r) + "\"><c t=\"inlineStr\"><is><t>row " +
             std::to_string(r * 7919 % 10007) + "</t></is></c></row>";
  // S is large and T is tiny. Neither is read before the file changes.
  const Entries entries = package({{"S", sheet}, {"T", sheet_row("<c><v>2</v></c>")}});
  const std::string other_path = temp_path("other");
  write_zip(other_path, package({{"S", sheet_row("<c><v>9</v></c>")}}));
  const std::string other = testing::read_bytes(other_path);
  const std::string changed =
      "the file changed while it was being read: run again once it is complete and no longer "
      "being written";
  struct Case {
    const char* label;
    std::function<void(const std::string&)> change;
  } cases[] = {
      {"cut short", [](const std::string& p) { std::filesystem::resize_file(p, 200); }},
      {"rewritten in place", [&](const std::string& p) { write_bytes(p, other); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::string path = temp_path("changing");
    write_zip(path, entries);
    auto book = Workbook::open(path);
    // The change comes after open and before any sheet is read.
    c.change(path);
    try {
      book->read_table("S", {});
      ADD_FAILURE() << "read";
    } catch (const WorkbookError& e) {
      EXPECT_EQ(std::string(e.what()), changed);
    }
    // T was never read before the change, and it fails too.
    EXPECT_THROW(book->read_cell("T", "A1"), WorkbookError);
  }

  std::string path = temp_path("replaced");
  write_zip(path, entries);
  auto book = Workbook::open(path);
  // rename puts another file under the path. The opened workbook still reads its original bytes:
  // 2,000 rows minus the header row is 1,999.
  std::filesystem::rename(other_path, path);
  EXPECT_EQ(book->read_table("S", {}).num_rows(), 1999u);
  EXPECT_EQ(book->read_cell("T", "A1"), Value(2));
}

// The cells of the tables read from one workbook count against one limit, so that several
// large blocks cannot add up past it; so do the cells holding a value over the sheets parsed.
TEST(XlsxHostile, CountsCellsOverTheWholeWorkbook) {
  std::vector<std::pair<std::string, std::string>> sheets;
  const std::string corner = cell_ref(63, 131072);  // 131,071 rows by 64 columns under row 1
  // Each of the nine sheets is 131,071 × 64 = 8,388,544 cells, plus its header row.
  for (int i = 1; i <= 9; ++i)
    sheets.emplace_back("S" + std::to_string(i), sheet_row("<c r=\"A1\"><v>1</v></c>") +
                                                     "<row r=\"131072\"><c r=\"" + corner +
                                                     "\"><v>2</v></c></row>");
  std::string path = temp_path("many");
  write_zip(path, package(sheets));

  // Eight sheets are 67,108,352 cells, just under the limit; the ninth crosses what they left,
  // whether read alone or with others on several threads (which must count as one by one: S8
  // still fits, S9 fails, and S1 after it is not read).
  struct Case {
    const char* label;
    size_t threads;  // 0: read_table one sheet at a time
  } cases[] = {{"one by one", 0}, {"together on one thread", 1}, {"together on two threads", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto book = Workbook::open(path);
    // S1 to S7 use 58,719,808 cells of the limit.
    for (int i = 1; i <= 7; ++i)
      EXPECT_EQ(book->read_table("S" + std::to_string(i), {}).num_cols(), 64u);
    std::exception_ptr error;
    if (c.threads == 0) {
      EXPECT_EQ(book->read_table("S8", {}).num_cols(), 64u);
      try {
        book->read_table("S9", {});
      } catch (...) {
        error = std::current_exception();
      }
    } else {
      // S8 fits and leaves 512 cells (67,108,864 − 67,108,352). S9 needs 8,388,544 and fails.
      // Reading stops there, so S1 is not read and only S8's table comes back.
      Workbook::SheetTables read = book->read_tables({"S8", "S9", "S1"}, {}, c.threads);
      ASSERT_EQ(read.tables.size(), 1u);
      EXPECT_EQ(read.tables[0].num_cols(), 64u);
      error = read.error;
    }
    ASSERT_TRUE(error);
    try {
      std::rethrow_exception(error);
    } catch (const WorkbookError& e) {
      EXPECT_STREQ(e.what(),
                   "the sheet 'S9' is too large to read (131071 rows by 64 columns after the "
                   "sheets already read; at most 67108864 cells are read from a workbook)");
    }
  }

  // Calls parse_sheet directly on the archive, outside any Workbook. With 1 as its fifth argument,
  // sheet1's two valued cells (A1 and the corner) draw the workbook-wide message.
  ZipArchive zip(path);
  try {
    parse_sheet(zip, "xl/worksheets/sheet1.xml", "S1", {}, 1);
    ADD_FAILURE() << "parsed";
  } catch (const WorkbookError& e) {
    EXPECT_STREQ(e.what(),
                 "the workbook is too large to read: its sheets hold more than 67108864 cells "
                 "with a value (reading sheet 'S1')");
  }

  // A shared string counts once for every cell that refers to it.
  std::string texts = temp_path("texts");
  write_zip(texts, package({{"T", sheet_row("<c t=\"s\"><v>0</v></c><c t=\"s\"><v>0</v></c>")}},
                           "<si><t>abc</t></si>"));
  ZipArchive texts_zip(texts);
  SharedStrings shared{{Value::text("abc")}, {}};
  // Two cells refer to "abc", each counted, so 3 + 3 = 6 text bytes. A limit of 6 passes and a
  // limit of 5 fails.
  EXPECT_EQ(parse_sheet(texts_zip, "xl/worksheets/sheet1.xml", "T", shared, 10, 6).text_bytes, 6u);
  try {
    parse_sheet(texts_zip, "xl/worksheets/sheet1.xml", "T", shared, 10, 5);
    ADD_FAILURE() << "parsed";
  } catch (const WorkbookError& e) {
    EXPECT_STREQ(e.what(),
                 "the workbook is too large to read: the texts of its cells add up to more than "
                 "268435456 bytes (reading sheet 'T')");
  }
}

TEST(XlsxHostile, CountsBytesAsTheyAreDecompressed) {
  std::string path = temp_path("limits");
  write_zip(path, {{"a.xml", std::string(5000, 'x')}});
  ZipArchive zip(path);
  size_t seen = 0;
  // The sink only adds up the chunk lengths, whatever sizes the stream delivers.
  auto sink = [&](const char*, size_t n) { seen += n; };
  // A limit of 10,000 is above the entry's 5,000 bytes, so every byte arrives.
  zip.stream("a.xml", {10000}, sink);
  EXPECT_EQ(seen, 5000u);
  try {
    // A limit of 1,000 is below 5,000, so the stream stops with an error naming the entry.
    zip.stream("a.xml", {1000}, sink);
    ADD_FAILURE();
  } catch (const WorkbookError& e) {
    EXPECT_STREQ(e.what(), "zip entry a.xml is too large");
  }
}

}  // namespace
}  // namespace vorn
