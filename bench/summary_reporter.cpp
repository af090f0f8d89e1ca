/*
 * Extends Google Benchmark's console reporter so that, after its usual output, it prints three
 * summaries: a table beside the baseline, the growth of the shape cases, and the memory breakdown.
 * `ReportRuns` passes each run to `Collect`. `Collect` splits the run name into a `CaseKey` and an
 * engine, and keeps one `Measurement` per engine in `m_rows`, recording the first-seen order in
 * `m_order`. A median aggregate replaces any single run for its case. `Finalize` prints the
 * console output first and then the three sections, reading only what `Collect` stored. Targets
 * come from `JudgeTimes`, which can look up another row's time for the same host through
 * `DepmanTime`.
 */
#include "summary_reporter.hpp"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

#include "alloc_counter.hpp"
#include "cases.hpp"
#include "memory_case.hpp"
#include "shape_cases.hpp"

namespace bench {
namespace {

constexpr const char* kMemoryKind = "memory";
constexpr const char* kBaseline = "baseline";
// The host of the shape cases, and of the rows that ran only the baseline.
constexpr const char* kFirstHost = "depman";

// Splits "<workload>/<kind>/<size>/<engine>"; none for names of another shape.
std::optional<std::pair<CaseKey, std::string>> ParseName(const std::string& name) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t slash; (slash = name.find('/', start)) != std::string::npos; start = slash + 1) {
    parts.push_back(name.substr(start, slash - start));
  }
  parts.push_back(name.substr(start));
  if (parts.size() != 4) return std::nullopt;
  return std::pair{CaseKey{parts[0], parts[1], parts[2]}, parts[3]};
}

// `rfind` starting at position 0 checks only whether the name begins with the prefix.
bool IsShape(const CaseKey& key) { return key.workload.rfind(kShapePrefix, 0) == 0; }

std::string Format(const char* format, double value) {
  char text[64];
  // Text longer than 63 characters is cut off by `snprintf`, not overflowed.
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// Examples: 12345 µs becomes "12.3 ms", 1500 µs becomes "1.50 ms", 250 µs becomes "250 us", and
// 42.5 µs becomes "42.50 us".
std::string Duration(double us) {
  if (us >= 10000) return Format("%.1f ms", us / 1000);
  if (us >= 1000) return Format("%.2f ms", us / 1000);
  if (us >= 100) return Format("%.0f us", us);
  return Format("%.2f us", us);
}

void PrintColumns(std::ostream& out, const std::vector<std::vector<std::string>>& lines) {
  std::vector<std::size_t> widths;
  for (const auto& line : lines) {
    // Lines may differ in length, such as memory rows with two or three cells, so the widths grow
    // to fit the longest line.
    widths.resize(std::max(widths.size(), line.size()));
    for (std::size_t i = 0; i < line.size(); ++i) widths[i] = std::max(widths[i], line[i].size());
  }
  for (const auto& line : lines) {
    std::string text;
    for (std::size_t i = 0; i < line.size(); ++i) {
      text += line[i] + std::string(widths[i] - line[i].size() + 2, ' ');
    }
    // Removes the padding after the last cell, so that no line ends in spaces.
    out << text.substr(0, text.find_last_not_of(' ') + 1) << '\n';
  }
}

// A counter that is missing reads as 0.
double Counter(const benchmark::UserCounters& counters, const std::string& name) {
  auto it = counters.find(name);
  return it == counters.end() ? 0 : it->second.value;
}

// The "size <bytes>" counters: live allocations of each size per node, the
// largest share of bytes first.
void PrintSizes(std::ostream& out, const benchmark::UserCounters& counters) {
  const std::string prefix = kSizePrefix;
  std::vector<std::pair<double, double>> sizes;  // (size, allocations per node)
  for (const auto& [name, counter] : counters) {
    if (name.rfind(prefix, 0) == 0)
      sizes.emplace_back(std::stod(name.substr(prefix.size())), counter.value);
  }
  std::sort(sizes.begin(), sizes.end(),
            [](const auto& a, const auto& b) { return a.first * a.second > b.first * b.second; });
  std::vector<std::vector<std::string>> lines = {
      {"  allocation size", "per node", "bytes per node"}};
  for (const auto& [size, count] : sizes) {
    lines.push_back(
        {Format("  %.0f B", size), Format("%.2f", count), Format("%.0f B", size * count)});
  }
  out << "\nLargest shares by allocation size (" << kLargeAllocation
      << " B stands for >= " << kLargeAllocation << " B):\n";
  PrintColumns(out, lines);
}

}  // namespace

