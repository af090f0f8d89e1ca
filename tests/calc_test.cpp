// Drives the depman-calc program: writes a document and a script for its
// standard input, runs the real binary and checks what it prints.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#ifdef DEPMAN_CALC_PATH

namespace {

namespace fs = std::filesystem;
using ::testing::EndsWith;
using ::testing::HasSubstr;

// `output` with the time of each edit ("in 0.42 ms") replaced by "in T ms".
std::string WithoutTimings(const std::string& output) {
  // Anchored at the start of one line, because each line is matched alone. The greedy group keeps
  // everything before the timing, so "recomputed 2 of 6 cells in 0.42 ms:" becomes "recomputed 2
  // of 6 cells in T ms:". A trailing colon survives because it lies outside the match. The regex
  // is static, so it is compiled once.
  static const std::regex kTiming("^recomputed (.*) in [0-9]+\\.[0-9]+ ms");
  std::string result;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) {
    // Only report lines go through the regex; every other line is copied as it is.
    result += line.starts_with("recomputed ")
                  ? std::regex_replace(line, kTiming, "recomputed $1 in T ms")
                  : line;
    // getline drops the newline and this puts it back on every line. So the result always ends
    // with a newline, even when the program's last line had none.
    result += '\n';
  }
  return result;
}

// Splits on newlines. A text that ends with a newline gives no empty last element, and an empty
// text gives no lines, which the tests' line counts rely on.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

struct CalcRun {
  // Holds the program's standard output and standard error together in one string, with the
  // timings replaced by "T".
  std::string output;  // standard output and standard error, timings replaced by "T"
  // The status the program exited with, or -1 when popen failed or the program did not exit
  // normally.
  int exit_code;
};

class CalcTest : public ::testing::Test {
 protected:
  // Each test gets its own directory under the system temp directory, named from the process id
  // and the test name, so test processes running at once do not share files.
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    m_dir = fs::temp_directory_path() /
            ("depman_calc_" + std::to_string(getpid()) + "_" + info->name());
    fs::create_directories(m_dir);
  }
  // Deletes the directory with everything written into it, such as doc.calc and stdin.txt.
  void TearDown() override { fs::remove_all(m_dir); }

  std::string WriteFile(const std::string& name, const std::string& content) const {
    const fs::path path = m_dir / name;
    // Binary mode writes the newlines byte for byte, and any earlier file of the same name is
    // overwritten.
    std::ofstream(path, std::ios::binary) << content;
    return path.string();
  }

  // Runs depman-calc with `args`, feeding it `input`, with the environment
  // variable assignments in `environment` ("NAME=value ...").
  CalcRun Run(const std::string& args, const std::string& input = "",
              const std::string& environment = "") const {
    // The environment assignments go before the command, so the shell sets them for this one run.
    // Only the program path and the stdin file are quoted here; `args` is pasted as given, so
    // callers quote their own paths. 2>&1 sends error messages into the same pipe.
    const std::string command = environment + " '" + DEPMAN_CALC_PATH + "' " + args + " < '" +
                                WriteFile("stdin.txt", input) + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    EXPECT_NE(pipe, nullptr);
    // A failed popen has already been recorded as a test failure; the empty output and -1 let the
    // caller's own checks fail too, without a crash.
    if (pipe == nullptr) return {"", -1};
    std::string output;
    char buffer[4096];
    // Reads until fread returns 0, at end of output or on error, so output of any size is
    // collected.
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
    const int status = pclose(pipe);
    // pclose returns a wait status. A program killed by a signal is reported as -1, so it never
    // passes for a normal exit code.
    return {WithoutTimings(output), WIFEXITED(status) ? WEXITSTATUS(status) : -1};
  }

  // Runs an interactive session on `document` and returns what it printed.
  std::string Session(const std::string& document, const std::string& script,
                      const std::string& options = "") const {
    // The document goes to doc.calc and `script` becomes standard input; `options` are added after
    // -i.
    const CalcRun run = Run("'" + WriteFile("doc.calc", document) + "' -i " + options, script);
    // A session that fails still returns its output, so the caller's checks show what was printed.
    EXPECT_EQ(run.exit_code, 0) << run.output;
    return run.output;
  }

 private:
  fs::path m_dir;
};

// The printed row of the cell on line `number` (the first one, when several are printed).
std::string Row(const std::string& output, int number) {
  const std::regex row("^ +" + std::to_string(number) + "  .*");
  for (const std::string& line : Lines(output)) {
    if (std::regex_match(line, row)) return line;
  }
  // Returns a readable text instead of failing here, so an EndsWith check on it fails with a
  // message naming the line.
  return "(no row for line " + std::to_string(number) + ")";
}

