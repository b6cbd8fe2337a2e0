/*
 * Holds the table of fault kinds, each with its command-line name, whether it applies to the whole
 * workbook, whether it takes a column, and its help text. parse_fault reads a spec as name,
 * name:cohort or name:cohort:column and checks it against that table. It rejects more than three
 * parts, a cohort given to a workbook-level fault, and a column given to a fault that takes none.
 * Parts not given stay empty.
 */
#include "make_sample/faults.hpp"

#include <stdexcept>

namespace vorn::sample {

const std::vector<FaultDef>& fault_defs() {
  // The static table is built once on first use; fault_def and parse_fault search it front to
  // back.
  static const std::vector<FaultDef> defs = {
      {FaultKind::BlankSex, "blank-sex", false, false,
       "leave about one sex cell in twenty blank (at least one)"},
      {FaultKind::BlankValue, "blank-value", false, true,
       "leave one cell blank (default column race_eth)"},
      {FaultKind::InvalidCode, "invalid-code", false, true,
       "one cell with a code outside the codebook (race_eth 9 by default; -2 in a named column)"},
      {FaultKind::InvalidText, "invalid-text", false, true,
       "the text abc in one cell of a numeric column (default the first score or GPA column)"},
      {FaultKind::DuplicateId, "duplicate-id", false, false, "two students share a student ID"},
      {FaultKind::NonNumericId, "non-numeric-id", false, false,
       "one student ID that is not a number"},
      {FaultKind::MissingColumn, "missing-column", false, true,
       "leave out a codebook column (default the last column)"},
      {FaultKind::UnexpectedColumn, "unexpected-column", false, true,
       "add a column the codebook does not know (default name notes)"},
      {FaultKind::RepeatedColumn, "repeated-column", false, true,
       "repeat a column at the end of the sheet (default race_eth)"},
      {FaultKind::RuleViolation, "rule-violation", false, false,
       "break business rules: a not-admitted student with an admission process or enrolment, "
       "and received aid above the award (admissions cohorts only)"},
      {FaultKind::EmptySheet, "empty-sheet", false, false,
       "a cohort marked available whose sheet has no student rows"},
      {FaultKind::MissingSheet, "missing-sheet", false, false,
       "a cohort marked available without its sheet"},
      {FaultKind::TextNumbers, "text-numbers", false, false,
       "store about one number in ten, and every CIP code, as text (still valid)"},
      {FaultKind::NoInstructions, "no-instructions", true, false,
       "leave out the Instructions sheet"},
      {FaultKind::BadInstructionsHeader, "bad-instructions-header", true, false,
       "misspell a header of the availability table (\"Cohort \" with a trailing space)"},
      {FaultKind::AllNo, "all-no", true, false,
       "answer \"No\" for every cohort (the sheets still hold data)"},
      {FaultKind::LowercaseYes, "lowercase-yes", false, false,
       "answer \"yes\" instead of \"Yes\" for a cohort, whose sheet still holds data (the run "
       "leaves it out)"},
      // Forms a spreadsheet program writes that the generator's library does not.
      {FaultKind::NotesLineBreak, "notes-line-break", true, false,
       "a line break typed in the notes cell, stored as a spreadsheet program stores it: the "
       "carriage return as the escape _x000D_, then the newline (still valid)"},
      {FaultKind::EscapedCode, "escaped-code", false, true,
       "one cell of a code column (default race_eth) stored as text with its first character "
       "escaped, such as _x0033_ for 3 (still valid)"},
      {FaultKind::BooleanCode, "boolean-code", false, true,
       "a TRUE boolean cell in place of one code (default column race_eth), which the checks "
       "list as the invalid value true"},
  };
  return defs;
}

const FaultDef& fault_def(FaultKind kind) {
  for (const FaultDef& d : fault_defs())
    if (d.kind == kind) return d;
  // A kind missing from the table is a logic_error, unlike user input errors, which are
  // invalid_argument.
  throw std::logic_error("unknown fault kind");
}

Fault parse_fault(const std::string& spec) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    // With no colon left, substr takes the rest of the spec. For example "blank-value::race_eth"
    // splits into "blank-value", an empty cohort and "race_eth".
    size_t colon = spec.find(':', start);
    parts.push_back(spec.substr(start, colon - start));
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  if (parts.size() > 3) throw std::invalid_argument("bad fault '" + spec + "'");
  for (const FaultDef& d : fault_defs()) {
    if (parts[0] != d.name) continue;
    if (d.workbook_level && parts.size() > 1)
      throw std::invalid_argument("fault '" + parts[0] + "' takes no cohort");
    // Only faults whose entry takes a column may have a third part.
    if (!d.takes_column && parts.size() > 2)
      throw std::invalid_argument("fault '" + parts[0] + "' takes no column");
    // In cohort.cpp an empty column means the fault's default column.
    Fault f{d.kind, parts.size() > 1 ? parts[1] : "", parts.size() > 2 ? parts[2] : ""};
    return f;
  }
  // The message points to --help, which main prints through usage().
  throw std::invalid_argument("unknown fault '" + parts[0] + "' (see --help)");
}

}  // namespace vorn::sample
