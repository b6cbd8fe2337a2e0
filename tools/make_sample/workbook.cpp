/*
 * Builds a sample template workbook for one academic year. write_sample first works out the year's
 * cohorts, which of them hold data, which cohort each fault applies to, and how many students each
 * cohort gets. It then writes an Instructions sheet and one Template sheet per cohort into a
 * temporary file, closes it, and moves it over the output path. Cohort rows come from
 * generate_cohort through a LayoutSink into a SheetSink, which writes them to the sheet. Fault
 * kinds switch on single deviations: a padded header, all "No", lowercase "yes", a missing sheet,
 * a notes line break, or no Instructions sheet.
 */
#include "make_sample/workbook.hpp"

#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "make_sample/cohort.hpp"
#include "make_sample/layout.hpp"
#include "make_sample/model.hpp"
#include "platform/files.hpp"

namespace vorn::sample {
namespace {

// The rows of the availability table: cohort datasets and a cohort outside this collection.
struct TableRow {
  const char* dataset;
  const char* label;
};

// Which table is used depends on yi.compact_layout. GREnr is always explained as outside this
// collection, whatever the year.
const std::vector<TableRow> FULL_TABLE = {{"UGAdm", "Undergraduate Admissions"},
                                          {"UGComp", "Undergraduate Completers"},
                                          {"GRAdm", "Graduate Admissions"},
                                          {"GRComp", "Graduate Completers"},
                                          {"GREnr", "Graduate Enrollment"}};
const std::vector<TableRow> COMPACT_TABLE = {{"UGAdm", "Undergraduate Admissions"},
                                             {"GRAdm", "Graduate Admissions"},
                                             {"GREnr", "Graduate Enrollment"}};

// The second line of the notes of the notes-line-break fault, after the stored line break.
const std::string NOTES_SECOND_LINE = "_x000D_\nCounts as of the census date.";

const std::vector<const char*> GUIDANCE = {
    "1. Enter one row per student on each cohort sheet, starting in row 5.",
    "2. Use the codes listed in the codebook; use -1 for unknown and -3 for not applicable.",
    "3. State below which cohorts you are able to provide."};

// Turns any libxlsxwriter error code into a std::runtime_error that names the failed step, so
// callers only deal with exceptions.
void _check(lxw_error err, const char* what) {
  if (err != LXW_NO_ERROR)
    throw std::runtime_error(std::string("cannot write the workbook (") + what +
                             "): " + lxw_strerror(err));
}

void _text(lxw_worksheet* ws, int row, int col, const std::string& s) {
  _check(worksheet_write_string(ws, lxw_row_t(row), lxw_col_t(col), s.c_str(), nullptr), "text");
}

// Takes the header and rows from the layout stage and puts them in the sheet under the three title
// rows.
class SheetSink : public RowSink {
 public:
  SheetSink(lxw_worksheet* ws, const std::vector<std::pair<std::string, std::string>>& amounts)
      : ws_(ws), amounts_(amounts) {}
  // The header goes in 0-based row 3. replace_ maps each header position to its amount text. If a
  // column is listed twice in amounts, the later entry wins.
  void header(const std::vector<std::string>& names) override {
    for (size_t c = 0; c < names.size(); ++c) _text(ws_, 3, int(c), names[c]);
    replace_.assign(names.size(), nullptr);
    for (size_t c = 0; c < names.size(); ++c)
      for (const auto& [column, text] : amounts_)
        if (names[c] == column) replace_[c] = &text;
  }
  void row(const std::vector<Cell>& cells) override {
    for (size_t c = 0; c < cells.size(); ++c) {
      const Cell& cell = cells[c];
      // A row wider than the header gets no replacement in its extra columns.
      const std::string* amount = c < replace_.size() ? replace_[c] : nullptr;
      // Only positive numbers are replaced, so 0 and the codes -1 and -3 stay numeric. Cells of
      // any other kind are skipped and stay empty.
      if (amount && cell.kind == Cell::Kind::Number && cell.number > 0)
        _text(ws_, int(row_), int(c), *amount);
      else if (cell.kind == Cell::Kind::Number)
        _check(worksheet_write_number(ws_, lxw_row_t(row_), lxw_col_t(c), cell.number, nullptr),
               "number");
      else if (cell.kind == Cell::Kind::Text)
        _text(ws_, int(row_), int(c), cell.text);
      else if (cell.kind == Cell::Kind::Boolean)
        _check(
            worksheet_write_boolean(ws_, lxw_row_t(row_), lxw_col_t(c), cell.number != 0, nullptr),
            "boolean");
    }
    ++row_;
  }

