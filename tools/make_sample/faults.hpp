// The faults the sample generator can build into a workbook, one per kind of finding the checks
// report, and how a fault is named on the command line: KIND[:DATASET[:COLUMN]].
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vorn::sample {

enum class FaultKind : uint8_t {
  BlankSex,
  BlankValue,
  InvalidCode,
  InvalidText,
  DuplicateId,
  NonNumericId,
  MissingColumn,
  UnexpectedColumn,
  RepeatedColumn,
  RuleViolation,
  EmptySheet,
  MissingSheet,
  TextNumbers,
  NoInstructions,
  BadInstructionsHeader,
  AllNo,
  LowercaseYes,
  NotesLineBreak,
  EscapedCode,
  BooleanCode,
};

struct FaultDef {
  FaultKind kind;
  const char* name;
  bool workbook_level;  // about the Instructions sheet, not one cohort
  bool takes_column;
  const char* help;
};

const std::vector<FaultDef>& fault_defs();
const FaultDef& fault_def(FaultKind kind);

struct Fault {
  FaultKind kind;
  std::string dataset;  // empty: the first cohort with data
  std::string column;   // empty: the fault's default column
};

// Parses KIND[:DATASET[:COLUMN]]; throws std::invalid_argument naming what is wrong.
Fault parse_fault(const std::string& spec);

}  // namespace vorn::sample