void SummaryReporter::ReportRuns(const std::vector<Run>& runs) {
  // The console report is written first, so the summaries that `Finalize` prints come after it.
  ConsoleReporter::ReportRuns(runs);
  for (const Run& run : runs) Collect(run);
}

void SummaryReporter::Collect(const Run& run) {
  // Other aggregates, such as mean or stddev, are dropped. Among aggregates only the median is
  // kept.
  const bool is_median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
  if (run.run_type == Run::RT_Aggregate && !is_median) return;
  auto parsed = ParseName(run.run_name.function_name);
  if (!parsed) return;
  auto& [key, engine] = *parsed;
  // The key is recorded before `m_rows[key]` creates its row, so each key enters `m_order` once,
  // in the order it was first seen.
  if (m_rows.find(key) == m_rows.end()) m_order.push_back(key);
  Measurement& m = m_rows[key].engines[engine];
  // Once a median is stored, any later single run of the same case leaves it unchanged. A median
  // always replaces what was stored before.
  if (m.is_median && !is_median) return;  // the median of repetitions wins
  // Adjusted CPU time is per iteration, in the run's unit. Example: 3 in milliseconds, divided by
  // the multiplier 1000, gives 0.003 s, which is stored as 3000 µs.
  const double seconds = run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
  m = {seconds * 1e6, run.counters, run.error_occurred ? run.error_message : "", is_median};
}

void SummaryReporter::Finalize() {
  ConsoleReporter::Finalize();
  // All three sections use the reporter's output stream, after the console's own final output.
  PrintTable(GetOutputStream());
  PrintGrowth(GetOutputStream());
  PrintMemory(GetOutputStream());
}

std::optional<double> SummaryReporter::DepmanTime(const CaseKey& key,
                                                  const std::string& engine) const {
  auto row = m_rows.find(key);
  if (row == m_rows.end()) return std::nullopt;
  auto m = row->second.engines.find(engine);
  // A failed case counts as not run, so a target that depends on it shows "(not run)" instead of
  // comparing against a failed time.
  if (m == row->second.engines.end() || !m->second.error.empty()) return std::nullopt;
  return m->second.cpu_us;
}

std::vector<std::string> SummaryReporter::TableLine(const CaseKey& key, const Row& row,
                                                    const std::string& engine) const {
  const auto find = [&row](const std::string& name) -> const Measurement* {
    auto it = row.engines.find(name);
    return it == row.engines.end() ? nullptr : &it->second;
  };
  const Measurement* depman = find(engine);
  const Measurement* baseline = find(kBaseline);
  std::vector<std::string> line = {key.workload, key.kind, key.size, engine};
  const auto time = [](const Measurement* m) {
    if (m == nullptr) return std::string("-");
    return m->error.empty() ? Duration(m->cpu_us) : "FAILED";
  };
  line.push_back(time(depman));
  line.push_back(time(baseline));
  // The ratio needs both times, and both must have succeeded. Otherwise it shows "-".
  const bool both =
      depman != nullptr && baseline != nullptr && depman->error.empty() && baseline->error.empty();
  line.push_back(both ? Format("%.2f", depman->cpu_us / baseline->cpu_us) : "-");
  const bool update = key.kind == "update" && depman != nullptr;
  // Only "update" rows show actions per update. Other rows get an empty cell so the columns still
  // line up.
  line.push_back(update ? Format("%.1f", Counter(depman->counters, kActionsPerUpdate)) : "");
  // A failed host row shows its error instead of a target. A missing host row gets no target cell
  // at all.
  if (depman != nullptr && !depman->error.empty()) {
    line.push_back("FAILED: " + depman->error);
  } else if (depman != nullptr) {
    // Targets relative to another row compare with the same host's time there.
    const auto depman_time = [&](const CaseKey& other) { return DepmanTime(other, engine); };
    const std::optional<double> base_us =
        both ? std::optional(baseline->cpu_us) : std::optional<double>();
    line.push_back(JudgeTimes(key, depman->cpu_us, base_us, depman_time));
  }
  return line;
}

