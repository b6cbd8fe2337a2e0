#include <gtest/gtest.h>

#include <sstream>

#include "driver/prompts.hpp"
#include "driver/run_params.hpp"
#include "run_program.hpp"

namespace vorn {
namespace {

using testing::prompts;

// The first two prompts exactly as printed with the built-in defaults, used to check what was
// shown before input ran out.
const std::string PROMPT_UNITID = "Please enter your institution's ORBEL UNITID [999999]: ";
const std::string PROMPT_YEAR = "Please enter the academic year [2019-20]: ";

// Options as parsed: the built-in defaults unless given.
CliOptions options_with(std::string input, std::string output = "./output",
                        std::string unitid = "999999", std::string year = "2019-20") {
  // Tests that need no other values get the built-in defaults: UNITID 999999, year 2019-20 and
  // output folder ./output.
  CliOptions o;
  o.unitid = std::move(unitid);
  o.year = std::move(year);
  o.input = std::move(input);
  o.output_folder = std::move(output);
  return o;
}

// Checks how resolve_run_params turns parsed options into RunParams, either taken as given or
// asked for on the streams in four prompts: UNITID, year, input path and output folder. The year
// answer is used to expand the input template before the third prompt, so that prompt's default in
// brackets already shows the chosen year. helpers tidy_typed_path, expand_input_template and
// confirm_continue are tested on their own.
TEST(DriverPrompts, AnswersThroughAStream) {
  struct Case {
    std::string answers;
    std::string input_template;
    RunParams expected;
    std::string input_default;  // shown by the third prompt
  };
  const Case cases[] = {
      // Blank answers give the defaults.
      {"\n\n\n\n",
       "in/VORN_{year}.xlsx",
       {"999999", "2019-20", "in/VORN_2019-20.xlsx", "./output"},
       "in/VORN_2019-20.xlsx"},
      // The year answered fills the template, in the third prompt's brackets too; surrounding
      // white space is removed.
      {"  100654 \n 2024-25\t\n\n out dir \n",
       "in/VORN_{year}.xlsx",
       {"100654", "2024-25", "in/VORN_2024-25.xlsx", "out dir"},
       "in/VORN_2024-25.xlsx"},
      // A typed input path is used as typed, braces and all.
      {"1\n2024-25\nin/VORN_{year}.xlsx\no\n",
       "t_{year}",
       {"1", "2024-25", "in/VORN_{year}.xlsx", "o"},
       "t_2024-25"},
      // Windows line ends and a last line without a line end.
      {"7 7\r\n2020-21\r\n\r\nres",
       "x_{year}_{year}.xlsx",
       {"7 7", "2020-21", "x_2020-21_2020-21.xlsx", "res"},
       "x_2020-21_2020-21.xlsx"},
      // Quotes around typed paths, as pasted or dropped in, are removed.
      {"1\n2019-20\n\"C:/My Files/in.xlsx\"\n'out put'\n",
       "t",
       {"1", "2019-20", "C:/My Files/in.xlsx", "out put"},
       "t"},
  };
  // Each case gets fresh streams. The printed text must equal the four prompts, whose third
  // default is the template expanded with the answered year. For example, the answer 2024-25 with
  // in/VORN_{year}.xlsx shows in/VORN_2024-25.xlsx.
  for (const auto& c : cases) {
    std::istringstream in(c.answers);
    std::ostringstream out;
    // true asks the four questions on in and out.
    RunParams p = resolve_run_params(options_with(c.input_template), true, in, out);
    EXPECT_EQ(p.unitid, c.expected.unitid);
    EXPECT_EQ(p.academic_year, c.expected.academic_year);
    EXPECT_EQ(p.input_path, c.expected.input_path);
    EXPECT_EQ(p.output_folder, c.expected.output_folder);
    EXPECT_TRUE(p.interactive);
    EXPECT_EQ(out.str(), prompts("999999", "2019-20", c.input_default, "./output"));
  }
}

// Values given with --unitid and --year become the defaults of their prompts.
TEST(DriverPrompts, GivenUnitidAndYearAreThePromptDefaults) {
  // Four blank answers accept every default, and the given UNITID and year appear in the brackets
  // of their prompts.
  std::istringstream in("\n\n\n\n");
  std::ostringstream out;
  RunParams p = resolve_run_params(options_with("in/VORN_{year}.xlsx", "o", "100654", "2021-22"),
                                   true, in, out);
  EXPECT_EQ(p.unitid, "100654");
  EXPECT_EQ(p.academic_year, "2021-22");
  EXPECT_EQ(p.input_path, "in/VORN_2021-22.xlsx");
  EXPECT_EQ(p.output_folder, "o");
  EXPECT_EQ(out.str(), prompts("100654", "2021-22", "in/VORN_2021-22.xlsx", "o"));

  // A typed answer still wins over the given value.
  std::istringstream typed("555\n2023-24\n\n\n");
  // The input default follows the typed year, so the blank third answer gives in/VORN_2023-24.xlsx
  // rather than the 2021-22 path.
  std::ostringstream out2;
  p = resolve_run_params(options_with("in/VORN_{year}.xlsx", "o", "100654", "2021-22"), true, typed,
                         out2);
  EXPECT_EQ(p.unitid, "555");
  EXPECT_EQ(p.academic_year, "2023-24");
  EXPECT_EQ(p.input_path, "in/VORN_2023-24.xlsx");
}

// tidy_typed_path strips one matching pair of outer quotes, then replaces a leading "~" or "~/"
// with home. The quotes go first, as the '~/My Files/in.xlsx' case shows. An empty home, "~other"
// and a "~" inside the path are left alone.
TEST(DriverPrompts, TidyTypedPath) {
  const std::tuple<std::string, std::string, std::string> cases[] = {
      {"\"/data/my book.xlsx\"", "/users/u", "/data/my book.xlsx"},
      {"'/data/my book.xlsx'", "/users/u", "/data/my book.xlsx"},
      {"~/in.xlsx", "/users/u", "/users/u/in.xlsx"},
      {"'~/My Files/in.xlsx'", "/users/u", "/users/u/My Files/in.xlsx"},
      {"~", "/users/u", "/users/u"},
      {"~/x", "", "~/x"},                    // no home folder known: left as typed
      {"~other/x", "/users/u", "~other/x"},  // another user's home is not looked up
      {"a/~/b", "/users/u", "a/~/b"},
      {"\"a.xlsx'", "/users/u", "\"a.xlsx'"},  // quotes that do not pair stay
      {"\"\"a\"\"", "/users/u", "\"a\""},      // one pair only
      {"\"", "/users/u", "\""},
      {"''", "/users/u", ""},
      {"in/VORN_{year}.xlsx", "/users/u", "in/VORN_{year}.xlsx"},
  };
  for (const auto& [typed, home, expected] : cases)
    EXPECT_EQ(detail::tidy_typed_path(typed, home), expected) << typed;
}

// A blank fourth answer takes the output folder from the options rather than the built-in
// ./output.
TEST(DriverPrompts, BlankOutputAnswerGivesTheOutputFolderOption) {
  std::istringstream in("\n\n\n\n");
  std::ostringstream out;
  RunParams p = resolve_run_params(options_with("a.xlsx", "given"), true, in, out);
  EXPECT_EQ(p.output_folder, "given");
  EXPECT_EQ(p.input_path, "a.xlsx");
}

// Each case runs out of input at a different prompt: the first, the second, and then the fourth
// after three answers. InputEnded is thrown after a newline follows the last prompt shown. The
// third default is "a" because that template holds no {year}.
TEST(DriverPrompts, EndOfInputAtAnyPromptStopsAfterThatPrompt) {
  const std::pair<std::string, std::string> cases[] = {
      {"", PROMPT_UNITID + "\n"},
      {"1\n", PROMPT_UNITID + PROMPT_YEAR + "\n"},
      {"1\n2\n3\n", prompts("999999", "2019-20", "a", "./output") + "\n"},
  };
  for (const auto& [answers, printed] : cases) {
    std::istringstream in(answers);
    std::ostringstream out;
    EXPECT_THROW(resolve_run_params(options_with("a"), true, in, out), InputEnded);
    EXPECT_EQ(out.str(), printed);
  }
}

// Without prompts the template is still expanded with the year option, nothing is printed and in
// is not read.
TEST(DriverPrompts, NonInteractiveTakesTheOptionsWithoutPrompting) {
  std::istringstream in("should not be read\n");
  std::ostringstream out;
  CliOptions o = options_with("in/VORN_{year}.xlsx", "o", "555", "2030-31");
  RunParams p = resolve_run_params(o, false, in, out);
  EXPECT_EQ(p.unitid, "555");
  EXPECT_EQ(p.academic_year, "2030-31");
  EXPECT_EQ(p.input_path, "in/VORN_2030-31.xlsx");
  EXPECT_EQ(p.output_folder, "o");
  EXPECT_FALSE(p.interactive);
  EXPECT_EQ(out.str(), "");
}

// "~/" in an option value is the home folder, as in a typed answer, with and without prompts.
TEST(DriverPrompts, TildeInOptionValuesIsTheHomeFolder) {
  // The test needs a known home folder. The same in stream serves every call: the non-interactive
  // calls read nothing, so the interactive pass still finds its four blank answers.
  const std::string home = home_folder();
  ASSERT_FALSE(home.empty());
  std::istringstream in("\n\n\n\n");
  std::ostringstream out;
  for (bool interactive : {false, true}) {
    RunParams p =
        resolve_run_params(options_with("~/in/{year}.xlsx", "~/out"), interactive, in, out);
    EXPECT_EQ(p.input_path, home + "/in/2019-20.xlsx") << interactive;
    EXPECT_EQ(p.output_folder, home + "/out") << interactive;
  }
  // A lone "~" becomes the home folder itself, while "~" in the middle of a path stays as written.
  RunParams p = resolve_run_params(options_with("~", "a/~/b"), false, in, out);
  EXPECT_EQ(p.input_path, home);
  EXPECT_EQ(p.output_folder, "a/~/b");
}

// Only the exact text {year} is replaced, at every place it occurs. Other braces are kept, so
// {{year}} becomes {Y}, and an empty year just removes the placeholder.
TEST(DriverPrompts, YearTemplateReplacement) {
  const std::tuple<std::string, std::string, std::string> cases[] = {
      {"./testing/VORN_Template_AY{year}_test_version_full.xlsx", "2019-20",
       "./testing/VORN_Template_AY2019-20_test_version_full.xlsx"},
      {"plain/path.xlsx", "2019-20", "plain/path.xlsx"},
      {"{year}/{year}.xlsx", "2021-22", "2021-22/2021-22.xlsx"},
      {"{Year}{yea}{year}}{", "Y", "{Year}{yea}Y}{"},
      {"{{year}}", "Y", "{Y}"},
      {"a{year}", "", "a"},
  };
  for (const auto& [tmpl, year, expected] : cases)
    EXPECT_EQ(expand_input_template(tmpl, year), expected) << tmpl;
}

// Only an answer that is "no" in any letter case, after trimming spaces, tabs and a carriage
// return, stops the run. End of input also stops it. Every answer is preceded by the question and
// " (yes/no): ".
TEST(DriverPrompts, ConfirmContinueStopsOnlyOnNo) {
  const std::pair<std::string, bool> cases[] = {
      {"no\n", false},   {"No\n", false}, {"  NO  \n", false}, {"\tnO\r\n", false},
      {"n\n", true},     {"\n", true},    {"nope\n", true},    {"yes please\n", true},
      {"no no\n", true}, {"yes\n", true}, {"", false},  // end of input stops
  };
  for (const auto& [answer, expected] : cases) {
    std::istringstream in(answer);
    std::ostringstream out;
    EXPECT_EQ(confirm_continue("Continue?", true, in, out), expected) << answer;
    EXPECT_TRUE(out.str().starts_with("Continue? (yes/no): ")) << out.str();
  }
}

// Without interaction the answer is yes, nothing is printed and the stream position stays at 0, so
// nothing was read.
TEST(DriverPrompts, ConfirmContinueNonInteractiveIsSilent) {
  std::istringstream in("no\n");
  std::ostringstream out;
  EXPECT_TRUE(confirm_continue("Continue?", false, in, out));
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(in.tellg(), 0);
}

}  // namespace
}  // namespace vorn
