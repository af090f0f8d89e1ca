/*
 * Reads input lines, treats each as a command or as a cell to append, and dispatches it through a
 * fixed table of member-function pointers. Every editing command goes through Apply, which times
 * the edit plus EvaluateAll and prints the cells the worksheet reports as computed and kept.
 * Argument errors travel as UsageError, which Execute catches and prints either as a message or as
 * the command's usage line; other std::exception errors are printed too and input continues. Run
 * stores its stream in m_in while it runs, so :paste can read the lines that follow it.
 */
#include "session.hpp"

#include <charconv>
#include <chrono>
#include <cstdio>
#include <stdexcept>

#include "document_file.hpp"
#include "graph_file.hpp"
#include "report.hpp"

namespace calc {
namespace {

// Rows listed after an edit; a long list is summed up after this many.
constexpr std::size_t kMaxRowsShown = 20;

// A command that cannot run as typed; the message says why. Without a
// message, the command's usage line is shown instead.
struct UsageError {
  std::string message;
};

// Strips spaces, tabs and carriage returns from both ends; an all-blank input gives an empty view,
// e.g. "  :rm 3\r" becomes ":rm 3".
std::string_view Trim(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// Splits off the first word of `text`; `rest` gets the trimmed remainder.
std::string_view FirstWord(std::string_view text, std::string_view& rest) {
  // Example: "  3   x = 1 " returns "3" with rest "x = 1"; a single word leaves rest empty, and an
  // empty text returns an empty word.
  text = Trim(text);
  const std::size_t end = text.find_first_of(" \t");
  rest = end == std::string_view::npos ? std::string_view{} : Trim(text.substr(end));
  return text.substr(0, end);
}

int ParseInt(std::string_view word, std::string_view what) {
  int value = 0;
  // from_chars takes no leading spaces or '+', so "+3" and " 3" fail; an out-of-range value fails
  // through ec, and trailing text such as "3x" fails the end check.
  const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
  if (ec != std::errc{} || end != word.data() + word.size()) {
    throw UsageError{"expected " + std::string(what) + ", got '" + std::string(word) + "'"};
  }
  return value;
}

std::string Milliseconds(std::chrono::steady_clock::duration elapsed) {
  char buffer[32];
  // For example 1.5 ms of elapsed time prints as "1.50 ms".
  std::snprintf(buffer, sizeof buffer, "%.2f ms",
                std::chrono::duration<double, std::milli>(elapsed).count());
  return buffer;
}

std::string Plural(std::size_t count, const char* noun) {
  // Plural(1, "cell") gives "1 cell", Plural(3, "line") gives "3 lines".
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

constexpr const char* kHelp =
    "Commands (N is a line number as shown by :list):\n"
    "  :list               show every cell and its value\n"
    "  :set N CELL         replace line N\n"
    "  :insert N CELL      insert a line before line N\n"
    "  :append CELL        add a line at the end (so does a line that is no command)\n"
    "  :paste N            insert the lines that follow, up to a line '.', after line N\n"
    "                      (0: at the top), all in one edit\n"
    "  :rm N               remove line N\n"
    "  :lazy N on|off      make the cell on line N lazy or eager\n"
    "  :clear N DEPTH      drop the computed result of line N from chain link DEPTH\n"
    "  :dump FILE          append depman's node listing to FILE\n"
    "  :save FILE          write the document to FILE\n"
    "  :deps N             what line N reads and from which lines, and which lines read it\n"
    "  :graph FILE         write the dependency graph as Graphviz DOT text to FILE;\n"
    "                      FILE.svg: draw it with Graphviz's dot\n"
    "  :stats              depman's work counters since the last :stats\n"
    "  :cutoff values|strings\n"
    "                      keep a cell's readers when its value comes out equal (values),\n"
    "                      or only when its string does (strings, the default)\n"
    "  :help               this text\n"
    "  :quit               leave\n"
    "A cell: name = expression, several separated by ';', or a bare expression;\n"
    "'lazy ' in front makes it lazy, '#' starts a comment.\n";

}  // namespace

// One row of the command table: the name matched against the first word, the usage printed for a
// UsageError without message, the handler, and whether empty arguments are rejected before calling
// it.
struct Session::Command {
  std::string_view name;
  std::string_view usage;
  void (Session::*run)(std::string_view args);
  bool needs_args;
};

const Session::Command* Session::FindCommand(std::string_view name) {
  // :quit has no row because Execute handles it first; :paste is marked as not needing arguments
  // so that it still reads and drops its block when N is missing.
  static constexpr Command kCommands[] = {
      {":list", ":list", &Session::List, false},
      {":set", ":set N CELL", &Session::Set, true},
      {":insert", ":insert N CELL", &Session::Insert, true},
      {":append", ":append CELL", &Session::Append, true},
      {":paste", ":paste N", &Session::Paste, false},
      {":rm", ":rm N", &Session::Remove, true},
      {":lazy", ":lazy N on|off", &Session::Lazy, true},
      {":clear", ":clear N DEPTH", &Session::Clear, true},
      {":dump", ":dump FILE", &Session::Dump, true},
      {":save", ":save FILE", &Session::Save, true},
      {":deps", ":deps N", &Session::Deps, true},
      {":graph", ":graph FILE", &Session::Graph, true},
      {":stats", ":stats", &Session::Stats, false},
      {":cutoff", ":cutoff values|strings", &Session::Cutoff, true},
      {":help", ":help", &Session::Help, false},
  };
  for (const Command& command : kCommands) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

void Session::Run(std::istream& in, bool prompt) {
  m_in = &in;
  m_prompt = prompt;
  if (prompt) m_out << "depman-calc: type :help for commands\n";
  for (std::string input;;) {
    if (prompt) m_out << "> " << std::flush;
    // Stops at end of input or when Execute reports :quit; each command's output is flushed before
    // the next prompt.
    if (!std::getline(in, input) || !Execute(input)) break;
    m_out << std::flush;
  }
  // Cleared so that an Execute called outside Run makes ReadBlock return no lines.
  m_in = nullptr;
}

bool Session::Execute(const std::string& input) {
  const std::string_view line = Trim(input);
  if (line.empty()) return true;
  std::string_view args = line;
  std::string_view name = ":append";  // a line that is no command is a cell to append
  // Only a line starting with ':' is a command; any other line goes to :append whole, with args
  // the trimmed line.
  if (line.front() == ':') name = FirstWord(line, args);
  if (name == ":quit") return false;
  const Command* command = FindCommand(name);
  if (command == nullptr) {
    m_out << "error: unknown command '" << name << "' (:help lists them)\n";
    return true;
  }
  try {
    // The emptiness check comes before the call, so a handler with needs_args set never sees empty
    // args.
    if (command->needs_args && args.empty()) throw UsageError{};
    (this->*command->run)(args);
  } catch (const UsageError& error) {
    if (error.message.empty()) {
      m_out << "usage: " << command->usage << '\n';
    } else {
      m_out << "error: " << error.message << '\n';
    }
  } catch (const std::exception& error) {
    // Any other std::exception from parsing, the worksheet or file writing is reported as an error
    // and the session keeps going.
    m_out << "error: " << error.what() << '\n';
  }
  return true;
}

template <class Edit>
void Session::Apply(Edit edit) {
  // elapsed covers the edit and the evaluation, not the printing that follows.
  const auto start = std::chrono::steady_clock::now();
  edit();
  m_sheet.EvaluateAll();
  const auto elapsed = std::chrono::steady_clock::now() - start;
  const EditOutcome outcome = m_sheet.TakeOutcome();
  if (outcome.computed.empty()) {
    m_out << "recomputed nothing in " << Milliseconds(elapsed) << '\n';
  } else {
    m_out << "recomputed " << outcome.computed.size() << " of "
          << Plural(m_sheet.cell_count(), "cell") << " in " << Milliseconds(elapsed) << ":\n";
    // Both lists come from TakeOutcome in line order; each is cut after kMaxRowsShown rows with a
    // count of the rest.
    PrintCells(m_sheet, outcome.computed, m_out, kMaxRowsShown);
  }
  PrintKept(outcome.kept, m_out, kMaxRowsShown);
}

std::size_t Session::LineNumber(std::string_view word, int lowest, std::size_t past_end) const {
  const int number = ParseInt(word, "a line number");
  // Negative numbers fail the first test before the cast. Example with 5 lines: LineIndex(word)
  // accepts 1..5, LineIndex(word, 1) accepts 1..6 so Insert at 6 appends, and Paste's
  // LineNumber(args, 0, 0) accepts 0..5.
  if (number < lowest || static_cast<std::size_t>(number) > m_sheet.size() + past_end) {
    throw UsageError{"no line " + std::string(word) + " (the document has " +
                     Plural(m_sheet.size(), "line") + ")"};
  }
  return static_cast<std::size_t>(number);
}

std::size_t Session::LineIndex(std::string_view word, std::size_t past_end) const {
  return LineNumber(word, 1, past_end) - 1;
}

std::size_t Session::CellIndex(std::string_view word) const {
  const std::size_t index = LineIndex(word);
  // Blank and comment lines have no node, so commands that need one refuse them here.
  if (!m_sheet.line(index).is_cell()) {
    throw UsageError{"line " + std::string(word) + " is not a cell"};
  }
  return index;
}

void Session::List(std::string_view) { PrintCells(m_sheet, AllCells(m_sheet), m_out); }

void Session::Set(std::string_view args) {
  std::string_view cell;
  // The first word is the line number, the remainder the new cell text; a number alone gives the
  // usage line.
  const std::size_t index = LineIndex(FirstWord(args, cell));
  if (cell.empty()) throw UsageError{};
  Apply([&] { m_sheet.Replace(index, std::string(cell)); });
}

void Session::Insert(std::string_view args) {
  std::string_view cell;
  // past_end 1 allows N = size() + 1, which inserts after the last line.
  const std::size_t index = LineIndex(FirstWord(args, cell), 1);
  if (cell.empty()) throw UsageError{};
  Apply([&] { m_sheet.Insert(index, std::string(cell)); });
}

void Session::Append(std::string_view args) {
  Apply([&] { m_sheet.Append(std::string(args)); });
}

void Session::Paste(std::string_view args) {
  // The block is read first, so that after a mistyped N its lines are
  // dropped rather than run as commands and cells.
  std::vector<std::string> lines = ReadBlock();
  if (args.empty()) throw UsageError{};
  // Line 0 is the top: the lines go in before every other.
  const std::size_t after = LineNumber(args, 0, 0);
  Apply([&] { m_sheet.InsertLines(after, std::move(lines)); });
}

std::vector<std::string> Session::ReadBlock() {
  std::vector<std::string> lines;
  if (m_in == nullptr) return lines;
  for (std::string line;;) {
    // The '| ' prompt marks block input on a terminal; the '.' line ends the block and is not
    // kept, and end of input ends it too.
    if (m_prompt) m_out << "| " << std::flush;
    if (!std::getline(*m_in, line) || Trim(line) == ".") break;
    lines.push_back(std::move(line));
  }
  return lines;
}

void Session::Remove(std::string_view args) {
  std::string_view rest;
  const std::size_t index = LineIndex(FirstWord(args, rest));
  // Any word after N is a usage error rather than ignored.
  if (!rest.empty()) throw UsageError{};
  Apply([&] { m_sheet.Erase(index); });
}

void Session::Lazy(std::string_view args) {
  std::string_view mode;
  const std::size_t index = CellIndex(FirstWord(args, mode));
  // Only exactly 'on' or 'off' is accepted; the check runs after CellIndex, so a bad line number
  // is reported first.
  if (mode != "on" && mode != "off") throw UsageError{};
  Apply([&] { m_sheet.SetLazy(index, mode == "on"); });
}

void Session::Clear(std::string_view args) {
  std::string_view depth;
  const std::size_t index = CellIndex(FirstWord(args, depth));
  // An empty depth reaches ParseInt as an empty word and fails with an 'expected a chain depth'
  // message.
  const int32_t link = ParseInt(depth, "a chain depth");
  Apply([&] { m_sheet.ClearChain(index, link); });
}

void Session::Dump(std::string_view args) {
  m_sheet.Dump(std::string(args));
  // The count shown is cell_count, one node per cell line.
  m_out << "dumped " << Plural(m_sheet.cell_count(), "node") << " to " << args << '\n';
}

void Session::Save(std::string_view args) {
  WriteLines(m_sheet, std::string(args));
  m_out << "saved " << Plural(m_sheet.size(), "line") << " to " << args << '\n';
}

// args as a whole must be the line number; extra words make ParseInt fail.
void Session::Deps(std::string_view args) { PrintDependencies(m_sheet, CellIndex(args), m_out); }

void Session::Graph(std::string_view args) {
  WriteGraph(m_sheet.DotGraph(), std::string(args));
  m_out << "wrote the graph of " << Plural(m_sheet.cell_count(), "cell") << " to " << args << '\n';
}

// TakeStats resets the counters, so each :stats shows only the work since the previous one.
void Session::Stats(std::string_view) { PrintStats(m_sheet.TakeStats(), m_out); }

void Session::Cutoff(std::string_view args) {
  // Changes the test without calling Apply, so nothing is evaluated until the next edit.
  if (args != "values" && args != "strings") throw UsageError{};
  m_sheet.SetChangeTest(args == "values" ? depman::ChangeTest::VALUES
                                         : depman::ChangeTest::STRINGS);
  // depman remembers what a change test needs only from the next one on.
  m_out << "an edit now keeps the readers of a cell whose "
        << (args == "values" ? "value" : "string")
        << " comes out equal (a cell computed before may run once more)\n";
}

void Session::Help(std::string_view) { m_out << kHelp; }

}  // namespace calc
