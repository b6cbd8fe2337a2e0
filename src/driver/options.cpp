/*
 * Parses the long options from a table: each OPTIONS entry names a CliOptions member through a
 * pointer to member. parse_args() starts from _defaults() and overwrites those members as options
 * arrive. _classify() decides what each argument is and accepts exact names, unique prefixes and
 * name=value forms. Stray arguments and bad values end in _usage_error(), which prints the usage
 * and throws StopRun{STATUS_USAGE}. The same table feeds usage_text() and help_text(), so a new
 * entry shows up in parsing and in the help together.
 */
#include "driver/options.hpp"

#include <charconv>
#include <ostream>
#include <regex>

#include "constants/values.hpp"
#include "driver/exit_status.hpp"
#include "driver/run_params.hpp"

namespace vorn {
namespace {

// One long option: a text value stored in `value`, a flag stored in `flag`, or a count stored in
// `count`.
struct LongOption {
  std::string_view name;
  // Placeholder shown after the name in usage and help; it is empty for the flag, which takes no
  // value.
  std::string_view metavar;
  std::string_view help;
  // Exactly one of value, flag and count is set in each entry; parse_args() tests flag, then
  // count, and otherwise writes value.
  std::string CliOptions::*value = nullptr;
  bool CliOptions::*flag = nullptr;
  size_t CliOptions::*count = nullptr;  // a whole number of at least 1
};

// Most threads --threads accepts: far more than there are pieces of work to share.
constexpr size_t MAX_THREADS = 1024;

// Aggregate initialisation fills the pointers in order. A text option gives only `value`, the flag
// passes nullptr before `flag`, and the count option passes two nullptrs before `count`.
const LongOption OPTIONS[] = {
    {"--unitid", "UNITID", "ORBEL UNITID", &CliOptions::unitid},
    {"--year", "YEAR", "Academic year (e.g., 2019-20)", &CliOptions::year},
    {"--input", "INPUT", "Path template or full path to input Excel workbook", &CliOptions::input},
    {"--output-folder", "OUTPUT_FOLDER", "Specify the output directory for files produced",
     &CliOptions::output_folder},
    {"--non-interactive", "", "Run without user prompts", nullptr, &CliOptions::non_interactive},
    {"--threads", "THREADS", "Threads to use (default: one per core, up to 8)", nullptr, nullptr,
     &CliOptions::threads},
};

constexpr std::string_view HELP_SHORT = "-h";
constexpr std::string_view HELP_LONG = "--help";
constexpr std::string_view HELP_TEXT = "show this help message and exit";
constexpr int HELP_WIDTH = 78;     // text width of usage and help lines
constexpr int HELP_POSITION = 24;  // column where help texts start

// The starting values: an option given on the command line overwrites its field, while threads
// stays 0 and non_interactive stays false unless given.
CliOptions _defaults() {
  CliOptions o;
  o.unitid = DEFAULT_UNITID;
  o.year = DEFAULT_YEAR;
  o.input = INPUT_TEMPLATE;
  o.output_folder = OUTPUT_FOLDER;
  return o;
}

// What an argument is: a value, a known option (with a value after "="), or an unknown option.
struct Classified {
  // Positional is the default kind, so a default-constructed Classified stands for a plain value.
  enum Kind { Positional, Help, Option, Unknown, Ambiguous } kind = Positional;
  const LongOption* opt = nullptr;
  // Separates '--year=' (an explicit empty value) from '--year' given with no '=' at all.
  bool has_explicit = false;
  std::string explicit_value;
  std::string matches;  // the candidates of an ambiguous prefix
};

// Matches '-5', '-0.5' and '-.5' but not '-5.' or '-1e3', so such numbers pass as values rather
// than as unknown options.
bool _looks_like_negative_number(const std::string& arg) {
  static const std::regex NEGATIVE_NUMBER(R"(^-\d+$|^-\d*\.\d+$)");
  return std::regex_match(arg, NEGATIVE_NUMBER);
}

// Option names starting with `prefix`, the help option's included.
std::vector<std::string_view> _names_starting_with(std::string_view prefix) {
  // The help names are listed first, so they lead the candidates in an ambiguity message.
  std::vector<std::string_view> out;
  for (std::string_view help : {HELP_SHORT, HELP_LONG})
    if (help.starts_with(prefix)) out.push_back(help);
  for (const auto& opt : OPTIONS)
    if (opt.name.starts_with(prefix)) out.push_back(opt.name);
  return out;
}

// Exact lookup only: a name that is neither help form nor in OPTIONS comes back Unknown.
Classified _resolve(std::string_view name) {
  Classified c;
  if (name == HELP_SHORT || name == HELP_LONG) {
    c.kind = Classified::Help;
    return c;
  }
  for (const auto& opt : OPTIONS) {
    if (opt.name == name) {
      c.kind = Classified::Option;
      c.opt = &opt;
      return c;
    }
  }
  c.kind = Classified::Unknown;
  return c;
}

Classified _classify(const std::string& arg) {
  Classified c;
  // Anything not starting with '-', and a lone '-', is a value.
  if (arg.size() < 2 || arg[0] != '-') return c;
  std::string_view name = arg;
  size_t eq = arg.find('=');
  // Only the text before the first '=' is matched as a name: for '--year=2019-20' the name is
  // '--year' and the value is '2019-20'.
  if (eq != std::string::npos) name = std::string_view(arg).substr(0, eq);
  // An exact name wins over prefixes.
  Classified exact = _resolve(name);
  if (exact.kind == Classified::Unknown) {
    // Example: '--in' has the single candidate '--input' and resolves to it, while '--=x' gives
    // the name '--', which starts every long name, and is reported as ambiguous.
    std::vector<std::string_view> candidates = _names_starting_with(name);
    if (candidates.size() == 1) {
      exact = _resolve(candidates.front());
    } else if (candidates.size() > 1) {
      c.kind = Classified::Ambiguous;
      for (size_t i = 0; i < candidates.size(); ++i) {
        if (i) c.matches += ", ";
        c.matches += candidates[i];
      }
      return c;
    }
  }
  // A name found exactly or through a unique prefix takes the text after '=' in the same way.
  if (exact.kind != Classified::Unknown) {
    if (eq != std::string::npos) {
      exact.has_explicit = true;
      exact.explicit_value = arg.substr(eq + 1);
    }
    return exact;
  }
  // Not an option name: negative numbers and texts with spaces are values.
  if (_looks_like_negative_number(arg) || arg.find(' ') != std::string::npos) return c;
  c.kind = Classified::Unknown;
  return c;
}

// Gives '--year YEAR' for a text or count option and just '--non-interactive' for the flag.
std::string _invocation(const LongOption& opt) {
  std::string s(opt.name);
  if (!opt.metavar.empty()) s.append(" ").append(opt.metavar);
  return s;
}

// Writes the usage and then the message to err and never returns, so the Ambiguous case in
// parse_args() needs no break after calling it.
[[noreturn]] void _usage_error(std::string_view prog, std::ostream& err,
                               const std::string& message) {
  err << detail::usage_text(prog) << prog << ": error: " << message << "\n" << std::flush;
  throw StopRun{STATUS_USAGE};
}

// A count option's value: a whole number from 1 to MAX_THREADS, or a usage error.
size_t _count_value(std::string_view prog, std::ostream& err, const LongOption& opt,
                    const std::string& value) {
  size_t n = 0;
  // For an unsigned target from_chars accepts no sign or leading space and sets ec on overflow;
  // r.ptr must reach the end, so '4x' fails. Example: '0' parses but fails n < 1, '1025' fails the
  // upper bound, and '8' passes.
  auto r = std::from_chars(value.data(), value.data() + value.size(), n);
  if (r.ec != std::errc() || r.ptr != value.data() + value.size() || value.empty() || n < 1 ||
      n > MAX_THREADS)
    _usage_error(prog, err,
                 "argument " + std::string(opt.name) + ": invalid value: '" + value +
                     "' (a whole number from 1 to " + std::to_string(MAX_THREADS) + ")");
  return n;
}

}  // namespace

namespace detail {
std::string usage_text(std::string_view prog) {
  // The help option leads, then each table entry in table order, each bracketed, as in '[--year
  // YEAR]'.
  std::vector<std::string> parts{"[" + std::string(HELP_SHORT) + "]"};
  for (const auto& opt : OPTIONS) parts.push_back("[" + _invocation(opt) + "]");
  std::string head = "usage: " + std::string(prog);
  // Continuation lines start one column past 'usage: prog', under the first option.
  std::string indent(head.size() + 1, ' ');
  std::string text = head;
  size_t line_len = head.size();
  for (const auto& part : parts) {
    // A part wraps when it would pass the width, except when only the 'usage: prog' head is on the
    // line; the first part therefore always follows the head, even when it is too long.
    if (line_len + 1 + part.size() > static_cast<size_t>(HELP_WIDTH) && line_len > indent.size()) {
      text += "\n" + indent + part;
      line_len = indent.size() + part.size();
    } else {
      text += " " + part;
      line_len += 1 + part.size();
    }
  }
  return text + "\n";
}

std::string help_text(std::string_view prog) {
  std::string text = detail::usage_text(prog);
  text.append("\n").append(PROGRAM_DESCRIPTION).append("\n\noptions:\n");
  auto entry = [&](const std::string& invocation, std::string_view help) {
    // Invocations of up to 20 characters share a line with their help, padded to column 24. Longer
    // ones put the help on the next line at column 24: '--output-folder OUTPUT_FOLDER' has 29
    // characters, so it wraps.
    const size_t width = HELP_POSITION - 4;
    if (invocation.size() <= width) {
      text += "  " + invocation + std::string(width - invocation.size() + 2, ' ');
    } else {
      text += "  " + invocation + "\n" + std::string(HELP_POSITION, ' ');
    }
    text.append(help).append("\n");
  };
  // The help option is not in OPTIONS, so its entry is written first, by hand.
  entry(std::string(HELP_SHORT) + ", " + std::string(HELP_LONG), HELP_TEXT);
  for (const auto& opt : OPTIONS) entry(_invocation(opt), opt.help);
  return text + help_epilog();
}
}  // namespace detail

std::string help_epilog() {
  // s turns each constant into a std::string for concatenation; n formats the exit status numbers.
  auto s = [](auto v) { return std::string(v); };
  auto n = [](int v) { return std::to_string(v); };
  return "\ndefaults: --unitid " + s(DEFAULT_UNITID) + ", --year " + s(DEFAULT_YEAR) +
         ", --output-folder " + s(OUTPUT_FOLDER) + ",\n  --input " + s(INPUT_TEMPLATE) +
         "\n  (an interactive run asks for all four, showing these or the given values)\n" +
         "academic years known: " + s(KNOWN_ACADEMIC_YEARS.front()) + " to " +
         s(KNOWN_ACADEMIC_YEARS.back()) + " (another year runs with a warning)\n" +
         "exit status: " + n(STATUS_DONE) + " completed or stopped by the user, " +
         n(STATUS_FAILED) + " stopped by a failed check\n  or an unusable file (one ERROR line), " +
         n(STATUS_USAGE) + " command-line error, " + n(STATUS_UNEXPECTED) + " unexpected failure\n";
}

CliOptions parse_args(const std::vector<std::string>& args, std::string_view prog,
                      std::ostream& out, std::ostream& err) {
  // Each option overwrites its default as it is met, so a repeated option keeps its last value.
  CliOptions options = _defaults();
  std::vector<std::string> extras;
  bool only_values = false;  // after "--" every argument is a value
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Only the first '--' switches mode; a later '--' is kept as a value and ends up among the
    // extras.
    if (!only_values && arg == "--") {
      only_values = true;
      continue;
    }
    // After '--' nothing is classified, so a '--year' there counts as a stray argument.
    Classified c = only_values ? Classified{} : _classify(arg);
    switch (c.kind) {
      // Values and unknown options are both collected, so all of them are named together in one
      // error at the end.
      case Classified::Positional:
      case Classified::Unknown:
        extras.push_back(arg);
        break;
      case Classified::Ambiguous:
        _usage_error(
            prog, err,
            "ambiguous option: " + arg.substr(0, arg.find('=')) + " could match " + c.matches);
      case Classified::Help:
        out << detail::help_text(prog) << std::flush;
        // Help stops the run at once; arguments after it are not checked.
        throw StopRun{STATUS_DONE};
      case Classified::Option: {
        const LongOption& opt = *c.opt;
        if (opt.flag) {
          // '--non-interactive=yes' is refused rather than read as a value.
          if (c.has_explicit)
            _usage_error(prog, err,
                         "argument " + std::string(opt.name) + ": ignored explicit argument '" +
                             c.explicit_value + "'");
          options.*opt.flag = true;
        } else {
          std::string value;
          if (c.has_explicit) {
            value = c.explicit_value;
          } else if (i + 1 < args.size() && args[i + 1] != "--" &&
                     _classify(args[i + 1]).kind == Classified::Positional) {
            value = args[++i];
          } else {
            _usage_error(prog, err,
                         "argument " + std::string(opt.name) + ": expected one argument");
          }
          // The count option goes through _count_value(); every other option stores its text as
          // given.
          if (opt.count)
            options.*opt.count = _count_value(prog, err, opt, value);
          else
            options.*opt.value = value;
        }
        break;
      }
    }
  }
  // Strays are joined by spaces in their order: the arguments 'a' and '--bogus' give 'unrecognized
  // arguments: a --bogus'.
  if (!extras.empty()) {
    std::string joined;
    for (size_t i = 0; i < extras.size(); ++i) joined += (i ? " " : "") + extras[i];
    _usage_error(prog, err, "unrecognized arguments: " + joined);
  }
  return options;
}

}  // namespace vorn
