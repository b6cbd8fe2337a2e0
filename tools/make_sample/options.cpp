/*
 * Turns the command-line arguments into an Options value and builds the help text. parse_options
 * walks the arguments as option and value pairs. It checks numbers, cohort names, amounts and
 * fault specs as it goes, and throws std::invalid_argument at the first problem. --help and
 * --end-after-table are the only options that take no value. usage appends one line per fault
 * definition.
 */
#include "make_sample/options.hpp"

#include <charconv>
#include <stdexcept>

#include "make_sample/model.hpp"

namespace vorn::sample {
namespace {

// from_chars must consume the whole text. "12x" stops early and "" or "-1" do not parse, so
// blanks, signs and trailing characters are rejected, as is any value above max or too big for
// uint64_t.
uint64_t _number(const std::string& opt, const std::string& text, uint64_t max) {
  uint64_t v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || v > max)
    throw std::invalid_argument(opt + " needs a whole number up to " + std::to_string(max) +
                                ", not '" + text + "'");
  return v;
}

// Empty items are dropped, so "UGAdm,,GRAdm" gives two names, and "" or "," gives none. That is
// how an empty --cohorts list marks no cohort.
std::vector<std::string> _split_list(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    std::string part =
        text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (!part.empty()) out.push_back(part);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return out;
}

}  // namespace

std::string usage() {
  std::string s =
      "Usage: make_sample --out FILE [--year YEAR] [--seed N] [--students N] [--cohorts LIST]\n"
      "                   [--notes TEXT] [--fault SPEC]...\n"
      "       make_sample -h | --help\n"
      "\n"
      "Writes a synthetic VORN template workbook: the Instructions sheet of the academic year\n"
      "and one sheet per cohort of that year, filled with realistic students whose values pass\n"
      "every value check and business rule unless faults are asked for. The same options and\n"
      "seed always give the same workbook.\n"
      "\n"
      "Options:\n"
      "  --year YEAR        academic year, e.g. 2019-20 (default 2019-20); any text is taken,\n"
      "                     the codebook and Instructions layout follow it\n"
      "  --out FILE         the workbook to write (required)\n"
      "  --seed N           random seed (default 1)\n"
      "  --students N       students over all cohorts with data, shared out in proportion\n"
      "                     UGAdm 40 : UGComp 15 : GRAdm 30 : GRComp 12 (default 1000)\n"
      "  --cohorts LIST     comma-separated datasets marked \"Yes\" and filled, e.g. UGAdm,GRAdm;\n"
      "                     the other cohorts of the year get a sheet with headers only and "
      "\"No\"\n"
      "                     (default: every cohort of the year; an empty LIST marks none)\n"
      "  --notes TEXT       the notes cell of the Instructions sheet (empty: left blank)\n"
      "  --table-rows N     fill only the first N rows of the availability table; the rows\n"
      "                     below stay blank (default: all)\n"
      "  --end-after-table  write nothing below the availability table (no notes label and no\n"
      "                     notes), so that the Instructions sheet ends with the table's last\n"
      "                     filled row\n"
      "  --amount COL=TEXT  write every positive amount of column COL as the cell text TEXT,\n"
      "                     for example needaid_award=9223372036854775807; repeatable\n"
      "  --fault SPEC       build in a fault; repeatable. SPEC is KIND[:COHORT[:COLUMN]]; COHORT\n"
      "                     defaults to the first cohort with data, COLUMN to the kind's own\n"
      "  -h, --help         this text\n"
      "\n"
      "Fault kinds:\n";
  for (const FaultDef& d : fault_defs()) {
    std::string name = d.name;
    // Pads each name to a 24-character column; a name of 24 characters or more still gets one
    // space.
    s += "  " + name + std::string(name.size() < 24 ? 24 - name.size() : 1, ' ') + d.help + "\n";
  }
  return s;
}

Options parse_options(const std::vector<std::string>& args, bool& help) {
  Options o;
  // help is set on every call, so it never keeps the caller's earlier value.
  help = false;
  bool have_out = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Returns at once, before --out is checked or any later argument is read.
    if (a == "--help" || a == "-h") {
      help = true;
      return o;
    }
    if (a == "--end-after-table") {
      o.end_after_table = true;
      continue;
    }
    // Every other option takes the next argument as its value, so a lone last option fails here,
    // known or not.
    if (i + 1 >= args.size()) throw std::invalid_argument("unknown option or missing value: " + a);
    // The value is consumed even if it looks like an option: "--notes --seed" sets the notes to
    // "--seed".
    const std::string& v = args[++i];
    if (a == "--year") {
      if (v.empty()) throw std::invalid_argument("--year needs a year");
      o.year = v;
    } else if (a == "--out") {
      o.out = v;
      // An empty value leaves have_out false; a later --out replaces an earlier one.
      have_out = !v.empty();
    } else if (a == "--seed") {
      o.seed = _number(a, v, UINT64_MAX);
    } else if (a == "--students") {
      o.students = _number(a, v, 10000000);
    } else if (a == "--cohorts") {
      // A repeated --cohorts replaces the earlier list instead of adding to it. Every name is
      // checked against the dataset table.
      o.cohorts = _split_list(v);
      for (const std::string& c : *o.cohorts)
        if (!find_dataset_gen(c)) throw std::invalid_argument("unknown cohort '" + c + "'");
    } else if (a == "--notes") {
      o.notes = v;
    } else if (a == "--amount") {
      size_t eq = v.find('=');
      // The split is at the first '=', so TEXT may itself contain '='; both sides must be
      // non-empty.
      if (eq == std::string::npos || eq == 0 || eq + 1 == v.size())
        throw std::invalid_argument("--amount needs COLUMN=TEXT, not '" + v + "'");
      o.amounts.emplace_back(v.substr(0, eq), v.substr(eq + 1));
    } else if (a == "--table-rows") {
      // Accepts 0 to 5.
      o.table_rows = _number(a, v, 5);
    } else if (a == "--fault") {
      o.faults.push_back(parse_fault(v));
    } else {
      throw std::invalid_argument("unknown option: " + a);
    }
  }
  // Checked only after every argument has been read, so --out may appear anywhere.
  if (!have_out) throw std::invalid_argument("--out FILE is required");
  return o;
}

}  // namespace vorn::sample
