/*
 * Renders worksheet state as text: value strings for cells, aligned cell tables, lists of kept
 * lines, dependency listings and the engine's counters. ObjectText turns each value into a wide
 * string, and CellValueText calls it for every target and the bare value of a cell. PrintCells
 * lays rows out using widths measured over only the rows it will show. Wide strings are converted
 * back to narrow ones only where they are written to the stream.
 */
#include "report.hpp"

#include <algorithm>
#include <optional>

#include "cell_action.hpp"
#include "value.hpp"

namespace calc {
namespace {

// Longer cell texts are cut, so that one long formula does not push every
// value off to the right.
constexpr std::size_t kMaxTextWidth = 44;

std::wstring ErrorText(const Worksheet& sheet, const CalcError& error, int32_t reader) {
  if (error.origin_cell() == reader) return L"#error: " + error.message();
  const std::optional<std::size_t> origin = sheet.IndexOf(error.origin_cell());
  const std::wstring where =
      origin ? L"line " + std::to_wstring(*origin + 1) : std::wstring(L"a removed line");
  return L"#error: '" + error.origin_name() + L"' (" + where + L"): " + error.message();
}

std::wstring ObjectText(const Worksheet& sheet, const depman::ObjectRef& value, int32_t reader) {
  // Tried in order: number, text (shown in double quotes), CalcError; anything else uses its own
  // ToString, and a null value shows as '(none)'.
  if (const std::optional<double> number = depman::As<double>(value)) {
    return FormatNumber(*number);
  }
  if (const std::optional<std::wstring> text = depman::As<std::wstring>(value)) {
    return L"\"" + *text + L"\"";
  }
  if (auto error = std::dynamic_pointer_cast<CalcError>(value)) {
    return ErrorText(sheet, *error, reader);
  }
  return value ? value->ToString() : L"(none)";
}

std::wstring Trimmed(const std::string& text) {
  const std::wstring wide = depman::ToString(text);
  // Trims the widened text, so the lengths later compared against the column width count wide
  // characters.
  const std::size_t first = wide.find_first_not_of(L" \t\r");
  if (first == std::wstring::npos) return L"";
  return wide.substr(first, wide.find_last_not_of(L" \t\r") - first + 1);
}

std::wstring Cut(std::wstring text, std::size_t width) {
  if (text.size() <= width) return text;
  // Keeps width - 1 characters and adds an ellipsis, so the result is exactly width long; e.g. 50
  // characters at width 44 become 43 plus the ellipsis.
  return text.substr(0, width - 1) + L"\u2026";
}

}  // namespace

std::wstring CellValueText(Worksheet& sheet, std::size_t index) {
  const depman::DictionaryRef result = sheet.Result(index);
  if (!result) return L"(lazy, not computed)";
  const Line& line = sheet.line(index);
  const std::vector<std::wstring>& targets = line.program->targets;
  const depman::ObjectRef bare = result->Get(kBareValueKey);
  // A single value, either one target with no bare value or a bare value with no targets, is shown
  // alone; otherwise each target prints as 'name = value', joined by ', ', with the bare value
  // last, e.g. 'a = 1, b = 2'.
  if (targets.size() + (bare ? 1 : 0) == 1) {
    return ObjectText(sheet, bare ? bare : result->Get(targets.front()), line.handle);
  }
  std::wstring text;
  for (const std::wstring& target : targets) {
    if (!text.empty()) text += L", ";
    text += target + L" = " + ObjectText(sheet, result->Get(target), line.handle);
  }
  if (bare) text += L", " + ObjectText(sheet, bare, line.handle);
  return text;
}

void PrintCells(Worksheet& sheet, const std::vector<std::size_t>& indices, std::ostream& out,
                std::size_t limit) {
  const std::size_t shown = std::min(limit, indices.size());
  // First pass: the widest line number and trimmed text over the shown rows only, so rows left out
  // do not widen the columns.
  std::size_t number_width = 1;
  std::size_t text_width = 0;
  for (std::size_t i = 0; i < shown; ++i) {
    number_width = std::max(number_width, std::to_string(indices[i] + 1).size());
    text_width = std::max(text_width, Trimmed(sheet.line(indices[i]).text).size());
  }
  // The text column is capped at kMaxTextWidth; longer texts are cut to it in the second pass.
  text_width = std::min(text_width, kMaxTextWidth);
  for (std::size_t i = 0; i < shown; ++i) {
    const std::string number = std::to_string(indices[i] + 1);
    std::wstring text = Cut(Trimmed(sheet.line(indices[i]).text), text_width);
    text.resize(text_width, L' ');
    out << std::string(number_width - number.size() + 2, ' ') << number << "  "
        << depman::ToStrng(text) << "  " << depman::ToStrng(CellValueText(sheet, indices[i]))
        << '\n';
  }
  if (shown < indices.size()) out << "  ... and " << indices.size() - shown << " more\n";
}

void PrintKept(const std::vector<std::size_t>& indices, std::ostream& out, std::size_t limit) {
  if (indices.empty()) return;
  out << "kept " << indices.size() << (indices.size() == 1 ? " cell" : " cells")
      << " without recomputing: line" << (indices.size() == 1 ? "" : "s");
  const std::size_t shown = std::min(limit, indices.size());
  for (std::size_t i = 0; i < shown; ++i) out << (i == 0 ? " " : ", ") << indices[i] + 1;
  if (shown < indices.size()) out << " ... and " << indices.size() - shown << " more";
  out << '\n';
}

void PrintDependencies(Worksheet& sheet, std::size_t index, std::ostream& out) {
  const Line& line = sheet.line(index);
  out << "line " << index + 1 << "  " << depman::ToStrng(Trimmed(line.text)) << '\n';
  const std::vector<ReadFrom> reads = sheet.Precedents(index);
  for (const ReadFrom& read : reads) {
    out << "  reads " << depman::ToStrng(read.name);
    if (read.line) {
      out << " from line " << *read.line + 1 << '\n';
    } else {
      out << ", which no line above defines\n";
    }
  }
  // A lazy cell records what it reads only once it is computed.
  if (reads.empty()) {
    // Empty reads are explained as 'yet' only for a lazy cell without a valid result.
    const bool uncomputed = line.program->lazy && !sheet.Result(index);
    out << (uncomputed ? "  reads nothing yet (lazy, not computed)\n" : "  reads nothing\n");
  }
  const std::vector<ReadBy> readers = sheet.Dependents(index);
  for (const ReadBy& reader : readers) {
    out << "  line " << reader.line + 1 << " reads " << depman::ToStrng(reader.name) << '\n';
  }
  if (readers.empty()) out << "  no line reads it\n";
}

void PrintStats(const depman::Stats& stats, std::ostream& out) {
  const struct {
    const char* label;
    std::uint64_t count;
  } kRows[] = {
      {"actions run", stats.invocations},
      {"change tests", stats.change_tests},
      {"results kept", stats.reuses},
      {"links invalidated", stats.invalidated_links},
      {"invalid notices", stats.invalid_notices},
      {"lookups", stats.lookups},
  };
  for (const auto& row : kRows) {
    std::string label = row.label;
    // Labels are padded to 18 characters so the counts line up in one column.
    label.resize(18, ' ');
    out << "  " << label << row.count << '\n';
  }
}

std::vector<std::size_t> AllCells(const Worksheet& sheet) {
  std::vector<std::size_t> cells;
  for (std::size_t index = 0; index < sheet.size(); ++index) {
    // Blank and comment lines are skipped; the indices stay 0-based document lines.
    if (sheet.line(index).is_cell()) cells.push_back(index);
  }
  return cells;
}

}  // namespace calc
