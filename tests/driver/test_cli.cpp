// The built program run from outside, as a new user would run it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "driver/options.hpp"
#include "run_program.hpp"

namespace vorn {
namespace {

namespace fs = std::filesystem;
using testing::ProgramResult;
using testing::prompts;
using testing::split_lines;
using testing::TempDir;

// User and group id for the runs when the tests themselves run as the superuser, so that
// permission checks apply.
constexpr unsigned NOBODY = 65534;

// Runs the program in `dir`, outside any function environment unless `env` says otherwise.
ProgramResult run_in(const TempDir& dir, const std::vector<std::string>& args,
                     const std::optional<std::string>& input = std::nullopt,
                     std::optional<std::string> lambda_name = std::nullopt) {
  // AWS_LAMBDA_FUNCTION_NAME is removed when lambda_name is nullopt and set otherwise, even to an
  // empty text, which the function-environment test relies on.
  return testing::run_program(testing::run_vorn_binary(), args, dir.path(), input,
                              {{"AWS_LAMBDA_FUNCTION_NAME", lambda_name}});
}

TEST(DriverCli, HelpAndUsageErrors) {
  TempDir dir;
  ProgramResult help = run_in(dir, {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out, detail::help_text("run_vorn"));
  EXPECT_EQ(help.err, "");

  // An unknown option gives exit status 2, nothing on standard output, and the message as the last
  // error line.
  ProgramResult unknown = run_in(dir, {"--unit", "5", "--colour", "red"});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_EQ(unknown.out, "");
  EXPECT_EQ(split_lines(unknown.err).back(),
            "run_vorn: error: unrecognized arguments: --colour red");

  // --out is taken as a short form of --output-folder, which is why the message names the full
  // option; the usage error comes before any folder is made.
  ProgramResult missing = run_in(dir, {"--non-interactive", "--out"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(split_lines(missing.err).back(),
            "run_vorn: error: argument --output-folder: expected one argument");
  EXPECT_TRUE(testing::list_folder(dir.path()).empty());
}

TEST(DriverCli, MissingInputNonInteractive) {
  TempDir dir;
  // --non stands for --non-interactive and --out=results gives the value inline; with no template
  // given, the default path is built from the year, the output folder is still made, and the run
  // stops with status 1.
  ProgramResult r = run_in(dir, {"--non", "--out=results", "--unitid", "a b", "--year", "2021-22"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(split_lines(r.err),
            (std::vector<std::string>{
                "INFO:vorn_scripts.main:Starting VORN pipeline (UNITID=a b, AY=2021-22, "
                "output_folder=results)",
                "ERROR:vorn_scripts.main:Input file not found: "
                "./testing/VORN_Template_AY2021-22_test_version_full.xlsx"}));
  EXPECT_TRUE(fs::is_directory(dir / "results"));
}

TEST(DriverCli, PromptsAnsweredThroughAPipe) {
  TempDir dir;
  // A given --unitid is the first prompt's default; the year typed fills the input template.
  ProgramResult r =
      run_in(dir, {"--unitid", "555", "--input", "in/VORN_{year}.xlsx"}, "\n 2024-25 \n\n out \n");
  EXPECT_EQ(r.status, 1);
  // The year prompt shows 2019-20, yet the input prompt's default already uses the answered
  // 2024-25, since {year} is filled in after the year is read.
  EXPECT_EQ(r.out, prompts("555", "2019-20", "in/VORN_2024-25.xlsx", "./output"));
  EXPECT_EQ(split_lines(r.err),
            (std::vector<std::string>{
                "INFO:vorn_scripts.main:Starting VORN pipeline (UNITID=555, AY=2024-25, "
                "output_folder=out)",
                "ERROR:vorn_scripts.main:Input file not found: in/VORN_2024-25.xlsx"}));
  EXPECT_TRUE(fs::is_directory(dir / "out"));

  // Blank answers throughout: the defaults, output in ./output.
  r = run_in(dir, {}, "\n\n\n\n");
  EXPECT_EQ(r.out, prompts("999999", "2019-20",
                           "./testing/VORN_Template_AY2019-20_test_version_full.xlsx", "./output"));
  EXPECT_EQ(split_lines(r.err).front(),
            "INFO:vorn_scripts.main:Starting VORN pipeline (UNITID=999999, AY=2019-20, "
            "output_folder=./output)");
  EXPECT_TRUE(fs::is_directory(dir / "output"));

  // --unitid and --year given, blank answers: the run takes the given values.
  r = run_in(dir, {"--unitid", "100654", "--year", "2021-22", "--out", "res"}, "\n\n\n\n");
  EXPECT_EQ(r.out, prompts("100654", "2021-22",
                           "./testing/VORN_Template_AY2021-22_test_version_full.xlsx", "res"));
  EXPECT_EQ(split_lines(r.err).front(),
            "INFO:vorn_scripts.main:Starting VORN pipeline (UNITID=100654, AY=2021-22, "
            "output_folder=res)");
}

// Paths pasted with quotes or typed with "~/" reach the run usable: the quoted workbook is
// found and opened, and the output folder lands in the home folder.
TEST(DriverCli, QuotedAndHomePathsAtThePrompts) {
  TempDir dir;
  fs::create_directory(dir / "home");
  testing::write_text_file(dir / "my book.xlsx", "not a workbook");
  ProgramResult r =
      testing::run_program(testing::run_vorn_binary(), {}, dir.path(),
                           "\n\n'" + (dir / "my book.xlsx") + "'\n\"~/o u t\"\n",
                           {{"AWS_LAMBDA_FUNCTION_NAME", std::nullopt}, {"HOME", (dir / "home")}});
  EXPECT_EQ(r.status, 1);
  std::vector<std::string> err = split_lines(r.err);
  ASSERT_EQ(err.size(), 2u) << r.err;
  EXPECT_EQ(err[0],
            "INFO:vorn_scripts.main:Starting VORN pipeline (UNITID=999999, AY=2019-20, "
            "output_folder=" +
                (dir / "home") + "/o u t)");
  // The quoted file was reached and opened, so the failure is about its content rather than a file
  // not found.
  EXPECT_TRUE(err[1].starts_with("ERROR:vorn_scripts.main:Failed to load workbook: ")) << err[1];
  EXPECT_TRUE(fs::is_directory(dir / "home/o u t"));
}

TEST(DriverCli, EndOfInputAtAPromptEndsLikeAStopByTheUser) {
  TempDir dir;
  // Standard input is /dev/null, so the first prompt meets the end of input; the program ends the
  // prompt line, exits with status 0 and creates nothing.
  ProgramResult r = run_in(dir, {});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "Please enter your institution's ORBEL UNITID [999999]: \n");
  EXPECT_EQ(r.err, "INFO:vorn_scripts.main:Process terminated by user.\n");
  EXPECT_TRUE(testing::list_folder(dir.path()).empty());
}

TEST(DriverCli, FunctionEnvironmentNeverPrompts) {
  TempDir dir;
  // Any value of the variable, even an empty one, means the function environment: nothing is
  // prompted and the piped answers are ignored.
  for (std::string value : {"", "handler"}) {
    ProgramResult r = run_in(dir, {"--out", "o"}, "x\ny\nz\nw\n", value);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(split_lines(r.err).front(),
              "INFO:vorn_scripts.main:Starting VORN pipeline (UNITID=999999, AY=2019-20, "
              "output_folder=o)");
  }
}

TEST(DriverCli, UnusableInputsAndNamesStopWithStatusOne) {
  TempDir dir;
  testing::write_text_file(dir / "notes.xlsx", "not a workbook");
  // A text file named .xlsx is told apart from a workbook, and the message says how to save it
  // again.
  ProgramResult r = run_in(dir, {"--non", "--input", "notes.xlsx"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(
      split_lines(r.err).back(),
      "ERROR:vorn_scripts.main:Failed to load workbook: the file is a text file (such as CSV), "
      "not an Excel workbook: save it as an Excel Workbook (.xlsx) and run again");

  // A unit id such as ../up is refused as invalid, with only the starting line logged before it.
  r = run_in(dir, {"--non", "--input", "notes.xlsx", "--unitid", "../up"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(split_lines(r.err).size(), 2u);
  EXPECT_TRUE(split_lines(r.err).back().starts_with("ERROR:vorn_scripts.main:Invalid UNITID"));

  // An output folder path naming an existing file fails with the system's "Not a directory" text.
  r = run_in(dir, {"--non", "--input", "notes.xlsx", "--output-folder", "notes.xlsx"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(split_lines(r.err).back(),
            "ERROR:vorn_scripts.main:Output folder cannot be created: notes.xlsx (Not a "
            "directory)");
  // Only the default output folder appears beside the file, made by the runs that named no folder.
  EXPECT_EQ(testing::list_folder(dir.path()), (std::vector<std::string>{"notes.xlsx", "output"}));
}

TEST(DriverCli, OutputFolderWithoutWritePermission) {
  // Permissions do not bind the superuser: run the program as an ordinary user then.
  std::optional<unsigned> user;
  if (::geteuid() == 0) user = NOBODY;
  TempDir dir;
  // The scratch folder is opened to everyone so the ordinary user can enter it and reach the
  // program copies and the locked folder.
  fs::permissions(dir.path(), fs::perms::all);
  fs::create_directory(dir / "locked");
  // locked can be read and entered but not written, so both writing into it and making a subfolder
  // in it are refused.
  fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec |
                                      fs::perms::group_read | fs::perms::group_exec |
                                      fs::perms::others_read | fs::perms::others_exec);
  // The build folder may sit where an ordinary user cannot reach it (under /root, say): run a
  // copy placed in the test's own folder, which everybody may enter (the start program and the
  // program it starts, side by side).
  std::string program = testing::run_vorn_binary();
  if (user) {
    const fs::path built = fs::path(program).parent_path();
    for (const char* name : {"run_vorn", "run_vorn_program"}) {
      fs::copy_file(built / name, dir / name);
      fs::permissions(dir / name, fs::perms::owner_all | fs::perms::group_read |
                                      fs::perms::group_exec | fs::perms::others_read |
                                      fs::perms::others_exec);
    }
    program = dir / "run_vorn";
    // A --help run as that user first checks that the copied program can start at all, so a setup
    // problem is reported as such rather than as a wrong message.
    ASSERT_EQ(testing::run_program(program, {"--help"}, dir.path(), std::nullopt, {}, user).status,
              0)
        << "the program cannot be run as an ordinary user from " << dir.path();
  }
  const std::pair<std::string, std::string> cases[] = {
      {"locked",
       "ERROR:vorn_scripts.main:Output folder is not writable: locked (Permission "
       "denied)"},
      {"locked/sub",
       "ERROR:vorn_scripts.main:Output folder cannot be created: locked/sub "
       "(Permission denied)"},
  };
  // Each folder fails its own way: an existing folder that cannot be written, and a folder that
  // would have to be made inside it.
  for (const auto& [folder, message] : cases) {
    ProgramResult r = testing::run_program(program, {"--non", "--output-folder", folder},
                                           dir.path(), std::nullopt, {}, user);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(split_lines(r.err).size(), 2u) << r.err;
    EXPECT_EQ(split_lines(r.err).back(), message);
  }
}

}  // namespace
}  // namespace vorn
