/*
 * Builds seeded drivers that carry out random operations against the library and collect the
 * faults they detect. RandomOptions draws the node limit and notification switches from the source
 * before any operation, so replaying a seed replays the same run. RandomRun stops at the first
 * unhealthy step and calls finish only on a healthy driver. LockstepRun feeds two drivers from
 * sources built on the same seed, differing only in change test, and compares them after every
 * step.
 */
#include "run.hpp"

#include "driver.hpp"

namespace depman::model {
namespace {

DriverOptions RandomOptions(Source& source) {
  DriverOptions options;
  // The limit is 2 plus a draw below 23, so it is never under 2.
  options.max_nodes = 2 + source.below(23);
  options.function_notify = source.chance(50);
  options.ready_notices = source.chance(50);
  return options;
}

void TakeFaults(const std::string& prefix, const Driver& driver, std::vector<std::string>& into) {
  for (const std::string& fault : driver.faults()) into.push_back(prefix + fault);
}

}  // namespace

RunReport RandomRun(uint64_t seed, uint64_t steps, std::ostream* trace) {
  RandomSource source(seed);
  DriverOptions options = RandomOptions(source);
  // Chosen from the seed's parity, not drawn, so it consumes nothing from the source.
  options.change_test = seed % 2 != 0 ? ChangeTest::VALUES : ChangeTest::STRINGS;
  Driver driver(options);
  driver.harness().trace(trace);
  for (uint64_t i = 0; i < steps && driver.ok(); ++i) driver.random_step(source);
  if (driver.ok()) driver.finish();
  return RunReport{driver.operations(), driver.faults()};
}

LockstepReport LockstepRun(uint64_t seed, uint64_t steps) {
  RandomSource strings_source(seed);
  RandomSource values_source(seed);
  DriverOptions options = RandomOptions(strings_source);
  RandomOptions(values_source);  // the same draws, to stay in step
  // Both drivers are built from these options; only the change test is switched between
  // constructing the first, which keeps the default, and the second.
  options.inject_failures = false;
  Driver strings(options);
  options.change_test = ChangeTest::VALUES;
  Driver values(options);

  LockstepReport report;
  // The loop ends as soon as either driver is unhealthy or a lockstep fault is recorded, so only
  // the first divergence is reported.
  for (uint64_t i = 0; i < steps && strings.ok() && values.ok() && report.faults.empty(); ++i) {
    strings.random_step(strings_source);
    values.random_step(values_source);
    report.strings_invocations = strings.harness().invocations();
    report.values_invocations = values.harness().invocations();
    const std::string step = "step " + std::to_string(i + 1) + ": ";
    if (strings.model().describe() != values.model().describe()) {
      report.faults.push_back(step + "the two documents no longer follow the same sequence");
    } else if (report.values_invocations > report.strings_invocations) {
      report.faults.push_back(step + "VALUES ran " + std::to_string(report.values_invocations) +
                              " actions, STRINGS only " +
                              std::to_string(report.strings_invocations));
    }
  }
  // A driver that already faulted is not finished. Each driver's own faults follow the lockstep
  // ones, prefixed by mode.
  if (strings.ok()) strings.finish();
  if (values.ok()) values.finish();
  TakeFaults("STRINGS: ", strings, report.faults);
  TakeFaults("VALUES: ", values, report.faults);
  return report;
}

}  // namespace depman::model