// Like HasSubstr, but a failure shows only the missing text: outputs can be megabytes.
::testing::AssertionResult Contains(const std::string& output, const std::string& text) {
  if (output.find(text) != std::string::npos) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the output lacks:\n" << text;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened reads as an empty string, so a check on its contents fails rather
  // than throwing.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Without -i the program prints each cell's row of the file and exits. The expected text pins the
// layout: numbers right-aligned, long formulas cut off with an ellipsis, values in one column.
// Only cells get rows, so the numbers skip.
TEST_F(CalcTest, BundledExamplesEvaluate) {
  const struct {
    const char* file;
    const char* expected;
  } kExamples[] = {
      {"loan.calc",
       "   4  principal = 250000                            250000\n"
       "   5  annual_rate = 4.5                             4.5\n"
       "   6  years = 25                                    25\n"
       "   8  rate = annual_rate / 100 / 12                 0.00375\n"
       "   9  months = years * 12                           300\n"
       "  10  payment = principal * rate / (1 - (1 + rate\u2026  1389.581195\n"
       "  11  total_interest = payment * months - princip\u2026  166874.3585\n"
       "  14  balance = principal                           250000\n"
       "  15  interest = balance * rate; balance = balanc\u2026  "
       "interest = 937.5, balance = 249547.9188\n"
       "  16  interest = balance * rate; balance = balanc\u2026  "
       "interest = 935.8046955, balance = 249094.1423\n"
       "  17  interest = balance * rate; balance = balanc\u2026  "
       "interest = 934.1030336, balance = 248638.6641\n"
       "  18  paid_off = principal - balance                1361.335856\n"
       "  21  annual_rate = 3.9                             3.9\n"
       "  22  rate = annual_rate / 100 / 12                 0.00325\n"
       "  23  new_payment = balance * rate / (1 - (1 + ra\u2026  1306.476164\n"
       "  24  monthly_saving = payment - new_payment        83.105031\n"
       "  27  lazy payoff_months = ln(new_payment / (new_\u2026  (lazy, not computed)\n"
       "  28  summary = \"pay \" & round(new_payment, 2) & \u2026  "
       "\"pay 1306.48 a month, 83.11 less\"\n"},
      {"units.calc",
       "   2  distance_km = 42.195                          42.195\n"
       "   3  unit = \"mi\"                                   \"mi\"\n"
       "   4  factor = if(unit == \"mi\", 0.621371, 1)        0.621371\n"
       "   5  distance = round(distance_km * factor, 2)     26.22\n"
       "   6  label = distance & \" \" & unit                 \"26.22 mi\"\n"
       "  10  kind = if(distance_km > 40, \"marathon\", \"sh\u2026  \"marathon\"\n"
       "  11  title = \"The \" & kind & \" of Athens\"          \"The marathon of Athens\"\n"},
  };
  for (const auto& example : kExamples) {
    SCOPED_TRACE(example.file);
    // DEPMAN_EXAMPLES_DIR is defined at build time, next to DEPMAN_CALC_PATH.
    const CalcRun run = Run(std::string("'") + DEPMAN_EXAMPLES_DIR + "/" + example.file + "'");
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.output, example.expected);
  }
}

TEST_F(CalcTest, RedefinitionIsSeenOnlyByLaterCellsAndEditsRecomputeOnlyDependents) {
  const std::string output = Session(
      "rate = 0.05\n"
      "a = rate * 100\n"
      "c = 7; d = c * 2\n"
      "rate = 0.1\n"
      "b = rate * 100\n"
      "e = d + a\n",
      ":set 4 rate = 0.2\n"
      ":set 1 rate = 0.01\n"
      ":set 3 c = 8; d = c * 3\n");
  EXPECT_EQ(output,
            "  1  rate = 0.05       0.05\n"
            "  2  a = rate * 100    5\n"
            "  3  c = 7; d = c * 2  c = 7, d = 14\n"
            "  4  rate = 0.1        0.1\n"
            "  5  b = rate * 100    10\n"
            "  6  e = d + a         19\n"
            // The later definition reaches only the cell below it...
            "recomputed 2 of 6 cells in T ms:\n"
            "  4  rate = 0.2      0.2\n"
            "  5  b = rate * 100  20\n"
            // ...and the earlier one only the cells between the two, and theirs.
            "recomputed 3 of 6 cells in T ms:\n"
            "  1  rate = 0.01     0.01\n"
            "  2  a = rate * 100  1\n"
            "  6  e = d + a       15\n"
            "recomputed 2 of 6 cells in T ms:\n"
            "  3  c = 8; d = c * 3  c = 8, d = 24\n"
            "  6  e = d + a         25\n");
}

TEST_F(CalcTest, LazyCellIsComputedOnlyWhenALaterCellReadsIt) {
  const std::string output = Session("x = 2\nlazy big = x * 1000\ny = x + 1\n",
                                     ":append z = big + 1\n"
                                     ":rm 4\n"
                                     ":set 1 x = 5\n"
                                     ":list\n",
                                     "--trace");
  EXPECT_EQ(output,
            "#1 computing\n#1 done\n#3 computing\n#3 done\n"
            "  1  x = 2                2\n"
            "  2  lazy big = x * 1000  (lazy, not computed)\n"
            "  3  y = x + 1            3\n"
            // z reads big, which is computed inside z's computation.
            "#4 computing\n#2 computing\n#2 done\n#4 done\n"
            "recomputed 2 of 4 cells in T ms:\n"
            "  2  lazy big = x * 1000  2000\n"
            "  4  z = big + 1          2001\n"
            "recomputed nothing in T ms\n"
            // With no reader left, big is marked invalid but not computed.
            "#2 invalid\n#3 invalid\n#2 invalid\n#3 invalid\n"
            "#1 computing\n#1 done\n#3 computing\n#3 done\n"
            "recomputed 2 of 3 cells in T ms:\n"
            "  1  x = 5      5\n"
            "  3  y = x + 1  6\n"
            "  1  x = 5                5\n"
            "  2  lazy big = x * 1000  (lazy, not computed)\n"
            "  3  y = x + 1            6\n");
}

