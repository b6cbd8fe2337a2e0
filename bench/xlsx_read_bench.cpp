// Reading a 100,000-row sheet, against the floor of decompressing its zip entry alone.
#include <benchmark/benchmark.h>
#include <expat.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "io/xlsx/read/xlsx_block.hpp"
#include "io/xlsx/read/xlsx_parts.hpp"
#include "io/xlsx/read/xlsx_reader.hpp"
#include "io/xlsx/read/xlsx_sheet_parser.hpp"
#include "io/xml/xml_scan.hpp"
#include "io/zip/xlsx_zip.hpp"

namespace {

constexpr int ROWS = 100000;
constexpr int COLS = 30;
constexpr int HEADER_ROW = 4;
const char* SHEET = "Template_UGAdm_1920";
const char* PART = "xl/worksheets/sheet1.xml";

// A cohort-like sheet: three title rows, a header, then integer codes, scores, a fractional
// grade, a text column and a few blanks.
const std::string& workbook_path() {
  static const std::string path = [] {
    auto p = std::filesystem::temp_directory_path() /
             ("vorn_xlsx_bench_" + std::to_string(::getpid()) + ".xlsx");
    lxw_workbook* wb = workbook_new(p.c_str());
    lxw_worksheet* ws = workbook_add_worksheet(wb, SHEET);
    worksheet_write_string(ws, 0, 0, "Template", nullptr);
    for (int c = 0; c < COLS; ++c)
      worksheet_write_string(ws, HEADER_ROW - 1, static_cast<lxw_col_t>(c),
                             ("col_" + std::to_string(c)).c_str(), nullptr);
    unsigned seed = 12345;
    auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7fff; };
    for (int r = 0; r < ROWS; ++r) {
      lxw_row_t row = static_cast<lxw_row_t>(HEADER_ROW + r);
      worksheet_write_number(ws, row, 0, 100000 + r, nullptr);
      for (int c = 1; c < COLS; ++c) {
        lxw_col_t col = static_cast<lxw_col_t>(c);
        unsigned v = next();
        if (c == 7)
          worksheet_write_number(ws, row, col, (v % 400) / 100.0, nullptr);
        else if (c == 8)
          worksheet_write_string(ws, row, col, v % 3 ? "52.0201" : "13.01", nullptr);
        else if (c == 9 && v % 50 == 0)
          continue;  // a blank cell
        else
          worksheet_write_number(ws, row, col, static_cast<int>(v % 12) - 3, nullptr);
      }
    }
    if (workbook_close(wb) != LXW_NO_ERROR) std::abort();
    return p.string();
  }();
  return path;
}

void BM_UnzipSheetEntry(benchmark::State& state) {
  const std::string& path = workbook_path();
  for (auto _ : state) {
    vorn::ZipArchive zip(path);
    size_t bytes = 0;
    zip.stream(PART, {vorn::SHEET_LIMIT}, [&](const char*, size_t n) { bytes += n; });
    benchmark::DoNotOptimize(bytes);
    state.counters["MiB"] = static_cast<double>(bytes) / (1 << 20);
  }
}
BENCHMARK(BM_UnzipSheetEntry)->Unit(benchmark::kMillisecond);

// How the expat passes below are fed the decompressed entry.
enum class Feed {
  Parse,        // XML_Parse over each piece the zip stream hands out (64 KiB)
  ParseBuffer,  // decompressed straight into expat's own buffer, XML_GetBuffer/XML_ParseBuffer
};

// Decompressing and tokenising the sheet part with expat and empty callbacks, fed the given way
// in pieces of `chunk` bytes (ParseBuffer only); `text` sets an empty character-data handler.
void _expat_pass(benchmark::State& state, Feed feed, size_t chunk, bool text) {
  const std::string& path = workbook_path();
  for (auto _ : state) {
    vorn::ZipArchive zip(path);
    XML_Parser p = XML_ParserCreate(nullptr);
    XML_SetElementHandler(
        p, [](void*, const XML_Char*, const XML_Char**) {}, [](void*, const XML_Char*) {});
    if (text) XML_SetCharacterDataHandler(p, [](void*, const XML_Char*, int) {});
    if (feed == Feed::Parse) {
      zip.stream(PART, {vorn::SHEET_LIMIT},
                 [&](const char* d, size_t n) { XML_Parse(p, d, static_cast<int>(n), XML_FALSE); });
      XML_Parse(p, nullptr, 0, XML_TRUE);
    } else {
      vorn::ZipEntryReader reader(zip, PART, {vorn::SHEET_LIMIT});
      for (;;) {
        void* buf = XML_GetBuffer(p, static_cast<int>(chunk));
        size_t n = reader.read(static_cast<char*>(buf), chunk);
        XML_ParseBuffer(p, static_cast<int>(n), n == 0 ? XML_TRUE : XML_FALSE);
        if (n == 0) break;
      }
    }
    XML_ParserFree(p);
  }
}

