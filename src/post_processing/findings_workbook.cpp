#include "post_processing/findings_workbook.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "io/native_files.hpp"
#include "io/xlsx_sheet_parser.hpp"
#include "io/xlsx_stream_writer.hpp"

namespace vorn {
namespace {

namespace fs = std::filesystem;

const char* const CHECK_VALUES = "Value check";
const char* const CHECK_RULES = "Business rule";

// A cell as a person reads it: whole numbers without a decimal point, booleans as Excel shows
// them, missing as the empty text.
std::string _display(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Missing:
      return "";
    case Value::Kind::Bool:
      return v.as_int() ? "TRUE" : "FALSE";
    case Value::Kind::Real: {
      double x = v.as_real();
      if (x == std::trunc(x) && std::fabs(x) < 1e15) return std::to_string(static_cast<int64_t>(x));
      return v.to_text();
    }
    case Value::Kind::Text:
      return v.as_text();
    default:
      return v.to_text();
  }
}

// "'Template_UGAdm'!B7", the sheet name quoted with inner quotes doubled.
std::string _location(const std::string& sheet, const std::string& ref) {
  std::string out = "'";
  for (char c : sheet) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out + "'!" + ref;
}

// What one located cell shows in the "Finding" column.
const char* _cell_finding(FindingKind kind, bool blank) {
  switch (kind) {
    case FindingKind::InvalidValue:
      return blank ? "Blank cell, a value is required" : "Value not allowed";
    case FindingKind::BlankFilled:
      return "Blank cell, filled with -103 (note)";
    case FindingKind::NonNumericId:
      return "Student ID is not a number";
    case FindingKind::DuplicateId:
      return blank ? "Blank student ID, repeated" : "Student ID repeated";
    case FindingKind::UnexpectedColumn:
      return "Unexpected column";
    default:
      return "";
  }
}

// One worksheet being written row by row.
class _Sheet {
 public:
  _Sheet(XlsxStreamWriter& wb, const char* name, const std::vector<std::string>& header,
         const std::vector<double>& widths, size_t max_rows)
      : wb_(wb), max_rows_(max_rows) {
    wb_.begin_sheet(XlsxSheetLayout{name, widths, 1, true});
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
struct _CellOrder {
  std::vector<uint32_t> finding;  // per entry: index of the finding in the sheet's list
  std::vector<uint32_t> row;      // per entry: table row, or UINT32_MAX for the header row
};

_CellOrder _order_cells(const SheetFindings& sheet) {
  const auto& values = sheet.values;
  std::vector<std::pair<int64_t, uint32_t>> by_col;  // (sheet column, finding index)
  uint32_t nrows = 0;
  size_t total = 0;
  for (uint32_t i = 0; i < values.size(); ++i) {
    const ValueFinding& f = values[i];
    int64_t col = sheet.geometry.sheet_col(f.column);
    bool located = f.kind == FindingKind::UnexpectedColumn || !f.rows.empty();
    if (col < 0 || !located || f.kind == FindingKind::MissingColumn) continue;
    by_col.emplace_back(col, i);
    if (f.kind == FindingKind::UnexpectedColumn) {
      ++total;
    } else {
      total += f.rows.size();
      nrows = std::max(nrows, f.rows.back() + 1);
    }
  }
  std::sort(by_col.begin(), by_col.end());
  // Bucket 0 is the header row, bucket 1 + i table row i.
  std::vector<uint32_t> start(size_t(nrows) + 2, 0);
  for (const auto& [col, i] : by_col) {
    const ValueFinding& f = values[i];
    if (f.kind == FindingKind::UnexpectedColumn)
      ++start[1];
    else
      for (uint32_t r : f.rows) ++start[size_t(r) + 2];
  }
  for (size_t b = 1; b < start.size(); ++b) start[b] += start[b - 1];
  _CellOrder out;
  out.finding.resize(total);
  out.row.resize(total);
  for (const auto& [col, i] : by_col) {
    const ValueFinding& f = values[i];
    if (f.kind == FindingKind::UnexpectedColumn) {
      uint32_t k = start[0]++;
      out.finding[k] = i;
      out.row[k] = UINT32_MAX;
    } else {
      for (uint32_t r : f.rows) {
        uint32_t k = start[size_t(r) + 1]++;
        out.finding[k] = i;
        out.row[k] = r;
      }
    }
  }
  return out;
}

// The student ID of a table row as read, fetched once per row.
class _StudentIds {
 public:
  _StudentIds(Workbook& input, const SheetGeometry& geometry)
      : input_(input), geometry_(geometry), col_(geometry.sheet_col("stu_id")) {}

  const std::string& of(uint32_t table_row) {
    if (table_row == last_row_) return last_;
    last_row_ = table_row;
    last_.clear();
    if (col_ >= 0)
      last_ = _display(input_.read_cell(geometry_.sheet,
                                        cell_ref(uint32_t(col_), geometry_.sheet_row(table_row))));
    return last_;
  }

 private:
  Workbook& input_;
  const SheetGeometry& geometry_;
  int64_t col_;
  uint32_t last_row_ = UINT32_MAX;
  std::string last_;
};

class _Writer {
 public:
  _Writer(const Findings& findings, Workbook& input, const std::string& link, size_t max_rows)
      : findings_(findings), input_(input), link_(link), max_rows_(max_rows) {}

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
    _Sheet ws(wb, "Summary", FINDINGS_SUMMARY_HEADER, {14, 18, 24, 44, 10, 100}, max_rows_);
    size_t total = findings_.rules.size();
    for (const SheetFindings& s : findings_.sheets) total += s.values.size();
    ws.expect(total);
    for (const SheetFindings& s : findings_.sheets) {
      for (const ValueFinding& f : s.values) {
        if (!ws.take()) continue;
        size_t cells = f.kind == FindingKind::UnexpectedColumn ? 1 : f.rows.size();
        ws.next_row();
        ws.text(0, CHECK_VALUES);
        ws.text(1, s.geometry.sheet);
        ws.text(2, f.column);
        ws.text(3, f.finding);
        ws.number(4, double(cells));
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
      ws.text(3, "Not allowed where " + f.driver_column + " = " + _display(f.driver_value));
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
    _Sheet ws(wb, "Cells", FINDINGS_CELLS_HEADER, {18, 9, 9, 14, 22, 18, 34, 60}, max_rows_);
    std::vector<_CellOrder> orders;
    size_t total = 0;
    for (const SheetFindings& s : findings_.sheets) {
      orders.push_back(_order_cells(s));
      total += orders.back().row.size();
    }
    ws.expect(total);
    for (size_t k = 0; k < findings_.sheets.size(); ++k) {
      const SheetFindings& s = findings_.sheets[k];
      const SheetGeometry& g = s.geometry;
      _StudentIds ids(input_, g);
      const _CellOrder& order = orders[k];
      for (size_t e = 0; e < order.row.size(); ++e) {
        if (!ws.take()) continue;
        const ValueFinding& f = s.values[order.finding[e]];
        const bool header = order.row[e] == UINT32_MAX;
        const uint32_t row = header ? g.header_row : g.sheet_row(order.row[e]);
        const std::string ref = cell_ref(uint32_t(g.sheet_col(f.column)), row);
        const Value value = input_.read_cell(g.sheet, ref);
        ws.next_row();
        ws.text(0, g.sheet);
        ws.link(1, link_, _location(g.sheet, ref), ref);
        ws.number(2, double(row));
        if (!header) ws.text(3, ids.of(order.row[e]));
        ws.text(4, f.column);
        ws.text(5, _display(value));
        ws.text(6, _cell_finding(f.kind, value.is_missing()));
        ws.text(7, f.allowed);
      }
    }
    ws.finish("cells");
  }

  void _rules(XlsxStreamWriter& wb) {
    _Sheet ws(wb, "Rules", FINDINGS_RULES_HEADER, {18, 9, 14, 20, 12, 22, 15, 20, 100}, max_rows_);
    size_t total = 0;
    for (const RuleFinding& f : findings_.rules) total += f.rows.size();
    ws.expect(total);
    // Sheet by sheet in load order, then by row; the violations of one row in rule order.
    for (const SheetFindings& s : findings_.sheets) _rules_of(ws, s.dataset, s.geometry);
    ws.finish("rule violations");
  }

  void _rules_of(_Sheet& ws, const std::string& dataset, const SheetGeometry& g) {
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
    _StudentIds ids(input_, g);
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
      if (!driver.empty()) ws.text(4, _display(input_.read_cell(g.sheet, driver)));
      ws.text(5, f.dependent_column);
      if (!dependent.empty()) ws.text(6, _display(input_.read_cell(g.sheet, dependent)));
      ws.link(7, link_, _location(g.sheet, dependent.empty() ? driver : dependent), cells);
      ws.text(8, f.rule);
    }
  }

  const Findings& findings_;
  Workbook& input_;
  const std::string& link_;
  size_t max_rows_;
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
  _Writer(findings, input, input_link, max_rows).write(*wb);
  wb->finish();
  return wb;
}

void write_findings_workbook(const Findings& findings, Workbook& input,
                             const std::string& input_link, const std::string& output_path,
                             size_t max_rows) {
  finished_findings_workbook(findings, input, input_link, output_path, max_rows)->commit();
}

}  // namespace vorn