TEST_F(CalcTest, LazyAndClearCommandsChangeWhatIsComputed) {
  const std::string output = Session("x = 2\ny = x * 3\n",
                                     ":lazy 2 on\n"
                                     ":set 1 x = 4\n"
                                     ":lazy 2 off\n"
                                     ":clear 1 0\n"
                                     ":quit\n"
                                     ":list\n");
  EXPECT_EQ(output,
            "  1  x = 2      2\n"
            "  2  y = x * 3  6\n"
            "recomputed nothing in T ms\n"
            "recomputed 1 of 2 cells in T ms:\n"
            "  1  x = 4  4\n"
            "recomputed 1 of 2 cells in T ms:\n"
            "  2  y = x * 3  12\n"
            // Clearing drops the cell's result and invalidates its readers.
            "recomputed 2 of 2 cells in T ms:\n"
            "  1  x = 4      4\n"
            "  2  y = x * 3  12\n");
}

TEST_F(CalcTest, EqualStringResultStopsRecomputation) {
  // With x = 2, y's string is still "pos", so d's change test keeps it and it is not run. With x =
  // -1, y becomes "neg" and all three cells run.
  const std::string output = Session(
      "x = 1\n"
      "y = if(x > 0, \"pos\", \"neg\")\n"
      "d = y & \"!\"\n",
      ":set 1 x = 2\n"
      ":set 1 x = -1\n");
  EXPECT_EQ(output,
            "  1  x = 1                        1\n"
            "  2  y = if(x > 0, \"pos\", \"neg\")  \"pos\"\n"
            "  3  d = y & \"!\"                  \"pos!\"\n"
            "recomputed 2 of 3 cells in T ms:\n"
            "  1  x = 2                        2\n"
            "  2  y = if(x > 0, \"pos\", \"neg\")  \"pos\"\n"
            // d's change test found y's string the same: it is kept, not run.
            "kept 1 cell without recomputing: line 3\n"
            "recomputed 3 of 3 cells in T ms:\n"
            "  1  x = -1                       -1\n"
            "  2  y = if(x > 0, \"pos\", \"neg\")  \"neg\"\n"
            "  3  d = y & \"!\"                  \"neg!\"\n");
}

TEST_F(CalcTest, UntakenBranchOfIfIsNoDependency) {
  const std::string output = Session("flag = 1\nv = if(flag, 5, missing)\n",
                                     ":insert 2 missing = 3\n"
                                     ":set 1 flag = 0\n");
  EXPECT_EQ(output,
            "  1  flag = 1                  1\n"
            "  2  v = if(flag, 5, missing)  5\n"
            "recomputed 1 of 3 cells in T ms:\n"
            "  2  missing = 3  3\n"
            "recomputed 2 of 3 cells in T ms:\n"
            "  1  flag = 0                  0\n"
            "  3  v = if(flag, 5, missing)  3\n");
}

TEST_F(CalcTest, EvaluationErrorsStayInTheirCellsAndNameTheirOrigin) {
  const struct {
    const char* cell;
    const char* value;
  } kCases[] = {
      {"a = 1 / 0", "#error: division by zero"},
      {"a = 5 % 0", "#error: division by zero"},
      {"a = rate * 2", "#error: unknown name 'rate'"},
      {"a = \"x\" + 1", "#error: type error: '+' needs a number, got a string"},
      {"a = -\"x\"", "#error: type error: '-' needs a number, got a string"},
      {"a = \"x\" < 1", "#error: type error: cannot compare a string with a number"},
      {"a = if(\"yes\", 1, 2)", "#error: type error: if needs a number, got a string"},
      {"a = sqrt(-1)", "#error: sqrt of a negative number"},
      {"a = ln(0)", "#error: ln of a number that is not positive"},
      {"a = 10 ^ 400", "#error: '^': result out of range"},
      {"a = 1; b = a / 0", "a = 1, b = #error: division by zero"},
  };
  // Each document is the bad cell followed by "ok = 6 * 7". Row 1 must end with the error, and row
  // 2 must still show 42, so an error never spreads to a cell that does not read it.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.cell);
    // Empty script: only the listing printed at the start of the session is checked.
    const std::string output = Session(std::string(c.cell) + "\nok = 6 * 7\n", "");
    EXPECT_THAT(Row(output, 1), EndsWith(c.value));
    EXPECT_THAT(Row(output, 2), EndsWith("  42"));
  }

  // Readers name the cell and name where the error arose, however far away.
  const std::string output = Session(
      "rate = 1 / 0\n"
      "pay = rate * 2\n"
      "total = pay + 1\n"
      "fine = 3 * 4\n",
      ":set 1 rate = 1 / 4\n");
  // Both pay and total name rate and its line, not the cell they read directly: the error carries
  // its origin down the chain. fine reads none of them and shows 12.
  EXPECT_THAT(Row(output, 2), EndsWith("#error: 'rate' (line 1): division by zero"));
  EXPECT_THAT(Row(output, 3), EndsWith("#error: 'rate' (line 1): division by zero"));
  EXPECT_THAT(Row(output, 4), EndsWith("  12"));
  // The fix recomputes 3 of the 4 cells: rate 0.25, pay 0.5, total 1.5. fine is not run again.
  EXPECT_THAT(output, HasSubstr("recomputed 3 of 4 cells in T ms:\n"
                                "  1  rate = 1 / 4     0.25\n"
                                "  2  pay = rate * 2   0.5\n"
                                "  3  total = pay + 1  1.5\n"));
}