// What any streaming reader through expat pays.
void BM_UnzipAndTokenise(benchmark::State& state) {
  _expat_pass(state, Feed::Parse, 0, true);
}
BENCHMARK(BM_UnzipAndTokenise)->Unit(benchmark::kMillisecond);

// Candidates for a faster tokenizer pass with expat, all with empty callbacks.

// No character-data handler: expat does not report text at all.
void BM_TokeniseElementsOnly(benchmark::State& state) {
  _expat_pass(state, Feed::Parse, 0, false);
}
BENCHMARK(BM_TokeniseElementsOnly)->Unit(benchmark::kMillisecond);

// Decompressing straight into the parser's own buffer in chunks of the given KiB.
void BM_TokeniseParseBuffer(benchmark::State& state) {
  _expat_pass(state, Feed::ParseBuffer, static_cast<size_t>(state.range(0)) << 10, true);
}
BENCHMARK(BM_TokeniseParseBuffer)->Arg(64)->Arg(1024)->Unit(benchmark::kMillisecond);

// The whole entry decompressed first, then one XML_Parse call: the most a larger buffer can give.
void BM_TokeniseWholeEntry(benchmark::State& state) {
  const std::string& path = workbook_path();
  std::string xml;
  {
    vorn::ZipArchive zip(path);
    zip.stream(PART, {vorn::SHEET_LIMIT}, [&](const char* d, size_t n) { xml.append(d, n); });
  }
  for (auto _ : state) {
    XML_Parser p = XML_ParserCreate(nullptr);
    XML_SetElementHandler(
        p, [](void*, const XML_Char*, const XML_Char**) {}, [](void*, const XML_Char*) {});
    XML_SetCharacterDataHandler(p, [](void*, const XML_Char*, int) {});
    XML_Parse(p, xml.data(), static_cast<int>(xml.size()), XML_TRUE);
    XML_ParserFree(p);
  }
}
BENCHMARK(BM_TokeniseWholeEntry)->Unit(benchmark::kMillisecond);

// The sheet part's own scanner with an empty handler: its tokenizer pass, as BM_UnzipAndTokenise.
void BM_UnzipAndScan(benchmark::State& state) {
  struct Empty : vorn::XmlHandler {
    void on_start(std::string_view, const char**) override {}
    void on_end(std::string_view) override {}
  };
  const std::string& path = workbook_path();
  for (auto _ : state) {
    vorn::ZipArchive zip(path);
    Empty h;
    if (!vorn::scan_entry(zip, PART, {vorn::SHEET_LIMIT}, h)) state.SkipWithError("declined");
  }
}
BENCHMARK(BM_UnzipAndScan)->Unit(benchmark::kMillisecond);

void BM_ReadSheetTable(benchmark::State& state) {
  const std::string& path = workbook_path();
  for (auto _ : state) {
    auto wb = vorn::Workbook::open(path);
    vorn::BlockSpec spec;
    spec.header_row = HEADER_ROW;
    vorn::Table t = wb->read_table(SHEET, spec);
    if (t.num_rows() != ROWS || t.num_cols() != COLS) state.SkipWithError("wrong shape");
    benchmark::DoNotOptimize(t);
  }
}
BENCHMARK(BM_ReadSheetTable)->Unit(benchmark::kMillisecond);

// The read of BM_ReadSheetTable step by step, with the sheet part tokenised by expat (0) or by
// the scanner (1): before and after the reader moved to the scanner, in one run.
void BM_ReadSheetTableVia(benchmark::State& state) {
  const auto reader = state.range(0) ? vorn::SheetXmlReader::Scanner : vorn::SheetXmlReader::Expat;
  const std::string& path = workbook_path();
  for (auto _ : state) {
    vorn::ZipArchive zip(path);
    vorn::WorkbookParts parts = vorn::read_workbook_parts(zip);
    vorn::SheetData data =
        vorn::parse_sheet(zip, PART, SHEET, parts.shared_strings, vorn::MAX_SHEET_CELLS,
                          vorn::MAX_CELL_TEXT_BYTES, {}, reader);
    vorn::BlockSpec spec;
    spec.header_row = HEADER_ROW;
    vorn::Table t = vorn::read_block(data, spec, SHEET);
    if (t.num_rows() != ROWS || t.num_cols() != COLS) state.SkipWithError("wrong shape");
    benchmark::DoNotOptimize(t);
  }
}
BENCHMARK(BM_ReadSheetTableVia)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (!std::getenv("KEEP"))
    std::filesystem::remove(workbook_path());
  else
    std::printf("%s\n", workbook_path().c_str());
  return 0;
}
