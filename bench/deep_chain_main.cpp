// depman_deep_chain: where the memory and time of one deep evaluation go.
//
// Builds a W1 chain of N lazy cells (cell i reads cell i-1; default N is
// 1,000,000) with a host written the usual way, reads the last cell on a
// thread with a 1 MiB stack, and prints the build and evaluation times, the
// heap the document holds per cell, the page faults and peak resident memory
// of the evaluation, and the stack that the nested evaluations use. The host measures the stack
// itself: each cell's action notes its own frame address, so the distance between two consecutive
// cells is the stack one nested step takes, and a jump of more than a step is a move to another
// stack segment.
//
//   depman_deep_chain [N]
#include <malloc.h>
#include <pthread.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <depman/depman.hpp>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kThreadStack = 1 << 20;
// A distance between two nested cells larger than this is a segment switch.
constexpr std::uintptr_t kStepAtMost = 64 * 1024;

// What the cells' actions observe of the stack while the chain evaluates.
struct StackTrace {
  std::uintptr_t previous = 0;
  std::uintptr_t lowest_step = UINTPTR_MAX;
  std::uintptr_t highest_step = 0;
  std::uintptr_t step_bytes = 0;  // summed over the steps within one segment
  std::size_t steps = 0;
  std::size_t switches = 0;  // jumps to another stack

  void note(std::uintptr_t frame) {
    if (previous != 0) {
      const std::uintptr_t distance = previous > frame ? previous - frame : frame - previous;
      if (distance > kStepAtMost) {
        ++switches;
      } else {
        step_bytes += distance;
        ++steps;
        lowest_step = std::min(lowest_step, distance);
        highest_step = std::max(highest_step, distance);
      }
    }
    previous = frame;
  }
};

StackTrace g_trace;

std::wstring CellName(std::size_t i) { return L"c" + std::to_wstring(i); }

// c0 = 1, c_i = c_{i-1} + 1: looks its input up, reads it as a Box<double>,
// and returns a new dictionary with a new box.
class ChainCell final : public depman::Action {
 public:
  explicit ChainCell(std::size_t index)
      : m_name(CellName(index)),
        m_input(index > 0 ? CellName(index - 1) : std::wstring()),
        m_defs(depman::List::Names({m_name})) {}

  depman::DictionaryRef Invoke(const depman::EnvironmentRef& env) override {
    g_trace.note(reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)));
    double value = 1;
    if (!m_input.empty()) {
      depman::DictionaryRef found = env->Lookup(m_input);
      auto input = std::dynamic_pointer_cast<depman::Box<double>>(found->Get(m_input));
      value = input->Value() + 1;
    }
    auto result = std::make_shared<depman::Dictionary>(1);
    result->Set(m_name, std::make_shared<depman::Box<double>>(value));
    return result;
  }
  depman::ListRef GetDefs() override { return m_defs; }
  void Release() override {}

 private:
  std::wstring m_name;
  std::wstring m_input;
  depman::ListRef m_defs;
};

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Bytes malloc has handed out and not taken back, its own overhead included.
std::size_t HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// A line of /proc/self/status, in KiB ("VmRSS", "VmHWM").
long StatusKiB(const std::string& field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(field + ":", 0) == 0) return std::atol(line.c_str() + field.size() + 1);
  }
  return -1;
}

// Starts the kernel's peak-RSS figure (VmHWM) again from the current RSS.
void ResetPeakRss() { std::ofstream("/proc/self/clear_refs") << "5"; }

long MinorFaults() {
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

double MiB(double bytes) { return bytes / (1024.0 * 1024.0); }

// Runs `body` on a new thread with a stack of kThreadStack bytes.
template <class F>
void RunOnSmallStack(F body) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kThreadStack);
  pthread_t thread;
  const auto start = [](void* f) -> void* {
    (*static_cast<F*>(f))();
    return nullptr;
  };
  if (pthread_create(&thread, &attr, start, &body) != 0) throw std::runtime_error("pthread_create");
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t n = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1'000'000;

  const std::size_t heap_before = HeapInUse();
  auto build_start = std::chrono::steady_clock::now();
  auto doc = std::make_unique<depman::Depman>();
  std::int32_t last = 0;
  for (std::size_t i = 0; i < n; ++i) {
    last = doc->AddAfter(last, std::make_shared<ChainCell>(i), 1);
  }
  const double build_seconds = SecondsSince(build_start);
  const double heap_per_cell =
      static_cast<double>(HeapInUse() - heap_before) / static_cast<double>(n);
  const long rss_after_build = StatusKiB("VmRSS");

  ResetPeakRss();
  const long faults_before = MinorFaults();
  double value = 0;
  double evaluate_seconds = 0;
  RunOnSmallStack([&] {
    const auto start = std::chrono::steady_clock::now();
    const depman::ObjectRef result = doc->GetValue(last, CellName(n - 1));
    evaluate_seconds = SecondsSince(start);
    value = std::dynamic_pointer_cast<depman::Box<double>>(result)->Value();
  });
  const long evaluate_peak = StatusKiB("VmHWM");
  const long evaluate_faults = MinorFaults() - faults_before;
  const double heap_after_per_cell =
      static_cast<double>(HeapInUse() - heap_before) / static_cast<double>(n);

  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  const double step = g_trace.steps > 0 ? static_cast<double>(g_trace.step_bytes) /
                                              static_cast<double>(g_trace.steps)
                                        : 0;
  std::printf("cells                     %zu (last value %.0f)\n", n, value);
  std::printf("build                     %.3f s\n", build_seconds);
  std::printf("evaluate                  %.3f s\n", evaluate_seconds);
  std::printf("page faults in evaluate    %ld\n", evaluate_faults);
  std::printf("heap per cell             %.0f B after build, %.0f B after evaluate\n",
              heap_per_cell, heap_after_per_cell);
  std::printf("RSS after build           %.0f MiB\n", static_cast<double>(rss_after_build) / 1024);
  std::printf("peak RSS during evaluate  %.0f MiB\n", static_cast<double>(evaluate_peak) / 1024);
  std::printf("peak RSS (ru_maxrss)      %.0f MiB\n", static_cast<double>(usage.ru_maxrss) / 1024);
  std::printf("stack per nested step     %.0f B (%zu..%zu)\n", step,
              static_cast<std::size_t>(g_trace.lowest_step),
              static_cast<std::size_t>(g_trace.highest_step));
  std::printf("stack switches            %zu\n", g_trace.switches);
  std::printf("stack at the deepest      %.0f MiB (steps x bytes per step)\n",
              MiB(step * static_cast<double>(n)));

  const auto teardown_start = std::chrono::steady_clock::now();
  doc.reset();
  std::printf("teardown                  %.3f s\n", SecondsSince(teardown_start));
  return 0;
}