TEST_F(CalcTest, MalformedCellsBecomeSyntaxErrors) {
  const struct {
    std::string cell;
    std::string value;
  } kCases[] = {
      {"x = = 3", "syntax error: expected a value, found '='"},
      {"x = 1 = 2", "syntax error: unexpected '=' (compare with ==)"},
      {"= 5", "syntax error: expected a value, found '='"},
      {"x = 1 2", "syntax error: expected an operator or ';', found '2'"},
      {"x = (1 + 2", "syntax error: expected ')', found end of line"},
      {"x = \"abc", "syntax error: unterminated string"},
      {"x = 3 $ 4", "syntax error: unexpected character '$'"},
      {"x = 1.2.3", "syntax error: malformed number '1.2.3'"},
      {"x = foo(1)", "syntax error: unknown function 'foo'"},
      {"x = sqrt(1, 2)", "syntax error: sqrt takes 1 argument"},
      {"x = round()", "syntax error: round takes 1 or 2 arguments"},
      {"x = if(1, 2)", "syntax error: if takes 3 arguments: if(condition, then, else)"},
      {";", "syntax error: empty cell"},
      {"x = " + std::string(300, '(') + "1" + std::string(300, ')'),
       "syntax error: formula nested too deeply"},
  };
  std::string document;
  // Malformed case i is on document line i + 1, then come a valid cell with a trailing comment and
  // a reader of x.
  for (const auto& c : kCases) document += c.cell + "\n";
  document += "ok = 1 + 1  # a comment\ny = x & \"?\"\n";
  const std::string output = Session(document, "");
  for (std::size_t i = 0; i < std::size(kCases); ++i) {
    SCOPED_TRACE(kCases[i].cell);
    EXPECT_THAT(Row(output, static_cast<int>(i) + 1), EndsWith("#error: " + kCases[i].value));
  }
  const int ok_line = static_cast<int>(std::size(kCases)) + 1;
  // The trailing "# a comment" is ignored, and ok evaluates to 2.
  EXPECT_THAT(Row(output, ok_line), EndsWith("  2"));
  // A malformed cell still defines its name, so its readers see the error.
  EXPECT_THAT(Row(output, ok_line + 1), EndsWith("#error: 'x' (line 14): " + kCases[13].value));
}