 private:
  lxw_worksheet* ws_;
  // A reference, so the amounts vector must outlive the sink. Here it is o.amounts, which lives
  // through the whole write_sample call.
  const std::vector<std::pair<std::string, std::string>>& amounts_;
  std::vector<const std::string*> replace_;  // per column: the amount text, or nullptr
  // Data starts at 0-based row 4, which is sheet row 5, as the guidance text says.
  size_t row_ = 4;
};

bool _has_fault(const Options& o, FaultKind k) {
  return std::any_of(o.faults.begin(), o.faults.end(), [k](const Fault& f) { return f.kind == k; });
}

void _write_instructions(lxw_workbook* wb, const Options& o, const YearInfo& yi,
                         const std::vector<std::string>& in_year,
                         const std::vector<std::string>& available,
                         const std::vector<std::string>& lowercase_yes) {
  lxw_worksheet* ws = workbook_add_worksheet(wb, ("Instructions_" + yi.tag).c_str());
  if (!ws) throw std::invalid_argument("cannot name a sheet Instructions_" + yi.tag);
  // With the compact table the header is at row 13, data at rows 14–16, "Notes:" at row 18 and the
  // notes at row 19. With the full table these are 15, 16–20, 22 and 23.
  const int header = yi.compact_layout ? 13 : 15;  // 0-based rows 14 and 16
  const int notes = yi.compact_layout ? 19 : 23;
  _text(ws, 0, 1, "VORN Data Collection Template");
  _text(ws, 1, 1, "Academic year " + o.year);
  _text(ws, 3, 1, "Instructions");
  for (size_t i = 0; i < GUIDANCE.size(); ++i) _text(ws, 4 + int(i), 1, GUIDANCE[i]);
  bool bad_header = _has_fault(o, FaultKind::BadInstructionsHeader);
  _text(ws, header, 1, bad_header ? "Cohort " : "Cohort");
  _text(ws, header, 2, "Able to provide?");
  _text(ws, header, 3, "If No, please explain:");
  bool all_no = _has_fault(o, FaultKind::AllNo);
  const auto& table = yi.compact_layout ? COMPACT_TABLE : FULL_TABLE;
  // table_rows caps the filled rows: 2 on the full table fills 2 rows, while 10 on the compact
  // table fills all 3.
  const size_t filled = std::min(table.size(), o.table_rows.value_or(table.size()));
  for (size_t i = 0; i < filled; ++i) {
    int r = header + 1 + int(i);
    std::string ds = table[i].dataset;
    _text(ws, r, 1, std::string(table[i].label) + " (" + ds + yi.key_suffix + ")");
    bool is_cohort = std::find(in_year.begin(), in_year.end(), ds) != in_year.end();
    // "Yes" needs the cohort to be available and the AllNo fault to be absent.
    bool yes = std::find(available.begin(), available.end(), ds) != available.end() && !all_no;
    bool lowercase =
        std::find(lowercase_yes.begin(), lowercase_yes.end(), ds) != lowercase_yes.end();
    _text(ws, r, 2, yes ? (lowercase ? "yes" : "Yes") : "No");
    // The explanations are checked in this order; a row answered "Yes" for an in-year cohort gets
    // no explanation.
    if (ds == "GREnr")
      _text(ws, r, 3, "Not part of this collection.");
    else if (!is_cohort)
      _text(ws, r, 3, "Not collected in this academic year.");
    else if (!yes)
      _text(ws, r, 3, "Data not collected for this cohort.");
  }
  if (o.end_after_table) return;
  _text(ws, notes - 1, 1, "Notes:");
  // The library writes a text as given, so the escape goes in as the stored form itself.
  if (_has_fault(o, FaultKind::NotesLineBreak))
    _text(ws, notes, 1, (o.notes.empty() ? DEFAULT_NOTES : o.notes) + NOTES_SECOND_LINE);
  else if (!o.notes.empty())
    _text(ws, notes, 1, o.notes);
}

// Students per cohort with data, in proportion to the cohorts' weights.
std::vector<size_t> _split(size_t total, const std::vector<const DatasetGen*>& gens) {
  // Each cohort gets the floor of its share, and the remainder goes round-robin from the first.
  // Example: 10 students over weights 1, 1, 1 gives 3, 3, 3, then 4, 3, 3.
  std::vector<size_t> out(gens.size(), 0);
  if (gens.empty()) return out;
  int64_t weight = 0;
  for (const DatasetGen* g : gens) weight += g->weight;
  size_t given = 0;
  for (size_t i = 0; i < gens.size(); ++i) {
    out[i] = size_t(double(total) * gens[i]->weight / double(weight));
    given += out[i];
  }
  for (size_t i = 0; given < total; i = (i + 1) % gens.size(), ++given) ++out[i];
  return out;
}

}  // namespace

std::vector<std::string> write_sample(const Options& o) {
  YearInfo yi = year_info(o.year);
  std::vector<std::string> in_year;
  for (const DatasetGen& g : dataset_gens())
    if (yi.has(g.years)) in_year.emplace_back(g.name);

  // An explicit cohort list must be a subset of the year's cohorts; any other name throws before
  // anything is written.
  std::vector<std::string> available = o.cohorts ? *o.cohorts : in_year;
  for (const std::string& c : available)
    if (std::find(in_year.begin(), in_year.end(), c) == in_year.end())
      throw std::invalid_argument("no cohort '" + c + "' in " + o.year);

  // Faults by cohort: a fault without a cohort goes to the first cohort with data.
  std::vector<std::vector<Fault>> faults(in_year.size());
  for (const Fault& f : o.faults) {
    // Workbook-level faults are not tied to a cohort; they are checked directly through
    // _has_fault.
    if (fault_def(f.kind).workbook_level) continue;
    // With no cohort available, ds is empty, is not found, and the fault throws.
    std::string ds = f.dataset.empty() ? (available.empty() ? "" : available.front()) : f.dataset;
    auto it = std::find(available.begin(), available.end(), ds);
    if (it == available.end())
      throw std::invalid_argument(std::string("fault '") + fault_def(f.kind).name +
                                  "' needs a cohort with data; '" + ds + "' has none");
    // faults is indexed by position in in_year, not in available.
    size_t k = size_t(std::find(in_year.begin(), in_year.end(), ds) - in_year.begin());
    faults[k].push_back(f);
  }
  std::vector<std::string> lowercase_yes;
  for (size_t k = 0; k < in_year.size(); ++k)
    for (const Fault& f : faults[k])
      if (f.kind == FaultKind::LowercaseYes) lowercase_yes.push_back(in_year[k]);

  std::vector<const DatasetGen*> with_data;
  // This keeps available's order, so counts is indexed by a cohort's position in available (see
  // the lookup further down).
  for (const std::string& c : available) with_data.push_back(find_dataset_gen(c));
  std::vector<size_t> counts = _split(o.students, with_data);

  std::string tmp = o.out + ".tmp";
  // Try the folder first: a folder that is missing or cannot be written is reported in one line
  // with the system's reason, before any work and before the writer library reports it its way.
  if (std::FILE* probe = open_file(tmp, "wb")) {
    std::fclose(probe);
  } else {
    throw std::runtime_error("cannot write " + o.out + ": " + std::strerror(errno));
  }
  lxw_workbook_options wopts = {};
  // In libxlsxwriter's constant-memory mode, rows must be written in increasing order. Every sheet
  // here writes its title rows, then its header, then its data, top to bottom.
  wopts.constant_memory = LXW_TRUE;
  lxw_workbook* wb = workbook_new_opt(tmp.c_str(), &wopts);
  if (!wb) throw std::runtime_error("cannot create " + tmp);
  std::vector<std::string> notes;
  try {
    // The NoInstructions fault leaves the workbook with only cohort sheets.
    if (!_has_fault(o, FaultKind::NoInstructions))
      _write_instructions(wb, o, yi, in_year, available, lowercase_yes);
    for (size_t k = 0; k < in_year.size(); ++k) {
      const DatasetGen* gen = find_dataset_gen(in_year[k]);
      // A MissingSheet cohort still had its students counted, so the workbook ends up with fewer
      // students than o.students.
      if (std::any_of(faults[k].begin(), faults[k].end(),
                      [](const Fault& f) { return f.kind == FaultKind::MissingSheet; }))
        continue;
      lxw_worksheet* ws =
          workbook_add_worksheet(wb, ("Template_" + in_year[k] + yi.key_suffix).c_str());
      if (!ws) throw std::runtime_error("cannot add the sheet of " + in_year[k]);
      _text(ws, 0, 0, std::string("VORN Template: ") + gen->title);
      _text(ws, 1, 0, "Academic year " + o.year);
      _text(ws, 2, 0, "Enter one row per student beginning in row 5.");
      CohortSpec spec;
      spec.gen = gen;
      // The seed depends on the cohort's index in in_year. A cohort therefore gets the same stream
      // whichever other cohorts are available or skipped.
      spec.seed = derive_seed(o.seed, k);
      spec.faults = faults[k];
      auto pos = std::find(available.begin(), available.end(), in_year[k]);
      // Only available cohorts get a count; other in-year cohorts keep CohortSpec's default.
      if (pos != available.end()) spec.students = counts[size_t(pos - available.begin())];
      SheetSink sheet_sink(ws, o.amounts);
      // The layout (blank rows, column shuffle) reuses the cohort seed, so it repeats with the
      // data.
      LayoutSink sink(sheet_sink, Layout{o.blank_row_every, o.shuffle_columns, spec.seed});
      for (std::string& n : generate_cohort(spec, yi, sink)) notes.push_back(std::move(n));
    }
  } catch (...) {
    workbook_close(wb);
    std::remove(tmp.c_str());
    throw;
  }
  // libxlsxwriter assembles the file on close, so write errors often show up only here.
  lxw_error err = workbook_close(wb);
  if (err != LXW_NO_ERROR) {
    std::remove(tmp.c_str());
    throw std::runtime_error("cannot write " + o.out + ": " + lxw_strerror(err));
  }
  // replace_file returns an empty string on success. On failure the temporary file is removed and
  // the old output is left unchanged.
  if (std::string problem = replace_file(tmp, o.out); !problem.empty()) {
    std::remove(tmp.c_str());
    throw std::runtime_error("cannot move the workbook into place at " + o.out + ": " + problem);
  }
  return notes;
}

}  // namespace vorn::sample
