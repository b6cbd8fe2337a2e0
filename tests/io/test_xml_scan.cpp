// The fast worksheet scanner against expat: on every input it either gives the very events expat
// gives, or declines; and the sheet read through it gives the same cells or the same error.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "../support/xml_event_log.hpp"
#include "core/errors.hpp"
#include "io/xlsx/read/xlsx_sheet_parser.hpp"
#include "io/xml/xlsx_xml.hpp"
#include "io/xml/xml_scan.hpp"
#include "xlsx_test_util.hpp"

namespace vorn {
namespace {

// Hands out the document `step` bytes at a time.
XmlReadFn _reader(const std::string& xml, size_t step, size_t& at) {
  return [&xml, step, &at](char* buf, size_t cap) {
    size_t n = std::min({step, cap, xml.size() - at});
    std::memcpy(buf, xml.data() + at, n);
    at += n;
    return n;
  };
}

struct Outcome {
  bool accepted;
  std::string events;
};

Outcome _expat(const std::string& xml) {
  testing::XmlEventLog r;
  size_t at = 0;
  try {
    parse_xml("part", _reader(xml, 1u << 16, at), r);
  } catch (const WorkbookError&) {
    return {false, ""};
  }
  return {true, r.done()};
}

Outcome _scan(const std::string& xml, size_t step) {
  testing::XmlEventLog r;
  size_t at = 0;
  bool whole = scan_xml(_reader(xml, step, at), r);
  return {whole, whole ? r.done() : ""};
}

struct Case {
  const char* xml;
  bool fast;  // the scanner takes it (else it declines and expat decides)
};

const std::string DECL = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

// Each case runs as given and after the usual XML declaration.
const Case CASES[] = {
    {"<a/>", true},
    {"<x:a xmlns:x='u'><x:b r=\"1\" t='s'>t</x:b></x:a>", true},
    {"<a b = \"1\"\tc='2'\n/>", true},
    {"<a b=\"x\ty\r\nz\rw\"/>", true},
    {"<a b=\"&lt;&#9;&#x41;&quot;&apos;&amp;&gt;\"/>", true},
    {"<a>&lt;&gt;&amp;&apos;&quot;&#65;&#x10FFFF;&#x20AC;&#0000065;</a>", true},
    {"<a>l1\r\nl2\rl3\n</a>", true},
    {"<a>caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xEF\xBF\xBD</a>", true},
    {"<a><![CDATA[<b>&amp;]]]]><![CDATA[>\r\n]]></a>", true},
    {"<!-- c --><?pi data?><a><!----><?x?>t</a><!-- e -->\n ", true},
    {"<a>] ]] >]></a>", true},
    {"<a b='>'/>", true},
    {"<:a :b='1'/>", true},
    {"<a:/>", true},
    {"\xEF\xBB\xBF<a/>", true},
    // Refused by expat, so declined.
    {"", false},
    {"<a>", false},
    {"<a></b>", false},
    {"<a/><b/>", false},
    {"text<a/>", false},
    {"<a/>text", false},
    {"<a b='1' b='2'/>", false},
    {"<a b='1'c='2'/>", false},
    {"<a b=1/>", false},
    {"<a b='<'/>", false},
    {"<a b='&foo;'/>", false},
    {"<a>&foo;</a>", false},
    {"<a>&#0;</a>", false},
    {"<a>&#xD800;</a>", false},
    {"<a>&#xFFFE;</a>", false},
    {"<a>&#x110000;</a>", false},
    {"<a>&#65</a>", false},
    {"<a>&#X41;</a>", false},
    {"<a>]]></a>", false},
    {"<a>\x01</a>", false},
    {"<a b='\x1F'/>", false},
    {"<a>\xC0\x80</a>", false},
    {"<a>\xED\xA0\x80</a>", false},
    {"<a>\xEF\xBF\xBF</a>", false},
    {"<a>\xF4\x90\x80\x80</a>", false},
    {"<a>\xC3</a>", false},
    {"<a>\x80</a>", false},
    {"<!-- a -- b --><a/>", false},
    {"<!-- a ---><a/>", false},
    {"<a><?xml version='1.0'?></a>", false},
    {"<!DOCTYPE a [<!ENTITY e 'x'>]><a>&e;</a>", false},
    {"<a><!DOCTYPE a></a>", false},
    {"<![CDATA[x]]><a/>", false},
    {"<1a/>", false},
    {"< a/>", false},
    {"<a></a >x", false},
};

TEST(XmlScan, GivesExpatsEventsOrDeclines) {
  for (const Case& c : CASES) {
    for (const std::string& xml : {std::string(c.xml), DECL + c.xml}) {
      // A byte order mark only counts at the very start.
      if (xml != c.xml && xml.find("\xEF\xBB\xBF") != std::string::npos) continue;
      Outcome want = _expat(xml);
      EXPECT_EQ(want.accepted, c.fast) << "expat on: " << xml;
      for (size_t step : {size_t{1}, size_t{2}, size_t{7}, size_t{1} << 16}) {
        Outcome got = _scan(xml, step);
        EXPECT_EQ(got.accepted, c.fast) << "step " << step << ": " << xml;
        if (got.accepted) {
          EXPECT_EQ(got.events, want.events) << "step " << step << ": " << xml;
        }
      }
    }
  }
}

// Declarations of other forms and names outside ASCII are left to expat, however it takes them.
TEST(XmlScan, DeclinesUnusualForms) {
  for (const char* xml : {"<a\xC3\xA9/>", "<a b\xC3\xA9='1'/>", "<?p\xC3\xA9?><a/>"}) {
    EXPECT_TRUE(_expat(xml).accepted) << xml;
    EXPECT_FALSE(_scan(xml, 1u << 16).accepted) << xml;
  }
  for (const char* decl : {"<?xml version='1.0' encoding='ISO-8859-1'?>", "<?xml version='1.1'?>",
                           "<?xml  version = '1.0'?>", "<?xml version='1.0' standalone='maybe'?>",
                           " <?xml version='1.0'?>", "<?xml version='1.0' encoding='UTF-16'?>"}) {
    Outcome got = _scan(std::string(decl) + "<a/>", 1u << 16);
    EXPECT_FALSE(got.accepted) << decl;
  }
  for (const char* decl :
       {"<?xml version='1.0'?>", "<?xml version=\"1.0\" encoding='utf-8' ?>",
        "<?xml version='1.0' standalone='no'?>", "\xEF\xBB\xBF<?xml version='1.0'?>"}) {
    std::string xml = std::string(decl) + "<a>x</a>";
    EXPECT_TRUE(_scan(xml, 3).accepted) << decl;
    EXPECT_EQ(_scan(xml, 3).events, _expat(xml).events) << decl;
  }
}

// Nesting up to the depth limit is taken, one deeper is left to expat, which refuses it.
TEST(XmlScan, DepthLimit) {
  auto nested = [](int depth) {
    std::string open, close;
    for (int i = 0; i < depth; ++i) open += "<d>", close += "</d>";
    return open + close;
  };
  EXPECT_TRUE(_scan(nested(XML_MAX_DEPTH), 1u << 16).accepted);
  EXPECT_FALSE(_scan(nested(XML_MAX_DEPTH + 1), 1u << 16).accepted);
  EXPECT_FALSE(_expat(nested(XML_MAX_DEPTH + 1)).accepted);
}

// A token over the silent limit (here a megabytes-long attribute) is declined, not buffered.
TEST(XmlScan, DeclinesHugeTokens) {
  std::string xml = "<a b='" + std::string(2 * XML_MAX_SILENT_BYTES, 'x') + "'/>";
  EXPECT_FALSE(_scan(xml, 1u << 16).accepted);
  EXPECT_FALSE(_expat(xml).accepted);
}

// Rows of every cell form the reader handles, repeated until the part spans several of the
// parser's chunks, so that chunk boundaries fall inside every kind of token; the shared-string
// cells are the common form of a sheet written by a spreadsheet program.
std::string _many_rows(size_t rows) {
  std::string body;
  for (size_t r = 1; r <= rows; ++r) {
    std::string n = std::to_string(r);
    body += "<row r=\"" + n + "\" spans=\"1:9\"><c r=\"A" + n + "\" t=\"s\"><v>" +
            std::to_string(r % 2) + "</v></c><c r=\"B" + n + "\" s=\"3\"><v>4" + n +
            ".25</v></c><c r=\"C" + n + "\" s=\"1\"><v>45" + n + "</v></c><c r=\"D" + n +
            "\" t=\"b\"><v>" + std::to_string(r % 2) + "</v></c><c r=\"E" + n +
            "\" t=\"e\"><v>#DIV/0!</v></c><c r=\"F" + n + "\" t=\"str\"><f>A" + n +
            "&amp;\"x\"</f><v>caf\xC3\xA9&#10;\xE2\x82\xAC</v></c>" + "<c r=\"G" + n +
            "\" t=\"inlineStr\"><is><t xml:space=\"preserve\"> a&lt;b_x000D_\r\n" +
            "</t></is></c><c r=\"H" + n + "\"><f>1+1</f><v>2</v></c><!-- c" + n + " --><c r=\"I" +
            n + "\" t=\"inlineStr\"><is><t><![CDATA[<x>]]></t></is></c></row>\n";
  }
  return body;
}

std::string _repeated(const std::string& piece, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// Whole sheets through parse_sheet both ways: the same cells, or the same error message.
TEST(XmlScan, SheetReadTheSameBothWays) {
  const SharedStrings shared{
      {Value::text("abc"), Value::text("de"), Value::text(std::string(MAX_CELL_CHARS + 1, 'x'))},
      {2}};
  const std::string bodies[] = {
      _many_rows(3000),
      "<row r='1'><c r='A1' t='s'><v> 1 </v></c><c r='B1' t='s'><v>0</v></c></row>",
      "<row r='1'><c r='A1' t='s'><v>x</v></c></row>",
      "<row r='1'><c r='A1' t='s'><v>-1</v></c></row>",
      "<row r='1'><c r='A1' t='s'><v>2</v></c></row>",
      "<row r='1'><c r='A1' t='s'><v>3</v></c></row>",
      "<row r='1'><c r='A1' t='s'></c><c r='B1' t='s'><v></v></c></row>",
      _many_rows(3000) + "<row r='3001'><c r='A3001' t='s'><v>3</v></c></row>",
      "<row r='1'><c r='A1'><v>1</v></c><c r='B1' t='s'><v>1</v></c><c t='b'><v>1</v></c>"
      "<c t='inlineStr'><is><r><t>x&amp;</t></r><r><t>y</t></r><rPh><t>no</t></rPh></is></c>"
      "<c t='e'><v>#N/A</v></c><c t='str'><f>A1</f><v>s</v></c><c><v> 2.5 </v></c></row>"
      "<row><c r='C'><v>-0</v></c><c r='A2'/><c r='A1'><v>9</v></c></row>",
      "<row r='0'><c><v>1</v></c></row>",
      "<row r='1'><c r='ZZZZ1'><v>1</v></c></row>",
      "<row r='1'><c r='A1'><v>1</v></c><row>",
      "<row r='1'><c r='A1'><v>&bad;</v></c></row>",
      "<x:row r='1' xmlns:x='u'><x:c r='A1'><x:v>7</x:v></x:c></x:row>",
      "<row r='1'><c r='A1' t='inlineStr'><is><t>" + std::string(32768, 'x') +
          "</t></is></c></row>",
      // Escapes decoded alike, also in a text stored longer than a cell holds (and over more
      // than one chunk of the part) whose decoded form fits.
      "<row r='1'><c r='A1' t='inlineStr'><is><t>a_x000D_&#13;_x005F_x0041_</t></is></c>"
      "<c t='str'><v>_x0033_</v></c><c t='inlineStr'><is><r><t>_x00</t></r><r><t>41_</t></r>"
      "</is></c></row>",
      "<row r='1'><c r='A1' t='inlineStr'><is><t>" + _repeated("_x0041_", 10000) +
          "</t></is></c><c r='B1' t='inlineStr'><is><t>" + _repeated("_x0041_", 32768) +
          "</t></is></c></row>",
  };
  // The scanner itself takes the many-row part (expat does not read it behind its back), with
  // the same events however the part arrives.
  const std::string many = DECL + "<worksheet><sheetData>" + bodies[0] + "</sheetData></worksheet>";
  ASSERT_GT(many.size(), 3 * XML_CHUNK);
  for (size_t step : {size_t{1} << 16, size_t{4099}}) {
    Outcome got = _scan(many, step);
    EXPECT_TRUE(got.accepted) << step;
    EXPECT_EQ(got.events, _expat(many).events) << step;
  }
  for (const std::string& body : bodies) {
    std::string path = testing::temp_path("scan");
    testing::write_zip(path, {{"xl/worksheets/sheet1.xml", DECL + "<worksheet><sheetData>" + body +
                                                               "</sheetData></worksheet>"}});
    ZipArchive zip(path);
    std::string want, got;
    SheetData a, b;
    try {
      a = parse_sheet(zip, "xl/worksheets/sheet1.xml", "S", shared, MAX_SHEET_CELLS,
                      MAX_CELL_TEXT_BYTES, {}, SheetXmlReader::Expat);
    } catch (const WorkbookError& e) {
      want = e.what();
    }
    try {
      b = parse_sheet(zip, "xl/worksheets/sheet1.xml", "S", shared, MAX_SHEET_CELLS,
                      MAX_CELL_TEXT_BYTES, {}, SheetXmlReader::Scanner);
    } catch (const WorkbookError& e) {
      got = e.what();
    }
    EXPECT_EQ(got, want) << body;
    EXPECT_EQ(b.row_index, a.row_index) << body;
    EXPECT_EQ(b.cols, a.cols) << body;
    EXPECT_EQ(b.values, a.values) << body;
    if (&body == &bodies[0]) {  // read, not refused by both alike: 3,000 rows of 9 cells
      EXPECT_EQ(want, "");
      EXPECT_EQ(b.values.size(), 27000u);
    }
  }
}

// Progress reports through the scanner are those of expat alone, also for a part the scanner
// gives up on at its very end and expat reads again: the rows reported never go back.
TEST(XmlScan, ProgressAsWithExpat) {
  std::string rows;
  for (int r = 0; r < 25000; ++r) rows += "<row><c><v>1</v></c></row>";
  for (const char* tail : {"", "<?p\xC3\xA9?>"}) {
    SCOPED_TRACE(tail);
    std::string path = testing::temp_path("progress");
    testing::write_zip(path, {{"xl/worksheets/sheet1.xml", DECL + "<worksheet><sheetData>" + rows +
                                                               "</sheetData></worksheet>" + tail}});
    ZipArchive zip(path);
    std::vector<std::string> reports[2];
    for (SheetXmlReader via : {SheetXmlReader::Expat, SheetXmlReader::Scanner}) {
      auto& seen = reports[via == SheetXmlReader::Scanner];
      parse_sheet(
          zip, "xl/worksheets/sheet1.xml", "S", {}, MAX_SHEET_CELLS, MAX_CELL_TEXT_BYTES,
          [&](uint64_t n, uint64_t bytes, bool done) {
            seen.push_back(std::to_string(n) + "/" + std::to_string(bytes) + (done ? " done" : ""));
          },
          via);
    }
    ASSERT_EQ(reports[0].size(), 3u);  // rows 10,000 and 20,000, then the end
    EXPECT_EQ(reports[1], reports[0]);
  }
}

}  // namespace
}  // namespace vorn