TEST_F(CalcTest, UsageErrorsSayWhatIsWrong) {
  // The name is assumed not to exist in the temp directory. The error text is strerror's ENOENT
  // wording as printed by the C library.
  const std::string missing = (fs::temp_directory_path() / "depman_calc_no_such.calc").string();
  const struct {
    std::string args;
    int exit_code;
    std::string output;
  } kCases[] = {
      {"'" + missing + "'", 1,
       "depman-calc: cannot open '" + missing + "': No such file or directory\n"},
      {"'" + fs::temp_directory_path().string() + "'", 1,
       "depman-calc: cannot read '" + fs::temp_directory_path().string() +
           "': it is a directory\n"},
      {"--frobnicate", 2, "depman-calc: unknown option '--frobnicate' (--help shows usage)\n"},
      {"a.calc b.calc", 2,
       "depman-calc: more than one FILE: 'a.calc' and 'b.calc' (--help shows usage)\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.args);
    // Exit code 1 covers a file that cannot be read; 2 covers a bad command line. Both pass no -i,
    // so no session starts.
    const CalcRun run = Run(c.args);
    EXPECT_EQ(run.exit_code, c.exit_code);
    EXPECT_EQ(run.output, c.output);
  }
}

TEST_F(CalcTest, BadCommandsAreReportedAndTheSessionCarriesOn) {
  const std::string output = Session("x = 1\n# a comment\n",
                                     ":frob\n"
                                     ":set\n"
                                     ":set 9 x = 2\n"
                                     ":rm two\n"
                                     ":rm 1 2\n"
                                     ":lazy 2 on\n"
                                     ":lazy 1 maybe\n"
                                     ":clear 1 deep\n"
                                     ":save /nonexistent-dir/x.calc\n"
                                     ":dump /nonexistent-dir/x.txt\n"
                                     "y = x + 1\n");
  const std::vector<std::string> lines = Lines(output);
  // 13 = 1 listing row + 10 error or usage lines + the report header and row for the appended
  // cell.
  ASSERT_EQ(lines.size(), 13u) << output;
  EXPECT_EQ(lines[1], "error: unknown command ':frob' (:help lists them)");
  EXPECT_EQ(lines[2], "usage: :set N CELL");
  EXPECT_EQ(lines[3], "error: no line 9 (the document has 2 lines)");
  EXPECT_EQ(lines[4], "error: expected a line number, got 'two'");
  EXPECT_EQ(lines[5], "usage: :rm N");
  EXPECT_EQ(lines[6], "error: line 2 is not a cell");
  EXPECT_EQ(lines[7], "usage: :lazy N on|off");
  EXPECT_EQ(lines[8], "error: expected a chain depth, got 'deep'");
  EXPECT_THAT(lines[9], HasSubstr("error: cannot write '/nonexistent-dir/x.calc'"));
  // Only the error prefix of the failed dump is pinned, not its wording.
  EXPECT_THAT(lines[10], HasSubstr("error: "));
  EXPECT_EQ(lines[11], "recomputed 1 of 2 cells in T ms:");
  EXPECT_EQ(lines[12], "  3  y = x + 1  2");
}

TEST_F(CalcTest, SaveWritesTheDocumentAndDumpListsItsNodes) {
  const std::string document = "# rates\nrate = 2\n\nlazy twice = rate * 2\n";
  const std::string saved = (fs::temp_directory_path() / "depman_calc_saved.calc").string();
  const std::string dumped = (fs::temp_directory_path() / "depman_calc_dump.txt").string();
  Session(document, ":save " + saved + "\n:dump " + dumped + "\n");
  EXPECT_EQ(ReadFile(saved), document);
  EXPECT_THAT(ReadFile(dumped), HasSubstr("Handle 1: rate = 2\n\nHandle 2: lazy twice = rate * 2"));
  fs::remove(saved);
  fs::remove(dumped);
}

TEST_F(CalcTest, DepsShowsWhereALineReadsItsNamesAndWhichLinesReadIt) {
  const std::string output = Session(
      "rate = 0.05\n"
      "# rates\n"
      "a = rate * 100\n"
      "rate = 0.1\n"
      "b = rate + a + missing\n"
      "lazy c = b * 2\n"
      "x = 1; y = x + 1\n"
      "z = x + y\n",
      ":deps 1\n:deps 4\n:deps 5\n:deps 6\n:deps 7\n:rm 4\n:deps 4\n");
  EXPECT_EQ(output.substr(output.find("line 1 ")),
            "line 1  rate = 0.05\n"
            "  reads nothing\n"
            "  line 3 reads rate\n"
            // The later definition takes the readers below it.
            "line 4  rate = 0.1\n"
            "  reads nothing\n"
            "  line 5 reads rate\n"
            "line 5  b = rate + a + missing\n"
            "  reads rate from line 4\n"
            "  reads a from line 3\n"
            "  reads missing, which no line above defines\n"
            "  no line reads it\n"
            "line 6  lazy c = b * 2\n"
            "  reads nothing yet (lazy, not computed)\n"
            "  no line reads it\n"
            // y's read of x is the cell's own: only the line below reads from it.
            "line 7  x = 1; y = x + 1\n"
            "  reads nothing\n"
            "  line 8 reads x\n"
            "  line 8 reads y\n"
            "recomputed 1 of 6 cells in T ms:\n"
            "  4  b = rate + a + missing  #error: unknown name 'missing'\n"
            // With the second rate gone, b reads the first, and its line number moved up.
            "line 4  b = rate + a + missing\n"
            "  reads rate from line 1\n"
            "  reads a from line 3\n"
            "  reads missing, which no line above defines\n"
            "  no line reads it\n");
}

// Whether `program` can be run from PATH.
bool OnPath(const std::string& program) {
  // `command -v` exits 0 only when the shell finds the program. Its output is discarded, and the
  // name is pasted in unquoted.
  return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

TEST_F(CalcTest, GraphWritesTheDotText) {
  const std::string graph = (fs::temp_directory_path() / "depman_calc_graph.dot").string();
  // A .dot target gets the DOT text as it is. nope has no definer, so it appears as a plaintext
  // node that feeds b.
  const std::string output = Session("rate = 2\nb = rate + nope\n", ":graph " + graph + "\n");
  EXPECT_THAT(output, EndsWith("wrote the graph of 2 cells to " + graph + "\n"));
  EXPECT_EQ(ReadFile(graph),
            "digraph depman {\n"
            "  node [shape=box];\n"
            "  n1 [label=\"1: rate = 2\", style=filled, fillcolor=palegreen, "
            "tooltip=\"up to date\"];\n"
            "  n2 [label=\"2: b = rate + nope\", style=filled, fillcolor=palegreen, "
            "tooltip=\"up to date\"];\n"
            "  missing1 [label=\"nope\", shape=plaintext, tooltip=\"not defined\"];\n"
            "  n1 -> n2 [label=\"rate\"];\n"
            "  missing1 -> n2 [label=\"nope\"];\n"
            "}\n");
  fs::remove(graph);
}

TEST_F(CalcTest, GraphRendersSvgWithGraphviz) {
  // Skipped rather than failed when Graphviz is absent, because the SVG rendering needs dot.
  if (!OnPath("dot")) GTEST_SKIP() << "Graphviz's dot is not on PATH";
  const std::string svg = (fs::temp_directory_path() / "depman_calc_graph.svg").string();
  // The second target's directory does not exist, so dot fails with exit status 1. The program
  // reports this and the session continues with exit code 0.
  const std::string output =
      Session("rate = 2\nb = rate * 3\n", ":graph " + svg + "\n:graph /nonexistent-dir/x.svg\n");
  EXPECT_TRUE(Contains(output, "wrote the graph of 2 cells to " + svg + "\n"));
  EXPECT_TRUE(Contains(output,
                       "error: cannot render '/nonexistent-dir/x.svg': dot failed with "
                       "exit status 1\n"));
  const std::string picture = ReadFile(svg);
  EXPECT_THAT(picture, HasSubstr("<svg"));
  EXPECT_THAT(picture, HasSubstr("b = rate * 3"));
  fs::remove(svg);
}

TEST_F(CalcTest, GraphSaysSoWhenDotIsMissing) {
  const std::string svg = (fs::temp_directory_path() / "depman_calc_no_dot.svg").string();
  // Run, not Session, so that the environment can be set. The program is started by its full path
  // and the shell is started by popen, so the empty PATH hides only dot.
  const CalcRun run = Run("'" + WriteFile("doc.calc", "x = 1\n") + "' -i", ":graph " + svg + "\n",
                          "PATH=/nonexistent-dir");
  EXPECT_EQ(run.output, "  1  x = 1  1\nerror: cannot render '" + svg +
                            "': Graphviz's dot is not on PATH (install graphviz)\n");
  // No SVG file may be left behind when dot could not be run.
  EXPECT_FALSE(fs::exists(svg));
}

TEST_F(CalcTest, StatsCountTheEnginesWorkSinceTheLastStats) {
  // Each :stats reports the work since the previous one and then starts again from zero, so the
  // third :stats prints only zeros.
  const std::string output = Session(
      "x = 1\n"
      "y = if(x > 0, \"p\", \"n\")\n"
      "z = y & \"!\"\n",
      ":stats\n:set 1 x = 2\n:stats\n:stats\n");
  // Builds the six-line block :stats prints, in its fixed order, from the expected counts.
  const auto stats = [](int run, int tests, int kept, int links, int notices, int lookups) {
    return "  actions run       " + std::to_string(run) + "\n  change tests      " +
           std::to_string(tests) + "\n  results kept      " + std::to_string(kept) +
           "\n  links invalidated " + std::to_string(links) + "\n  invalid notices   " +
           std::to_string(notices) + "\n  lookups           " + std::to_string(lookups) + "\n";
  };
  EXPECT_TRUE(
      Contains(output, "  3  z = y & \"!\"              \"p!\"\n" + stats(3, 0, 0, 0, 0, 2)));
  // The edit runs x and y; z's change test finds y's string unchanged.
  EXPECT_THAT(output, EndsWith("kept 1 cell without recomputing: line 3\n" +
                               stats(2, 2, 1, 2, 4, 1) + stats(0, 0, 0, 0, 0, 0)));
}

TEST_F(CalcTest, CutoffValuesKeepsTheReadersOfAnEqualNumber) {
  // x goes 1.2, then 1.4, then 1.3, and round(x) is 1 each time. Comparing strings only, z reruns
  // anyway; comparing values, z is kept.
  const std::string kAllRecomputed =
      "recomputed 3 of 3 cells in T ms:\n"
      "  1  x = 1.3         1.3\n"
      "  2  y = round(x)    1\n"
      "  3  z = y * 10 + 1  11\n";
  const std::string kReadersKept =
      "recomputed 2 of 3 cells in T ms:\n"
      "  1  x = 1.3       1.3\n"
      "  2  y = round(x)  1\n"
      "kept 1 cell without recomputing: line 3\n";
  const struct {
    const char* options;
    const char* commands;
    std::string report;
  } kCases[] = {
      {"", "", kAllRecomputed},
      {"--values", "", kReadersKept},
      {"", ":cutoff values\n", kReadersKept},
      {"--values", ":cutoff strings\n", kAllRecomputed},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.options) + " " + c.commands);
    // The report of the second edit: a link computed before a switch may
    // run once more, as z does in the first edit after ":cutoff values".
    const std::string output =
        Session("x = 1.2\ny = round(x)\nz = y * 10 + 1\n",
                std::string(c.commands) + ":set 1 x = 1.4\n:set 1 x = 1.3\n", c.options);
    // rfind picks the last report, the one for the second edit. The first edit after a switch may
    // still rerun z.
    EXPECT_EQ(output.substr(output.rfind("recomputed")), c.report);
  }
}

