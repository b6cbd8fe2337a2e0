/*
 * Tests run_vorn's command-line parsing: defaults, long options given in full, by prefix or as
 * "name=value", the thread count's range, usage errors and help. Each test goes through parse,
 * which turns a normal return of parse_args into options and a thrown StopRun into its status. It
 * also keeps the exact text written to the two streams, so both results and messages are compared
 * in full.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "driver/exit_status.hpp"
#include "driver/options.hpp"

namespace vorn {
namespace {

// options is empty exactly when parse_args threw StopRun; status keeps -1 when parsing returned
// normally.
struct Parsed {
  std::optional<CliOptions> options;
  int status = -1;  // the StopRun status when parsing ended the program
  std::string out;
  std::string err;
};

Parsed parse(const std::vector<std::string>& args) {
  // String streams stand in for the console so each test can compare the written text byte for
  // byte.
  std::ostringstream out, err;
  Parsed p;
  try {
    p.options = parse_args(args, "run_vorn", out, err);
  } catch (const StopRun& stop) {
    p.status = stop.status;
  }
  p.out = out.str();
  p.err = err.str();
  return p;
}

TEST(DriverOptions, DefaultsWithoutArguments) {
  Parsed p = parse({});
  ASSERT_TRUE(p.options);
  EXPECT_EQ(p.options->unitid, "999999");
  EXPECT_EQ(p.options->year, "2019-20");
  // The {year} placeholder comes back unexpanded, so filling it in happens after parsing.
  EXPECT_EQ(p.options->input, "./testing/VORN_Template_AY{year}_test_version_full.xlsx");
  EXPECT_EQ(p.options->output_folder, "./output");
  EXPECT_FALSE(p.options->non_interactive);
}

TEST(DriverOptions, FullNamesPrefixesAndEqualsValues) {
  struct Case {
    std::vector<std::string> args;
    std::string unitid, year, input, output;
    bool non_interactive;
  };
  // Prefixes such as --out, --non, --u and --y select the one option they begin. A value after "="
  // is split at the first '=' only, so "--i=x=y.xlsx" gives "x=y.xlsx", and "--o=" gives an empty
  // output folder.
  const Case cases[] = {
      {{"--unitid", "100654", "--year", "2021-22", "--input", "a.xlsx", "--output-folder", "o",
        "--non-interactive"},
       "100654",
       "2021-22",
       "a.xlsx",
       "o",
       true},
      {{"--out", "dir", "--non"}, "999999", "2019-20", "", "dir", true},
      {{"--u=12", "--y=2020-21", "--i=x=y.xlsx", "--o="}, "12", "2020-21", "x=y.xlsx", "", false},
      // A later value replaces an earlier one; values may look like negative numbers or hold
      // spaces and leading dashes.
      {{"--unitid", "1", "--unitid", "-5", "--year", "-"}, "-5", "-", "", "./output", false},
      {{"--unitid", "-a b", "--input", "in/VORN_{year}.xlsx"},
       "-a b",
       "2019-20",
       "in/VORN_{year}.xlsx",
       "./output",
       false},
      {{"--unitid=--x"}, "--x", "2019-20", "", "./output", false},
  };
  for (const auto& c : cases) {
    Parsed p = parse(c.args);
    ASSERT_TRUE(p.options) << c.args.front() << "\n" << p.err;
    EXPECT_EQ(p.options->unitid, c.unitid);
    EXPECT_EQ(p.options->year, c.year);
    // An empty expected input means "not checked", so these cases accept whatever input default
    // the parser keeps.
    if (!c.input.empty()) {
      EXPECT_EQ(p.options->input, c.input);
    }
    EXPECT_EQ(p.options->output_folder, c.output);
    EXPECT_EQ(p.options->non_interactive, c.non_interactive);
    // A valid command line writes nothing to the error stream.
    EXPECT_EQ(p.err, "");
  }
}

TEST(DriverOptions, ThreadsTakeAWholeNumberByNameOrPrefix) {
  // 0 is the value when --threads is absent; given values must be 1 to 1024, and the last one
  // given wins (2 then 5 gives 5).
  const std::pair<std::vector<std::string>, size_t> cases[] = {
      {{}, 0},  // not given: the run picks the machine's cores
      {{"--threads", "1"}, 1},
      {{"--thr=3", "--non"}, 3},
      {{"--t", "1024"}, 1024},
      {{"--threads", "2", "--threads", "5"}, 5},
  };
  for (const auto& [args, threads] : cases) {
    Parsed p = parse(args);
    ASSERT_TRUE(p.options) << p.err;
    EXPECT_EQ(p.options->threads, threads);
  }
}

TEST(DriverOptions, UsageErrorsEndWithStatusTwo) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // A token that begins with "--" is never taken as a value, though "-5" and "-" are. "--" ends
  // the options, so everything after it is unrecognized. The message names the full option even
  // when a prefix was typed, as "--out" gives --output-folder.
  const Case cases[] = {
      {{"--foo"}, "unrecognized arguments: --foo"},
      {{"--foo", "bar", "--non"}, "unrecognized arguments: --foo bar"},
      {{"stray"}, "unrecognized arguments: stray"},
      {{"-x"}, "unrecognized arguments: -x"},
      {{"--unitid"}, "argument --unitid: expected one argument"},
      {{"--year", "--non-interactive"}, "argument --year: expected one argument"},
      {{"--out", "--unitid", "5"}, "argument --output-folder: expected one argument"},
      {{"--input", "--"}, "argument --input: expected one argument"},
      {{"--non-interactive=yes"}, "argument --non-interactive: ignored explicit argument 'yes'"},
      {{"--", "--unitid", "5"}, "unrecognized arguments: --unitid 5"},
      {{"--threads"}, "argument --threads: expected one argument"},
      {{"--threads", "0"},
       "argument --threads: invalid value: '0' (a whole number from 1 to 1024)"},
      {{"--thr=-2"}, "argument --threads: invalid value: '-2' (a whole number from 1 to 1024)"},
      {{"--threads", "2x"},
       "argument --threads: invalid value: '2x' (a whole number from 1 to 1024)"},
      {{"--threads="}, "argument --threads: invalid value: '' (a whole number from 1 to 1024)"},
      {{"--threads", "1025"},
       "argument --threads: invalid value: '1025' (a whole number from 1 to 1024)"},
  };
  for (const auto& c : cases) {
    Parsed p = parse(c.args);
    EXPECT_FALSE(p.options) << c.message;
    EXPECT_EQ(p.status, STATUS_USAGE) << c.message;
    EXPECT_EQ(p.out, "");
    // Every usage error writes the whole usage text, then one "run_vorn: error:" line, with
    // nothing on standard output.
    EXPECT_EQ(p.err, detail::usage_text("run_vorn") + "run_vorn: error: " + c.message + "\n");
  }
}

TEST(DriverOptions, HelpWritesDescriptionAndHelpTextsAndEnds) {
  // The unrecognized --foo after the help flag causes no error, and --he is accepted as a prefix
  // of --help.
  for (std::string flag : {"--help", "-h", "--he"}) {
    Parsed p = parse({"--unitid", "5", flag, "--foo"});
    EXPECT_FALSE(p.options);
    EXPECT_EQ(p.status, STATUS_DONE);
    EXPECT_EQ(p.err, "");
    EXPECT_EQ(p.out, detail::help_text("run_vorn"));
  }
  // Pinned character for character, including the wrap widths and the 24-column help indent, so
  // any wording change to help_text must be mirrored here.
  const std::string expected =
      "usage: run_vorn [-h] [--unitid UNITID] [--year YEAR] [--input INPUT]\n"
      "                [--output-folder OUTPUT_FOLDER] [--non-interactive]\n"
      "                [--threads THREADS]\n"
      "\n"
      "VORN aggregation pipeline\n"
      "\n"
      "options:\n"
      "  -h, --help            show this help message and exit\n"
      "  --unitid UNITID       ORBEL UNITID\n"
      "  --year YEAR           Academic year (e.g., 2019-20)\n"
      "  --input INPUT         Path template or full path to input Excel workbook\n"
      "  --output-folder OUTPUT_FOLDER\n"
      "                        Specify the output directory for files produced\n"
      "  --non-interactive     Run without user prompts\n"
      "  --threads THREADS     Threads to use (default: one per core, up to 8)\n"
      "\n"
      "defaults: --unitid 999999, --year 2019-20, --output-folder ./output,\n"
      "  --input ./testing/VORN_Template_AY{year}_test_version_full.xlsx\n"
      "  (an interactive run asks for all four, showing these or the given values)\n"
      "academic years known: 2019-20 to 2025-26 (another year runs with a warning)\n"
      "exit status: 0 completed or stopped by the user, 1 stopped by a failed check\n"
      "  or an unusable file (one ERROR line), 2 command-line error, 3 unexpected failure\n";
  EXPECT_EQ(detail::help_text("run_vorn"), expected);
}

}  // namespace
}  // namespace vorn
