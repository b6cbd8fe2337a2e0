#include "post_processing/findings_workbook.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "io/xlsx/read/xlsx_sheet_parser.hpp"
#include "io/xlsx/write/xlsx_stream_writer.hpp"
#include "platform/files.hpp"

namespace vorn {
namespace {

namespace fs = std::filesystem;

const char* const CHECK_VALUES = "Value check";
const char* const CHECK_RULES = "Business rule";

// "'Template_UGAdm'!B7", the sheet name quoted with inner quotes doubled.
std::string _location(const std::string& sheet, const std::string& ref) {
  std::string out = "'";
  for (char c : sheet) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out + "'!" + ref;
}

// The column widths of each sheet, from column A; the Sheet column is widened to the longest
// sheet name.
const std::vector<double> SUMMARY_WIDTHS = {14, 18, 24, 32, 10, 100};
const std::vector<double> CELLS_WIDTHS = {18, 12, 9, 14, 22, 18, 34, 60};
const std::vector<double> RULES_WIDTHS = {18, 9, 14, 20, 12, 22, 15, 20, 100};

// Characters added to the longest sheet name for the width of the Sheet column.
const double SHEET_NAME_PADDING = 2;

// Characters of a UTF-8 text.
double _chars(const std::string& text) {
  return double(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// Printed, every sheet is landscape, one page wide, its header row on every page.
const XlsxPrintSetup PRINT_SETUP{
    .landscape = true, .fit_to_width = true, .title_rows = XlsxSpan{1, 1}, .columns_only = true};

// One worksheet being written row by row.
class SheetWriter {
 public:
  SheetWriter(XlsxStreamWriter& wb, const char* name, const std::vector<std::string>& header,
              std::vector<double> widths, double sheet_width, size_t max_rows)
      : wb_(wb), max_rows_(max_rows) {
    const size_t sheet_col =
        size_t(std::find(header.begin(), header.end(), "Sheet") - header.begin());
    widths.at(sheet_col) = std::max(widths.at(sheet_col), sheet_width);
    wb_.begin_sheet(XlsxSheetLayout{name, std::move(widths), 1, true}, PRINT_SETUP);
    wb_.row();
    for (size_t c = 0; c < header.size(); ++c) wb_.text(uint32_t(c), header[c], XlsxStyle::Bold);
  }

  // Whether another row of findings fits; counts the ones that do not. When more rows are
  // offered than fit, the last row is kept for the note of how many were left out.
  bool take() {
    if (!more_expected_ || written_ + 1 < max_rows_) return true;
    ++left_out_;
    return false;
  }
  // Tells the sheet how many rows will be offered in all, so the last row is kept for the note
  // only when needed.
  void expect(size_t total) { more_expected_ = total > max_rows_; }

  void next_row() {
    ++written_;
    wb_.row();
  }

  void text(size_t c, const std::string& s) { wb_.text(uint32_t(c), s); }
  void number(size_t c, double x) { wb_.number(uint32_t(c), x); }
  // A reference that opens `target` at `location` (the plain text once a sheet holds all the
  // links it may, or without a target).
  void link(size_t c, const std::string& target, const std::string& location,
            const std::string& shown) {
    wb_.link(uint32_t(c), shown, target, location);
  }

  void finish(const std::string& what) {
    if (left_out_ == 0) return;
    next_row();
    text(0, std::to_string(left_out_) + " more " + what + " left out: a sheet holds at most " +
                std::to_string(max_rows_) + " rows. The Summary counts them all.");
  }

 private:
  XlsxStreamWriter& wb_;
  size_t max_rows_;
  size_t written_ = 0;
  size_t left_out_ = 0;
  bool more_expected_ = false;
};

// The located cells of one sheet in row, then column order: a counting sort over the rows (the
// header row first), findings taken in column order so that columns ascend within a row.
struct CellOrder {
  std::vector<uint32_t> finding;  // per entry: index of the finding in the sheet's list
  std::vector<uint32_t> row;      // per entry: table row, or UINT32_MAX for the header row
  std::vector<uint32_t> last;     // per entry: the last table row of a block of empty rows
};

CellOrder _order_cells(const SheetFindings& sheet) {
  const auto& values = sheet.values;
  // (sheet column, finding index); empty rows span every column and come first in their rows.
  std::vector<std::pair<int64_t, uint32_t>> by_col;
  uint32_t nrows = 0;
  for (uint32_t i = 0; i < values.size(); ++i) {
    const ValueFinding& f = values[i];
    const bool rows = f.kind == FindingKind::EmptyRows;
    int64_t col = rows ? -1 : sheet.geometry.sheet_col(f.column);
    bool located = f.kind == FindingKind::UnexpectedColumn || !f.rows.empty();
    if ((col < 0 && !rows) || !located || f.kind == FindingKind::MissingColumn) continue;
    by_col.emplace_back(col, i);
    if (!f.rows.empty()) nrows = std::max(nrows, f.rows.back() + 1);
  }
  std::sort(by_col.begin(), by_col.end());
  // The (first, last) table rows each finding lists: a header cell, blocks of empty rows, or
  // single cells.
  auto spans_of = [&](const ValueFinding& f, auto&& visit) {
    if (f.kind == FindingKind::UnexpectedColumn) return visit(UINT32_MAX, UINT32_MAX);
    if (f.kind == FindingKind::EmptyRows) {
      for (const auto& [first, last] : row_blocks(f.rows)) visit(first, last);
      return;
    }
    for (uint32_t r : f.rows) visit(r, r);
  };
  // Bucket 0 is the header row, bucket 1 + i table row i.
  std::vector<uint32_t> start(size_t(nrows) + 2, 0);
  auto bucket = [](uint32_t row) { return row == UINT32_MAX ? size_t(0) : size_t(row) + 1; };
  for (const auto& [col, i] : by_col)
    spans_of(values[i], [&](uint32_t first, uint32_t) { ++start[bucket(first) + 1]; });
  for (size_t b = 1; b < start.size(); ++b) start[b] += start[b - 1];
  CellOrder out;
  out.finding.resize(start.back());
  out.row.resize(start.back());
  out.last.resize(start.back());
  for (const auto& [col, i] : by_col)
    spans_of(values[i], [&, i = i](uint32_t first, uint32_t last) {
      uint32_t k = start[bucket(first)]++;
      out.finding[k] = i;
      out.row[k] = first;
      out.last[k] = last;
    });
  return out;
}

// One entry of the Cells sheet as a person reads it.
struct CellEntry {
  std::string ref;    // "B7", or "A418:BL422" for a block of empty rows
  uint32_t row = 0;   // the sheet row (the first of a block)
  Value value;        // the cell as stored
  std::string words;  // what is wrong, in plain words
};

CellEntry _cell_entry(const SheetFindings& s, const CellOrder& order, size_t e, Workbook& input) {
  const SheetGeometry& g = s.geometry;
  const ValueFinding& f = s.values[order.finding[e]];
  CellEntry out;
  if (f.kind == FindingKind::EmptyRows) {
    const uint32_t first = g.sheet_row(order.row[e]), last = g.sheet_row(order.last[e]);
    const uint32_t last_col = g.first_col + uint32_t(std::max<size_t>(g.columns.size(), 1)) - 1;
    out.ref = cell_ref(g.first_col, first);
    if (first != last || last_col != g.first_col) out.ref += ":" + cell_ref(last_col, last);
    out.row = first;
    out.words = empty_rows_text(first, last);
    return out;
  }
  out.row = order.row[e] == UINT32_MAX ? g.header_row : g.sheet_row(order.row[e]);
  out.ref = cell_ref(uint32_t(g.sheet_col(f.column)), out.row);
  out.value = input.read_stored_cell(g.sheet, out.ref);
  out.words = plain_finding(f.kind, out.value.is_missing());
  return out;
}

// The student ID of a table row as read, fetched once per row.
class StudentIds {
 public:
  StudentIds(Workbook& input, const SheetGeometry& geometry)
      : input_(input), geometry_(geometry), col_(geometry.sheet_col("stu_id")) {}

  const std::string& of(uint32_t table_row) {
    if (table_row == last_row_) return last_;
    last_row_ = table_row;
    last_.clear();
    if (col_ >= 0)
      last_ = cell_text(input_.read_stored_cell(
          geometry_.sheet, cell_ref(uint32_t(col_), geometry_.sheet_row(table_row))));
    return last_;
  }

 private:
  Workbook& input_;
  const SheetGeometry& geometry_;
  int64_t col_;
  uint32_t last_row_ = UINT32_MAX;
  std::string last_;
};

}  // namespace

size_t listed_cells(const ValueFinding& f) {
  switch (f.kind) {
    case FindingKind::UnexpectedColumn:
      return 1;
    case FindingKind::EmptyRows:
      return row_blocks(f.rows).size();
    default:
      return f.rows.size();
  }
}

namespace {

class Writer {
 public:
  Writer(const Findings& findings, Workbook& input, const std::string& link, size_t max_rows)
      : findings_(findings), input_(input), link_(link), max_rows_(max_rows) {
    for (const SheetFindings& s : findings_.sheets)
      sheet_width_ = std::max(sheet_width_, _chars(s.geometry.sheet) + SHEET_NAME_PADDING);
  }

  void write(XlsxStreamWriter& wb) {
    _summary(wb);
    _cells(wb);
    _rules(wb);
  }

 private:
  const SheetGeometry* _geometry(const std::string& dataset) const {
    const SheetFindings* s = findings_.sheet_of(dataset);
    return s ? &s->geometry : nullptr;
  }

  void _summary(XlsxStreamWriter& wb) {
    SheetWriter ws(wb, "Summary", FINDINGS_SUMMARY_HEADER, SUMMARY_WIDTHS, sheet_width_, max_rows_);
    size_t total = findings_.rules.size();
    for (const SheetFindings& s : findings_.sheets) total += s.values.size();
    ws.expect(total);
    for (const SheetFindings& s : findings_.sheets) {
      for (const ValueFinding& f : s.values) {
        if (!ws.take()) continue;
        ws.next_row();
        ws.text(0, CHECK_VALUES);
        ws.text(1, s.geometry.sheet);
        ws.text(2, f.column);
        ws.text(3, std::string(plain_finding(f.kind)));
        ws.number(4, double(listed_cells(f)));
        ws.text(5, f.what_to_do);
      }
    }
    for (const RuleFinding& f : findings_.rules) {
      if (!ws.take()) continue;
      const SheetGeometry* g = _geometry(f.dataset);
      ws.next_row();
      ws.text(0, CHECK_RULES);
      ws.text(1, g ? g->sheet : f.dataset);
      ws.text(2, f.dependent_column);
      ws.text(3, f.finding);
      ws.number(4, double(f.rows.size()));
      ws.text(5, f.rule);
    }
    if (total == 0 && ws.take()) {
      ws.next_row();
      ws.text(0, "No findings");
    }
    ws.finish("findings");
  }

  void _cells(XlsxStreamWriter& wb) {
    SheetWriter ws(wb, "Cells", FINDINGS_CELLS_HEADER, CELLS_WIDTHS, sheet_width_, max_rows_);
    std::vector<CellOrder> orders;
    size_t total = 0;
    for (const SheetFindings& s : findings_.sheets) {
      orders.push_back(_order_cells(s));
      total += orders.back().row.size();
    }
    ws.expect(total);
    for (size_t k = 0; k < findings_.sheets.size(); ++k) {
      const SheetFindings& s = findings_.sheets[k];
      const SheetGeometry& g = s.geometry;
      StudentIds ids(input_, g);
      const CellOrder& order = orders[k];
      for (size_t e = 0; e < order.row.size(); ++e) {
        if (!ws.take()) continue;
        const ValueFinding& f = s.values[order.finding[e]];
        const bool header = order.row[e] == UINT32_MAX;
        const bool empty_rows = f.kind == FindingKind::EmptyRows;
        const CellEntry cell = _cell_entry(s, order, e, input_);
        ws.next_row();
        ws.text(0, g.sheet);
        ws.link(1, link_, _location(g.sheet, cell.ref), cell.ref);
        ws.number(2, double(cell.row));
        if (!header && !empty_rows) ws.text(3, ids.of(order.row[e]));
        ws.text(4, f.column);
        ws.text(5, cell_text(cell.value));
        ws.text(6, cell.words);
        ws.text(7, f.allowed);
      }
    }
    ws.finish("cells");
  }

  void _rules(XlsxStreamWriter& wb) {
    SheetWriter ws(wb, "Rules", FINDINGS_RULES_HEADER, RULES_WIDTHS, sheet_width_, max_rows_);
    size_t total = 0;
    for (const RuleFinding& f : findings_.rules) total += f.rows.size();
    ws.expect(total);
    // Sheet by sheet in load order, then by row; the violations of one row in rule order.
    for (const SheetFindings& s : findings_.sheets) _rules_of(ws, s.dataset, s.geometry);
    ws.finish("rule violations");
  }

  void _rules_of(SheetWriter& ws, const std::string& dataset, const SheetGeometry& g) {
    std::vector<uint32_t> of_sheet;
    uint32_t nrows = 0;
    for (uint32_t i = 0; i < findings_.rules.size(); ++i) {
      const RuleFinding& f = findings_.rules[i];
      if (f.dataset != dataset || f.rows.empty()) continue;
      of_sheet.push_back(i);
      nrows = std::max(nrows, f.rows.back() + 1);
    }
    if (of_sheet.empty()) return;
    std::vector<uint32_t> start(size_t(nrows) + 1, 0);
    for (uint32_t i : of_sheet)
      for (uint32_t r : findings_.rules[i].rows) ++start[size_t(r) + 1];
    for (size_t b = 1; b < start.size(); ++b) start[b] += start[b - 1];
    const size_t total = start.back();
    std::vector<uint32_t> entry(total), entry_row(total);
    for (uint32_t i : of_sheet)
      for (uint32_t r : findings_.rules[i].rows) {
        uint32_t k = start[r]++;
        entry[k] = i;
        entry_row[k] = r;
      }
    StudentIds ids(input_, g);
    for (size_t e = 0; e < total; ++e) {
      if (!ws.take()) continue;
      const RuleFinding& f = findings_.rules[entry[e]];
      const uint32_t row = g.sheet_row(entry_row[e]);
      auto ref_of = [&](const std::string& column) -> std::string {
        int64_t c = g.sheet_col(column);
        return c < 0 ? std::string() : cell_ref(uint32_t(c), row);
      };
      const std::string driver = ref_of(f.driver_column);
      const std::string dependent = ref_of(f.dependent_column);
      std::string cells = driver;
      if (!dependent.empty()) cells += (cells.empty() ? "" : ", ") + dependent;
      if (!f.awarded_column.empty() && f.awarded_column != f.driver_column) {
        std::string awarded = ref_of(f.awarded_column);
        if (!awarded.empty()) cells += ", " + awarded;
      }
      ws.next_row();
      ws.text(0, g.sheet);
      ws.number(1, double(row));
      ws.text(2, ids.of(entry_row[e]));
      ws.text(3, f.driver_column);
      if (!driver.empty()) ws.text(4, cell_text(input_.read_stored_cell(g.sheet, driver)));
      ws.text(5, f.dependent_column);
      if (!dependent.empty()) ws.text(6, cell_text(input_.read_stored_cell(g.sheet, dependent)));
      ws.link(7, link_, _location(g.sheet, dependent.empty() ? driver : dependent), cells);
      ws.text(8, f.rule);
    }
  }

  const Findings& findings_;
  Workbook& input_;
  const std::string& link_;
  size_t max_rows_;
  double sheet_width_ = 0;  // of the Sheet column, for the longest sheet name
};

// A path as UTF-8 text with '/' separators (std::filesystem's own narrow text follows the
// system's code page on Windows).
std::string _generic_utf8(const fs::path& path) {
  std::u8string text = path.generic_u8string();
  return std::string(text.begin(), text.end());
}

// Percent-encodes what a URL path cannot hold as is; the workbook writer encodes spaces itself.
std::string _url_path(const std::string& path) {
  std::string out;
  for (unsigned char c : path) {
    if (c == '%' || c == '#' || c == '?' || c < 0x20) {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    } else {
      out += char(c);
    }
  }
  return out;
}

}  // namespace

std::string findings_brief(const Findings& findings, Workbook& input) {
  auto lower_first = [](std::string_view words) {
    std::string out(words);
    if (!out.empty()) out[0] = char(std::tolower(static_cast<unsigned char>(out[0])));
    return out;
  };
  // "race_eth = 9, not a code of this year"; a blank or header cell by its column alone.
  auto what = [&](const std::string& column, const std::string& value, std::string_view words) {
    if (value.empty()) return column + ": " + lower_first(words);
    return column + " = " + value + ", " + lower_first(words);
  };
  // The first finding shown is the first that stops the run, in this order of kinds: a cell, a
  // broken rule, a sheet-wide finding (a column missing, an empty sheet); a note (a blank sex
  // cell filled in) only when nothing stops the run.
  std::string first_cell, first_note, first_rule_text, first_sheet_wide;
  size_t cells = 0, rule_rows = 0;
  try {
    for (const SheetFindings& s : findings.sheets) {
      const CellOrder order = _order_cells(s);
      cells += order.row.size();
      for (size_t e = 0; e < order.row.size(); ++e) {
        const ValueFinding& f = s.values[order.finding[e]];
        std::string& slot = is_note(f.kind) ? first_note : first_cell;
        if (!slot.empty()) continue;
        const CellEntry cell = _cell_entry(s, order, e, input);
        const bool by_column = f.kind == FindingKind::UnexpectedColumn || cell.value.is_missing();
        slot = s.geometry.sheet + "!" + cell.ref + " " +
               (f.kind == FindingKind::EmptyRows
                    ? lower_first(cell.words)
                    : what(f.column, by_column ? "" : cell_text(cell.value), cell.words));
        if (!first_cell.empty() && !first_note.empty()) break;
      }
    }
    // Rules by sheet, then by their first violating row.
    const RuleFinding* first_rule = nullptr;
    const SheetGeometry* rule_sheet = nullptr;
    for (const SheetFindings& s : findings.sheets)
      for (const RuleFinding& f : findings.rules) {
        if (f.dataset != s.dataset || f.rows.empty()) continue;
        rule_rows += f.rows.size();
        if (rule_sheet && rule_sheet != &s.geometry) continue;
        if (!first_rule || f.rows.front() < first_rule->rows.front()) first_rule = &f;
        rule_sheet = &s.geometry;
      }
    if (first_rule) {
      const SheetGeometry& g = *rule_sheet;
      const int64_t col = g.sheet_col(first_rule->dependent_column);
      const std::string ref =
          col < 0 ? "" : cell_ref(uint32_t(col), g.sheet_row(first_rule->rows.front()));
      const std::string value = ref.empty() ? "" : cell_text(input.read_stored_cell(g.sheet, ref));
      first_rule_text = g.sheet + "!" + ref + " " +
                        what(first_rule->dependent_column, value, first_rule->finding);
    }
  } catch (const std::exception&) {
    // The counts are enough when a cell cannot be read back.
  }
  for (const SheetFindings& s : findings.sheets)
    for (const ValueFinding& f : s.values)
      if (first_sheet_wide.empty() &&
          (f.kind == FindingKind::MissingColumn || f.kind == FindingKind::EmptyWorksheet))
        first_sheet_wide =
            s.geometry.sheet + " " + f.column + ": " + lower_first(plain_finding(f.kind));
  std::string first;
  for (const std::string* candidate :
       {&first_cell, &first_rule_text, &first_sheet_wide, &first_note})
    if (first.empty()) first = *candidate;
  if (cells == 0 && rule_rows == 0 && first.empty()) return "(no findings)";
  auto count = [](size_t n, const char* one) {
    return std::to_string(n) + " " + one + (n == 1 ? "" : "s");
  };
  std::string out = "(" + count(cells, "cell") + ", " + count(rule_rows, "rule row");
  if (!first.empty()) out += "; first: " + first;
  return out + ")";
}

std::string input_link_target(const std::string& input_path, const std::string& output_folder) {
  std::error_code ec;
  fs::path input = fs::weakly_canonical(fs::absolute(native_path(input_path), ec), ec);
  if (ec) return "";
  fs::path folder = fs::weakly_canonical(fs::absolute(native_path(output_folder), ec), ec);
  if (ec) return "";
  fs::path parent = folder.parent_path();
  fs::path from_parent = input.lexically_relative(parent);
  bool under_parent = !from_parent.empty() && *from_parent.begin() != "..";
  if (under_parent) return _url_path(_generic_utf8(input.lexically_relative(folder)));
  // "file:///C:/..." for a drive path; "file:///home/..." and "file:////server/share/..." else.
  const std::string absolute = _generic_utf8(input);
  return (absolute.starts_with('/') ? "file://" : "file:///") + _url_path(absolute);
}

std::unique_ptr<XlsxStreamWriter> finished_findings_workbook(const Findings& findings,
                                                             Workbook& input,
                                                             const std::string& input_link,
                                                             const std::string& output_path,
                                                             size_t max_rows) {
  if (max_rows < 2) max_rows = 2;
  auto wb = std::make_unique<XlsxStreamWriter>(output_path);
  Writer(findings, input, input_link, max_rows).write(*wb);
  wb->finish();
  return wb;
}

void write_findings_workbook(const Findings& findings, Workbook& input,
                             const std::string& input_link, const std::string& output_path,
                             size_t max_rows) {
  finished_findings_workbook(findings, input, input_link, output_path, max_rows)->commit();
}

}  // namespace vorn