TEST_F(CalcTest, PasteInsertsAfterLineNAndTellsEachInvalidatedCellOnce) {
  // Each :paste block runs until a line holding only "." or the end of the input. Its cells are
  // inserted after line N as one edit, so y hears of both new x definitions in a single notice.
  const std::string output = Session("x = 1\ny = x * 2\n",
                                     ":paste 1\nx = 2\nx = 3\n.\n"
                                     ":paste 0\n# top\n.\n"
                                     // The end of the input ends the last block too.
                                     ":paste 5\nz = y\n",
                                     "--trace");
  // Starts at y's row in the initial listing, skipping the row for x.
  EXPECT_EQ(output.substr(output.find("  2  y = x * 2  2\n")),
            "  2  y = x * 2  2\n"
            // Both new definitions of x invalidate y: inside one batch, it hears of it once.
            "#4 invalid\n"
            "#2 computing\n#2 done\n#3 computing\n#3 done\n#4 computing\n#4 done\n"
            "recomputed 3 of 4 cells in T ms:\n"
            "  2  x = 2      2\n"
            "  3  x = 3      3\n"
            "  4  y = x * 2  6\n"
            "recomputed nothing in T ms\n"
            "#6 computing\n#6 done\n"
            "recomputed 1 of 5 cells in T ms:\n"
            "  6  z = y  6\n");
}

