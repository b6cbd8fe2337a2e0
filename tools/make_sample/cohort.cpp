/*
 * Generates one cohort sheet row by row and streams it to a RowSink. Generator keeps the generated
 * columns the year has and first turns each requested fault into something it applies later: a
 * change to the column plan, an edit of one row, a pending edit that waits for a matching row, or
 * a flag. It then makes each student's row, applies those edits in that order, and maps the row
 * through the plan. Data values, IDs and fault choices each draw from their own generator seeded
 * from the spec's seed. Pending edits that never found a matching row are returned as notes.
 */
#include "make_sample/cohort.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <stdexcept>

namespace vorn::sample {
namespace {

// One column of the sheet: a generated column, or an added text column (src -1).
struct OutCol {
  std::string name;
  // Index into cols_ of the generated column this output column copies, or -1 for an added column
  // filled with "see note N".
  int src;
};

// A change made to the first row, from a starting row on, that meets a condition.
struct PendingEdit {
  std::string what;
  // Rows before this index are skipped; the edit goes to the first later row where apply returns
  // true.
  size_t from = 0;
  // Set once apply succeeds, so each pending edit changes at most one row.
  bool done = false;
  std::function<bool(std::vector<Cell>&)> apply;  // true when it changed the row
};

// Whole numbers under 1e15 in magnitude print without a decimal point (3.0 as "3"); the bound
// keeps the cast within long long. Other values print with 15 significant digits.
std::string _number_text(double v) {
  char buf[40];
  if (v == std::trunc(v) && std::fabs(v) < 1e15)
    std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(v));
  else
    std::snprintf(buf, sizeof buf, "%.15g", v);
  return buf;
}

// `text` with its first character written as the workbook escape of its code ("3" as
// "_x0033_"), the form a spreadsheet program may store a character in.
std::string _escaped_first(const std::string& text) {
  // Eight bytes hold the seven characters of an escape such as "_x0033_" plus the terminator.
  char buf[8];
  std::snprintf(buf, sizeof buf, "_x%04X_",
                static_cast<unsigned>(static_cast<unsigned char>(text[0])));
  return buf + text.substr(1);
}

// Default column for InvalidText: sat_math for UGAdm, gre_score for GRAdm, and comp_gpa for any
// other dataset.
const char* _default_text_column(const std::string& dataset) {
  if (dataset == "UGAdm") return "sat_math";
  if (dataset == "GRAdm") return "gre_score";
  return "comp_gpa";
}

class Generator {
 public:
  // The plan starts as the kept columns, one to one and in generated order. Data and fault draws
  // use seeds derived with 1 and 2, so fault draws never shift the data values.
  Generator(const CohortSpec& spec, const YearInfo& yi)
      : spec_(spec),
        yi_(yi),
        data_rng_(derive_seed(spec.seed, 1)),
        fault_rng_(derive_seed(spec.seed, 2)) {
    for (const ColumnGen& c : spec.gen->columns)
      if (yi.has(c.years)) cols_.push_back(&c);
    for (size_t i = 0; i < cols_.size(); ++i) plan_.push_back({cols_[i]->name, int(i)});
  }

  // n_ is settled before any fault is planned, because row-based faults pick their rows from it
  // and are noted as unused when it is zero.
  std::vector<std::string> run(RowSink& sink) {
    n_ = spec_.students;
    for (const Fault& f : spec_.faults)
      if (f.kind == FaultKind::EmptySheet) n_ = 0;
    make_ids();
    for (const Fault& f : spec_.faults) plan_fault(f);

    std::vector<std::string> names;
    for (const OutCol& c : plan_) names.push_back(c.name);
    sink.header(names);

    // row is indexed like cols_; out follows the plan, which may drop, repeat or add columns.
    std::vector<Cell> row(cols_.size()), out(plan_.size());
    for (size_t i = 0; i < n_; ++i) {
      Student s;
      s.id = ids_[i];
      spec_.gen->profile(s, data_rng_, yi_);
      for (size_t k = 0; k < cols_.size(); ++k) row[k] = cols_[k]->gen(s, data_rng_, yi_);
      for (auto& [r, edit] : row_edits_)
        if (r == i) edit(row);
      for (PendingEdit& p : pending_)
        if (!p.done && i >= p.from) p.done = p.apply(row);
      // sex_ is only set when BlankSex was planned. The chosen first row is always blanked, so at
      // least one sex cell is blank even when every 5% draw misses.
      if (blank_sex_rate_ > 0 && sex_ >= 0 &&
          (i == first_blank_sex_ || fault_rng_.chance(blank_sex_rate_)))
        row[sex_] = Cell::blank();
      if (text_numbers_) to_text(row);
      for (size_t k = 0; k < plan_.size(); ++k)
        out[k] =
            plan_[k].src >= 0 ? row[plan_[k].src] : Cell::str("see note " + std::to_string(i % 7));
      sink.row(out);
    }
    std::vector<std::string> notes;
    for (const PendingEdit& p : pending_)
      if (!p.done) notes.push_back(std::string(spec_.gen->name) + ": " + p.what);
    return notes;
  }