void SummaryReporter::PrintTable(std::ostream& out) const {
  std::vector<std::vector<std::string>> lines = {{"workload", "case", "size", "host", "depman",
                                                  "baseline", "ratio", "actions/update", "target"}};
  for (const CaseKey& key : m_order) {
    // Memory and shape rows have their own sections.
    if (key.kind == kMemoryKind || IsShape(key)) continue;
    const Row& row = m_rows.at(key);
    bool any_host = false;
    for (const auto& [engine, m] : row.engines) {
      if (engine == kBaseline) continue;
      lines.push_back(TableLine(key, row, engine));
      any_host = true;
    }
    // When only the baseline ran for a case, its row still appears, under the first host, with "-"
    // for the missing time.
    if (!any_host) lines.push_back(TableLine(key, row, kFirstHost));
  }
  // Only the header line is present, so nothing is printed.
  if (lines.size() == 1) return;
  out << "\nSummary (CPU time per operation; one row per host of the actions, each beside the"
         " same baseline;\nratio = depman / baseline; actions/update = actions depman invoked"
         " per update)\n\n";
  PrintColumns(out, lines);
}

// Each shape case at its two sizes and the growth between them: about 10
// for work proportional to the document, about 1 for work independent of it.
void SummaryReporter::PrintGrowth(std::ostream& out) const {
  const std::string small = "N=" + std::to_string(kShapeSizes[0]);
  const std::string large = "N=" + std::to_string(kShapeSizes[1]);
  std::vector<std::vector<std::string>> lines = {{"shape", "case", small, large, "growth"}};
  for (const CaseKey& key : m_order) {
    // Each shape is found from its small-size row, and its large-size row is looked up by changing
    // only the size.
    if (!IsShape(key) || key.size != small) continue;
    const std::optional<double> at_small = DepmanTime(key, kFirstHost);
    const std::optional<double> at_large = DepmanTime({key.workload, key.kind, large}, kFirstHost);
    const auto text = [](std::optional<double> us) { return us ? Duration(*us) : "-"; };
    lines.push_back({key.workload.substr(std::string(kShapePrefix).size()), key.kind,
                     text(at_small), text(at_large),
                     at_small && at_large ? Format("%.1f", *at_large / *at_small) : "-"});
  }
  if (lines.size() == 1) return;
  out << "\nShapes (CPU time of the case at each size; growth = " << large << " / " << small
      << ")\n\n";
  PrintColumns(out, lines);
}

void SummaryReporter::PrintMemory(std::ostream& out) const {
  for (const CaseKey& key : m_order) {
    if (key.kind != kMemoryKind) continue;
    // One block per engine that ran the memory case.
    for (const auto& [engine, m] : m_rows.at(key).engines) {
      out << "\nMemory: " << key.workload << ' ' << key.size << ", " << engine
          << " (live heap after adding every cell and evaluating the last, per node;\n"
             "requested bytes: malloc adds its own 8-16 B to every allocation)\n\n";
      if (!m.error.empty()) {
        out << "  FAILED: " << m.error << '\n';
        continue;
      }
      const double total = Counter(m.counters, kTotalBytes);
      // The host's share is its actions plus its result dictionaries. These are subtracted to give
      // depman's own share. Example: a total of 500 B, with actions of 120 B and results of 80 B,
      // leaves 300 B.
      const double host = Counter(m.counters, kHostActions) + Counter(m.counters, kHostResults);
      std::vector<std::vector<std::string>> lines = {
          {"total", Format("%.0f B", total),
           total <= kMaxBytesPerNode ? "target <=600 B: met" : "target <=600 B: MISSED"},
          {"  host actions + GetDefs lists", Format("%.0f B", Counter(m.counters, kHostActions))},
          {"  added by AddAfter", Format("%.0f B", Counter(m.counters, kDocument))},
          {"  added by the first evaluation", Format("%.0f B", Counter(m.counters, kEvaluation))},
          {"    of which host result dictionary + value",
           Format("%.0f B", Counter(m.counters, kHostResults))},
          {"  depman's own structures (total less the host's)", Format("%.0f B", total - host)},
          {"live allocations", Format("%.1f", Counter(m.counters, kAllocations)),
           Counter(m.counters, kAllocations) <= kMaxAllocationsPerNode ? "target <=8: met"
                                                                       : "target <=8: MISSED"},
      };
      PrintColumns(out, lines);
      PrintSizes(out, m.counters);
    }
  }
}

}  // namespace bench