TEST_F(CalcTest, NewCommandsRejectBadArgumentsAndAMistypedPasteDropsItsBlock) {
  const struct {
    std::string script;
    std::string response;
  } kCases[] = {
      {":deps\n", "usage: :deps N"},
      {":deps 2\n", "error: line 2 is not a cell"},
      {":graph\n", "usage: :graph FILE"},
      {":graph /nonexistent-dir/x.dot\n",
       "error: cannot write '/nonexistent-dir/x.dot': No such file or directory"},
      {":cutoff maybe\n", "usage: :cutoff values|strings"},
      {":paste\nz = 1\n.\n", "usage: :paste N"},
      {":paste 3\nz = 1\n.\n", "error: no line 3 (the document has 2 lines)"},
      {":paste -1\nz = 1\n.\n", "error: no line -1 (the document has 2 lines)"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.script);
    // Each case is a fresh session on a document with one cell and a comment. After a rejected
    // :paste, its block lines are neither run as commands nor added as cells: only the response
    // follows the listing.
    EXPECT_EQ(Session("x = 1\n# a comment\n", c.script), "  1  x = 1  1\n" + c.response + "\n");
  }
}

TEST_F(CalcTest, ReportListsTheLineNumbersOfKeptCells) {
  std::string document = "x = 1\ns = if(x > 0, \"p\", \"n\")\n";
  for (int i = 0; i < 25; ++i) document += "r" + std::to_string(i) + " = s & \"!\"\n";
  const std::string output = Session(document, ":set 1 x = 2\n");
  // The kept list names the first 20 lines, 3 to 22, and counts the other 5.
  EXPECT_THAT(output, EndsWith("kept 25 cells without recomputing: lines 3, 4, 5, 6, 7, 8, 9, 10, "
                               "11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22 ... and 5 more\n"));
}

TEST_F(CalcTest, HelpListsEveryCommand) {
  const std::string help = Session("", ":help\n");
  for (const char* usage :
       {":list", ":set N CELL", ":insert N CELL", ":append CELL", ":paste N", ":rm N",
        ":lazy N on|off", ":clear N DEPTH", ":dump FILE", ":save FILE", ":deps N", ":graph FILE",
        ":stats", ":cutoff values|strings", ":help", ":quit"}) {
    // The newline and two spaces require each usage to start its own indented help line.
    EXPECT_THAT(help, HasSubstr("\n  " + std::string(usage))) << usage;
  }
}

// Reading the last of 10,000 lazy cells nests one computation per cell, and
// removing the first cell invalidates all of them; neither may exhaust the stack.
TEST_F(CalcTest, LongChainsOfLazyCellsAreComputedAndRecomputed) {
  // v0 is eager, v1 to v9999 are lazy, and last reads v9999. Reading it computes the whole chain
  // through nested computations, and removing v0 invalidates all of it.
  std::string document = "v0 = 1\n";
  for (int i = 1; i < 10000; ++i) {
    document += "lazy v" + std::to_string(i) + " = v" + std::to_string(i - 1) + " + 1\n";
  }
  document += "last = v9999 + 0\n";
  const std::string output = Session(document, ":rm 1\n:insert 1 v0 = 5\n:list\n");
  EXPECT_TRUE(Contains(output,
                       "recomputed 10000 of 10000 cells in T ms:\n"
                       "   1  lazy v1 = v0 + 1    #error: unknown name 'v0'\n"
                       "   2  lazy v2 = v1 + 1    #error: 'v1' (line 1): unknown name 'v0'\n"));
  EXPECT_TRUE(Contains(output, "recomputed 10001 of 10001 cells in T ms:\n"));
  // With v0 = 5 back, last = 5 + 9999 steps of + 1 = 10004, and all 10001 cells are recomputed.
  EXPECT_EQ(Lines(output).back(), "  10001  last = v9999 + 0        10004");
}