 private:
  int index_of(const std::string& name) const {
    for (size_t i = 0; i < cols_.size(); ++i)
      if (name == cols_[i]->name) return int(i);
    return -1;
  }

  // An empty fault column means the fault's default column; a column the year lacks is a user
  // error.
  int column_for(const Fault& f, const std::string& fallback) const {
    const std::string& name = f.column.empty() ? fallback : f.column;
    int k = index_of(name);
    if (k < 0)
      throw std::invalid_argument(std::string("fault '") + fault_def(f.kind).name + "': " +
                                  spec_.gen->name + " has no column '" + name + "' this year");
    return k;
  }

  // Uniform over 0 to n_-1; every caller checks that n_ is above zero first.
  size_t some_row() { return size_t(fault_rng_.uniform_int(0, int64_t(n_) - 1)); }

  // Unique six-digit-and-up IDs in a shuffled order.
  void make_ids() {
    // A seed derived with 3 keeps the IDs apart from the fault draws. ID i falls in 100000+10i to
    // 100000+10i+9, e.g. i=2 gives 100020 to 100029, so all IDs differ before the Fisher-Yates
    // shuffle below.
    Rng r(derive_seed(spec_.seed, 3));
    ids_.resize(n_);
    for (size_t i = 0; i < n_; ++i) ids_[i] = 100000 + int64_t(i) * 10 + r.uniform_int(0, 9);
    for (size_t i = n_; i > 1; --i)
      std::swap(ids_[i - 1], ids_[size_t(r.uniform_int(0, int64_t(i) - 1))]);
  }

  // An edit that never applies, so run lists the fault in its returned notes.
  void note_unused(const Fault& f) {
    pending_.push_back({std::string(fault_def(f.kind).name) + " needs at least one row", 0, false,
                        [](std::vector<Cell>&) { return false; }});
  }

  // The first switch handles faults that change columns or flags and still apply to an empty
  // sheet; every later fault needs at least one row.
  void plan_fault(const Fault& f) {
    switch (f.kind) {
      case FaultKind::MissingColumn: {
        // Drops every plan entry of the column, so a repeat planned earlier goes too, while one
        // planned later stays.
        int k = column_for(f, cols_.back()->name);
        plan_.erase(
            std::remove_if(plan_.begin(), plan_.end(), [&](const OutCol& c) { return c.src == k; }),
            plan_.end());
        return;
      }
      case FaultKind::UnexpectedColumn:
        plan_.push_back({f.column.empty() ? "notes" : f.column, -1});
        return;
      case FaultKind::RepeatedColumn: {
        int k = column_for(f, "race_eth");
        plan_.push_back({cols_[k]->name, k});
        return;
      }
      case FaultKind::EmptySheet:
        return;
      case FaultKind::TextNumbers:
        text_numbers_ = true;
        return;
      case FaultKind::BlankSex:
        sex_ = column_for(f, "sex");
        blank_sex_rate_ = 0.05;
        if (n_ == 0) return note_unused(f);
        first_blank_sex_ = some_row();
        return;
      default:
        break;
    }
    if (n_ == 0) return note_unused(f);
    switch (f.kind) {
      case FaultKind::BlankValue: {
        int k = column_for(f, "race_eth");
        row_edits_.push_back({some_row(), [k](std::vector<Cell>& row) { row[k] = Cell::blank(); }});
        break;
      }
      case FaultKind::InvalidCode: {
        int k = column_for(f, "race_eth");
        // race_eth by default gets 9; a named column gets -2.
        double bad = f.column.empty() ? 9 : -2;
        row_edits_.push_back(
            {some_row(), [k, bad](std::vector<Cell>& row) { row[k] = Cell::num(bad); }});
        break;
      }
      case FaultKind::EscapedCode: {
        int k = column_for(f, "race_eth");
        // A cell that is already blank or text is left as it was.
        row_edits_.push_back({some_row(), [k](std::vector<Cell>& row) {
                                if (row[k].is_number())
                                  row[k] = Cell::str(_escaped_first(_number_text(row[k].number)));
                              }});
        break;
      }
      case FaultKind::BooleanCode: {
        int k = column_for(f, "race_eth");
        row_edits_.push_back(
            {some_row(), [k](std::vector<Cell>& row) { row[k] = Cell::boolean(true); }});
        break;
      }
      case FaultKind::InvalidText: {
        int k = column_for(f, _default_text_column(spec_.gen->name));
        row_edits_.push_back(
            {some_row(), [k](std::vector<Cell>& row) { row[k] = Cell::str("abc"); }});
        break;
      }
      case FaultKind::DuplicateId: {
        // Two students are needed to share an ID.
        if (n_ < 2) return note_unused(f);
        size_t a = some_row(), b = some_row();
        // Equal draws move b to the next row, wrapping: a = b = n_-1 makes b row 0.
        if (a == b) b = (a + 1) % n_;
        ids_[b] = ids_[a];
        break;
      }
      case FaultKind::NonNumericId: {
        int k = column_for(f, "stu_id");
        row_edits_.push_back({some_row(), [k](std::vector<Cell>& row) {
                                // Assumes the ID cell still holds a number, e.g. 100654 becomes
                                // "A100654".
                                row[k] = Cell::str("A" + _number_text(row[k].number));
                              }});
        break;
      }
      case FaultKind::RuleViolation:
        plan_rule_violation();
        break;
      default:
        break;
    }
  }

