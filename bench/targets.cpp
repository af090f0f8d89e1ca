/*
 * Holds the time targets of chosen benchmark rows and judges a measured time against them as text
 * for the summary table. Each `Target` names its row and any of these bounds: a ratio to the
 * baseline, an absolute time in microseconds, a ratio to another row's time for the same host, and
 * a check the case makes on itself. A zero or missing field means that bound is unused.
 * `JudgeTimes` finds the first target for the row and passes it to `Bounds`, which writes each
 * bound with its limit and clears `met` when one fails or has no data.
 */
#include "targets.hpp"

#include <vector>

namespace bench {
namespace {

struct Target {
  CaseKey row;
  double max_baseline_ratio = 0;  // 0: no bound
  double max_us = 0;              // 0: no bound
  // The relative bound is used only when this is set. The limit is `max_relative` times the other
  // row's time for the same host.
  std::optional<CaseKey> relative_to{};
  double max_relative = 0;
  // A bound that the case checks itself, failing when it does not hold.
  std::string checked_by_case{};
};

const std::vector<Target>& Targets() {
  static const std::vector<Target> targets = {
      // Set from the fastest engines of this kind, measured on this machine
      // kind: see "Targets" in bench/README.md.
      {.row = {"W1_chain", "update", "N=10000"}, .max_baseline_ratio = 1.4, .max_us = 1500},
      {.row = {"W1_chain", "update", "N=100000"}, .max_baseline_ratio = 0.7, .max_us = 14000},
      {.row = {"W2_fan-out", "update", "N=10000"}, .max_baseline_ratio = 1.4, .max_us = 1600},
      {.row = {"W3_fan-in", "update", "N=10000"}, .max_baseline_ratio = 0.35, .max_us = 324},
      {.row = {"W4_ladder", "update", "N=10000"}, .max_baseline_ratio = 2.5, .max_us = 3500},
      {.row = {"W1_chain", "build", "N=100000"}, .max_baseline_ratio = 1.5, .max_us = 50000},
      {.row = {"W5_sparse-edit", "update", "G=10000"},
       .max_us = 3,
       .relative_to = CaseKey{"W5_sparse-edit", "update", "G=1000"},
       .max_relative = 1.5},
      {.row = {"W6_early-cutoff", "update", "N=1000"},
       .max_baseline_ratio = 0.3,
       .max_us = 48,
       .checked_by_case = "no d_i reruns"},
      {.row = {"W9_value-cutoff", "update", "N=1000,VALUES"}, .checked_by_case = "no r_i runs"},
      {.row = {"W9_value-cutoff", "update", "N=1000,STRINGS"}, .checked_by_case = "every r_i runs"},
      {.row = {"W7_running-total", "update", "N=10000"},
       .relative_to = CaseKey{"W1_chain", "update", "N=10000"},
       .max_relative = 1.5},
      {.row = {"W7_running-total", "update", "N=100000"},
       .relative_to = CaseKey{"W1_chain", "update", "N=100000"},
       .max_relative = 1.5},
      {.row = {"W8_paste", "insert", "middle"},
       .relative_to = CaseKey{"W8_paste", "insert", "append"},
       .max_relative = 2},
      {.row = {"W8_paste", "insert", "after-first"},
       .relative_to = CaseKey{"W8_paste", "insert", "append"},
       .max_relative = 2},
  };

  return targets;
}

// Removes the trailing zeros that `std::to_string` adds: 1.4 gives "1.4" and 1500 gives "1500".
std::string Number(double value) {
  std::string text = std::to_string(value);
  text.erase(text.find_last_not_of('0') + 1);
  if (text.back() == '.') text.pop_back();
  return text;
}

// Each bound as text, with whether it holds; `met` turns false when one does not.
std::vector<std::string> Bounds(const Target& t, double depman_us,
                                std::optional<double> baseline_us, const DepmanTime& depman_time,
                                bool& met) {
  std::vector<std::string> bounds;
  const auto check = [&](std::string text, std::optional<bool> holds) {
    // A bound that cannot be checked because its input is missing counts as not met.
    if (!holds) text += " (not run)";
    met = met && holds.value_or(false);
    bounds.push_back(std::move(text));
  };
  if (t.max_baseline_ratio > 0) {
    check("<=" + Number(t.max_baseline_ratio) + "x base",
          baseline_us ? std::optional(depman_us <= t.max_baseline_ratio * *baseline_us)
                      : std::nullopt);
  }
  if (t.max_us > 0) {
    // Example: 1500 prints as "<=1.5ms" and 324 prints as "<=324us".
    check("<=" + (t.max_us >= 1000 ? Number(t.max_us / 1000) + "ms" : Number(t.max_us) + "us"),
          depman_us <= t.max_us);
  }
  if (t.relative_to) {
    const std::optional<double> other = depman_time(*t.relative_to);
    const CaseKey& other_row = *t.relative_to;
    // The workload name is given only when it differs from this row's. Example: "<=1.5x G=1000",
    // or "<=1.5x W1_chain N=10000".
    const std::string other_name =
        (other_row.workload != t.row.workload ? other_row.workload + " " : "") + other_row.size;
    check("<=" + Number(t.max_relative) + "x " + other_name,
          other ? std::optional(depman_us <= t.max_relative * *other) : std::nullopt);
  }
  // Judged as holding because the summary table judges times only for cases that did not fail, and
  // the case fails when its own check does not hold.
  if (!t.checked_by_case.empty()) check(t.checked_by_case, true);  // judged only when it passed
  return bounds;
}

}  // namespace

std::string JudgeTimes(const CaseKey& row, double depman_us, std::optional<double> baseline_us,
                       const DepmanTime& depman_time) {
  for (const Target& t : Targets()) {
    // Rows are compared in full, so the first target with the same workload, kind and size is the
    // only one used.
    if (t.row != row) continue;
    bool met = true;
    std::string text;
    for (const std::string& bound : Bounds(t, depman_us, baseline_us, depman_time, met)) {
      text += (text.empty() ? "" : ", ") + bound;
    }
    // Example: "<=1.4x base, <=1.5ms: met".
    return text + (met ? ": met" : ": MISSED");
  }
  // A row with no target gets an empty cell.
  return "";
}

}  // namespace bench