// 10,000 blocks of five cells; editing one block's first cell recomputes that
// block and nothing else, and the block's last cell only when its string changes.
TEST_F(CalcTest, FiftyThousandCellsLoadAndAnEditRecomputesOnlyItsDependents) {
  std::string document;
  for (int j = 0; j < 10000; ++j) {
    const std::string n = std::to_string(j);
    document += "a" + n + " = " + n + "\nb" + n + " = a" + n + " * 2\nc" + n + " = b" + n + " + a" +
                n + "\nd" + n + " = if(c" + n + " > 10, \"big\", \"small\")\ne" + n + " = d" + n +
                " & \"!\"\n";
  }
  // Setting a to 5001 gives b 10002 and c 15003; d stays "big", so e is kept. Setting it to 1
  // gives c 3, d becomes "small", and e reruns.
  const std::string output = Session(document, ":set 25001 a5000 = 5001\n:set 25001 a5000 = 1\n");
  const std::vector<std::string> lines = Lines(output);
  // 50000 listing rows plus two reports of 6 lines each: header, 4 rows and the kept line; then
  // header and 5 rows.
  ASSERT_EQ(lines.size(), 50000u + 12u);
  EXPECT_EQ(lines[49999], "  50000  e9999 = d9999 & \"!\"                     \"big!\"");
  EXPECT_EQ(output.substr(output.find("recomputed")),
            "recomputed 4 of 50000 cells in T ms:\n"
            "  25001  a5000 = 5001                            5001\n"
            "  25002  b5000 = a5000 * 2                       10002\n"
            "  25003  c5000 = b5000 + a5000                   15003\n"
            "  25004  d5000 = if(c5000 > 10, \"big\", \"small\")  \"big\"\n"
            "kept 1 cell without recomputing: line 25005\n"
            "recomputed 5 of 50000 cells in T ms:\n"
            "  25001  a5000 = 1                               1\n"
            "  25002  b5000 = a5000 * 2                       2\n"
            "  25003  c5000 = b5000 + a5000                   3\n"
            "  25004  d5000 = if(c5000 > 10, \"big\", \"small\")  \"small\"\n"
            "  25005  e5000 = d5000 & \"!\"                     \"small!\"\n");
}

// The tests of how the program's work grows with the document. They run
// under a CTest timeout of their own (tests/CMakeLists.txt), which work
// growing with the square of the length blows through.
class CalcScaleTest : public CalcTest {};

// The lines of the running total below. Sanitizers make the program several
// times slower; DEPMAN_CALC_LINES overrides the length.
int RunningTotalLines() {
  // atoi yields 0 for text that is not a number, so the variable must hold a plain count.
  if (const char* lines = std::getenv("DEPMAN_CALC_LINES")) return std::atoi(lines);
#if defined(__SANITIZE_ADDRESS__)
  // __SANITIZE_ADDRESS__ is defined by GCC under -fsanitize=address, so AddressSanitizer builds
  // use the shorter document.
  return 10'000;
#else
  return 50'000;
#endif
}

// Every line redefines one name from itself, as loan.calc's balance does: an
// edit near the top recomputes every line below it, and each of those lines
// reads the one above it under the same name.
TEST_F(CalcScaleTest, RunningTotalLoadsAndAnEditNearTheTopRecomputesEveryLineBelow) {
  const int n = RunningTotalLines();
  // Line k holds total = k - 1, so line n shows n - 1.
  std::string document = "total = 0\n";
  for (int i = 1; i < n; ++i) document += "total = total + 1\n";
  const std::string output = Session(document,
                                     ":set 2 total = total + 2\n"
                                     ":append check = total\n"
                                     ":rm 2\n"
                                     ":list\n");
  const auto row = [](int number, const std::string& cell, int value) {
    return "  " + std::to_string(number) + "  " + cell + "  " + std::to_string(value);
  };
  const auto recomputed = [](int count, int cells) {
    return "recomputed " + std::to_string(count) + " of " + std::to_string(cells) +
           " cells in T ms:";
  };
  const std::vector<std::string> lines = Lines(output);
  // n listing rows, plus two reports of 22 lines (header, 20 rows, "... and" line), plus the
  // 2-line report for check, plus the final n-row :list: 2n + 46.
  ASSERT_EQ(lines.size(), 2u * n + 46u);
  EXPECT_EQ(lines[n - 1], row(n, "total = total + 1", n - 1));
  EXPECT_EQ(lines[n], recomputed(n - 1, n));
  // The extra space right-aligns 2 with 21, the widest number among the 20 rows shown.
  EXPECT_EQ(lines[n + 1], " " + row(2, "total = total + 2", 2));
  EXPECT_EQ(lines[n + 21], "  ... and " + std::to_string(n - 21) + " more");
  // The appended cell reads the edited total at the end of the document...
  EXPECT_EQ(lines[n + 22], recomputed(1, n + 1));
  // The edited totals end at (n - 1) + 1 = n, and check on the new line n + 1 reads that.
  EXPECT_EQ(lines[n + 23], row(n + 1, "check = total", n));
  // ...and removing the edited line recomputes it and every total again.
  EXPECT_EQ(lines[n + 24], recomputed(n - 1, n));
  EXPECT_EQ(lines.back(), row(n, "check = total    ", n - 2));
}

}  // namespace

#else

// Registered so that a build without the program reports a skipped test instead of none.
TEST(CalcTest, SkippedWithoutTheExamples) { GTEST_SKIP() << "depman-calc is not built"; }

#endif