  // A change of `target` in the first row from a random start whose `cond` column holds `when`.
  void pend(const std::string& what, const char* cond, double when, const char* target,
            std::function<Cell(const std::vector<Cell>&)> value) {
    // Either column missing from this year's dataset drops the edit without a note.
    int c = index_of(cond), t = index_of(target);
    if (c < 0 || t < 0) return;
    // The start is a random row divided by four, so the search begins within the first quarter of
    // the sheet.
    pending_.push_back({what, some_row() / 4, false, [=](std::vector<Cell>& row) {
                          if (!row[c].is_number()) return false;
                          // A non-negative when asks for that exact value; a negative when asks
                          // for any positive value.
                          if (when >= 0 ? row[c].number != when : row[c].number <= 0) return false;
                          row[t] = value(row);
                          return true;
                        }});
  }

  void plan_rule_violation() {
    std::string ds = spec_.gen->name;
    // Received aid is set 100 above the same row's award, e.g. an award of 2500 gives 2600.
    auto above_award = [this](const char* award) {
      int a = index_of(award);
      return [a](const std::vector<Cell>& row) { return Cell::num(row[a].number + 100); };
    };
    if (ds == "UGAdm") {
      pend("no not-admitted student for adm_proc", "adm_stat", 0, "adm_proc",
           [](const std::vector<Cell>&) { return Cell::num(2); });
      if (index_of("needaid_award") >= 0)
        pend("no awarded need-based aid to exceed", "needaid_award", -1, "needaid_recd",
             above_award("needaid_award"));
    } else if (ds == "GRAdm") {
      pend("no not-admitted student for enr_stat", "adm_stat", 0, "enr_stat",
           [](const std::vector<Cell>&) { return Cell::num(0); });
      if (index_of("instaid_award") >= 0)
        pend("no awarded institutional aid to exceed", "instaid_award", -1, "instaid_recd",
             above_award("instaid_award"));
    } else {
      throw std::invalid_argument("fault 'rule-violation': " + ds + " has no business rules");
    }
  }

  // cip4 numbers always become text with two decimals, zero-padded to five characters (1.1 as
  // "01.10"); each other number becomes text with chance 1 in 10.
  void to_text(std::vector<Cell>& row) {
    for (size_t k = 0; k < row.size(); ++k) {
      Cell& c = row[k];
      if (!c.is_number()) continue;
      if (std::string_view(cols_[k]->name) == "cip4") {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%05.2f", c.number);
        c = Cell::str(buf);
      } else if (fault_rng_.chance(0.1)) {
        c = Cell::str(_number_text(c.number));
      }
    }
  }

  // Held by reference: generate_cohort keeps spec and yi alive for the Generator's whole life.
  const CohortSpec& spec_;
  const YearInfo& yi_;
  Rng data_rng_, fault_rng_;
  std::vector<const ColumnGen*> cols_;
  std::vector<OutCol> plan_;
  std::vector<int64_t> ids_;
  size_t n_ = 0;
  // Several edits may target one row; they run in the order the faults were planned.
  std::vector<std::pair<size_t, std::function<void(std::vector<Cell>&)>>> row_edits_;
  std::vector<PendingEdit> pending_;
  int sex_ = -1;
  double blank_sex_rate_ = 0;
  size_t first_blank_sex_ = 0;
  bool text_numbers_ = false;
};

}  // namespace

// The Generator lives only for this call, so its references to spec and yi never outlive them.
std::vector<std::string> generate_cohort(const CohortSpec& spec, const YearInfo& yi,
                                         RowSink& sink) {
  Generator g(spec, yi);
  return g.run(sink);
}

}  // namespace vorn::sample
