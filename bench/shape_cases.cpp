/*
 * Builds depman documents of chosen shapes from small test actions and times single kinds of edit,
 * insert, remove, unload and read on them with Google Benchmark. A `Document` wraps a `Depman` and
 * keeps the handles that `Append` created, in order. The builders (`Readers`, `Definers`,
 * `Blanks`, `RunningTotal`, `LongChain`) fill one. `Once` rebuilds the document for every timed
 * iteration, while `Repeat` builds it once and lets each iteration change the same document
 * further. `Shapes` pairs a name and a kind with one such case. `RegisterShapeCases` registers
 * each shape at every size in `kShapeSizes`, plus three W8 paste cases.
 */
#include "shape_cases.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <depman/depman.hpp>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace bench {
namespace {

using depman::Depman;
using depman::DictionaryRef;
using depman::ListRef;

// Gives 0 both when the dictionary is null and when the name's value is missing or is not a
// `Box<double>`, so a missing input counts as zero in a sum.
double NumberIn(const DictionaryRef& values, const std::wstring& name) {
  if (values == nullptr) return 0;
  const auto* box = dynamic_cast<const depman::Box<double>*>(values->Get(name).get());
  return box != nullptr ? box->Value() : 0;
}

// Defines every name of `defines` as the sum of the names it reads plus `base`.
class SumCell final : public depman::Action {
 public:
  // The definitions list is built once here, and `GetDefs` returns that same list on every call.
  // With no defined names `m_defs` stays null.
  SumCell(std::vector<std::wstring> reads, std::vector<std::wstring> defines, double base)
      : m_reads(std::move(reads)), m_defines(std::move(defines)), m_base(base) {
    if (!m_defines.empty()) {
      m_defs = std::make_shared<depman::List>(m_defines.size());
      for (const std::wstring& name : m_defines) {
        m_defs->Append(std::make_shared<depman::String>(name));
      }
    }
  }

  // Example: with reads {"b"}, defines {"b"} and base 1, a `b` of 3 in the environment gives a
  // result of b = 4. With no reads, every defined name gets `m_base`.
  DictionaryRef Invoke(const depman::EnvironmentRef& env) override {
    double sum = m_base;
    for (const std::wstring& name : m_reads) sum += NumberIn(env->Lookup(name), name);
    auto result = std::make_shared<depman::Dictionary>(m_defines.size());
    for (const std::wstring& name : m_defines) {
      result->Set(name, std::make_shared<depman::Box<double>>(sum));
    }
    return result;
  }
  ListRef GetDefs() override { return m_defs; }
  void Release() override {}

 private:
  std::vector<std::wstring> m_reads;
  std::vector<std::wstring> m_defines;
  double m_base;
  ListRef m_defs;
};

// The default base of 1 means a cell with no reads defines its names as 1.
depman::ActionRef Cell(std::vector<std::wstring> reads, std::vector<std::wstring> defines,
                       double base = 1) {
  return std::make_shared<SumCell>(std::move(reads), std::move(defines), base);
}

// Names a follow-up under "%next" until `left` reaches zero.
class Continuation final : public depman::Action {
 public:
  // Example: `Continuation(2)` names `Continuation(1)`, which names `Continuation(0)`, which
  // defines "done" as 1 instead.
  explicit Continuation(int left) : m_left(left) {}
  DictionaryRef Invoke(const depman::EnvironmentRef&) override {
    auto result = std::make_shared<depman::Dictionary>(1);
    if (m_left > 0) {
      result->Set(L"%next", std::make_shared<Continuation>(m_left - 1));
    } else {
      result->Set(L"done", std::make_shared<depman::Box<double>>(1));
    }
    return result;
  }
  // Declares no names, so the only result it gives is under "%next" or "done".
  ListRef GetDefs() override { return nullptr; }
  void Release() override {}

 private:
  int m_left;
};

// Reads `k`, then the name v<k>: a different name after every change of `k`.
class Selector final : public depman::Action {
 public:
  DictionaryRef Invoke(const depman::EnvironmentRef& env) override {
    // The number is cast to long, so a k of 3.7 reads "v3". Each new k makes the action read a
    // name it has not read before.
    const auto k = static_cast<long>(NumberIn(env->Lookup(L"k"), L"k"));
    const std::wstring name = L"v" + std::to_wstring(k);
    auto result = std::make_shared<depman::Dictionary>(1);
    result->Set(L"s", std::make_shared<depman::Box<double>>(NumberIn(env->Lookup(name), name)));
    return result;
  }
  ListRef GetDefs() override { return m_defs; }
  void Release() override {}

 private:
  // Only "s" is declared. The "v<k>" name is found only when `Invoke` runs.
  ListRef m_defs = depman::List::Names({L"s"});
};

// A document and its handles in document order.
struct Document {
  Depman doc;
  // Holds only the nodes added through `Append`. Nodes that a case adds straight through
  // `doc.AddAfter` or `AddBefore` are not recorded here.
  std::vector<std::int32_t> handles;

  std::int32_t Append(const depman::ActionRef& action, bool lazy = false) {
    // Each node goes after the last appended one. The first is passed 0 because no handle exists
    // yet.
    handles.push_back(doc.AddAfter(handles.empty() ? 0 : handles.back(), action, lazy ? 1 : 0));
    return handles.back();
  }
  // Evaluates from the last appended node, so `handles` must not be empty.
  void EvaluateAll() { doc.GetAllValues(handles.back()); }
};

// `x` first, then n cells that read it (and define nothing).
std::unique_ptr<Document> Readers(int n, bool lazy = false) {
  // The definer of `x` is `handles[0]` and is never lazy. Readers sit at `handles[1]` to
  // `handles[n]`.
  auto d = std::make_unique<Document>();
  d->Append(Cell({}, {L"x"}));
  for (int i = 0; i < n; ++i) d->Append(Cell({L"x"}, {}), lazy);
  return d;
}

// n cells that each define `x`, reading nothing.
std::unique_ptr<Document> Definers(int n) {
  auto d = std::make_unique<Document>();
  for (int i = 0; i < n; ++i) d->Append(Cell({}, {L"x"}));
  return d;
}

// n cells that read and define nothing.
std::unique_ptr<Document> Blanks(int n) {
  auto d = std::make_unique<Document>();
  for (int i = 0; i < n; ++i) d->Append(Cell({}, {}));
  return d;
}

// n cells of a running total: b = b + 1.
std::unique_ptr<Document> RunningTotal(int n) {
  auto d = std::make_unique<Document>();
  for (int i = 0; i < n; ++i) d->Append(Cell({L"b"}, {L"b"}));
  return d;
}

// `d`, every node up to date.
std::unique_ptr<Document> Evaluated(std::unique_ptr<Document> d) {
  d->EvaluateAll();
  return d;
}

// A node whose chain is `n` links long, up to date.
std::unique_ptr<Document> LongChain(int n) {
  auto d = std::make_unique<Document>();
  d->Append(std::make_shared<Continuation>(n));
  return Evaluated(std::move(d));
}

// Runs `make` untimed, then `timed` on what it made, then tears it down untimed.
template <class Make, class Timed>
void Once(benchmark::State& state, Make make, Timed timed) {
  // Building and teardown are both paused, so only `timed` counts. Destroying a large document
  // inside the timed region would add to the result.
  for (auto _ : state) {
    state.PauseTiming();
    auto d = make();
    state.ResumeTiming();
    timed(*d);
    state.PauseTiming();
    d.reset();
    state.ResumeTiming();
  }
}

// Makes the document once; every iteration runs `step` on it. One untimed
// run comes first: work that building the document left for later (such as
// indexing the nodes that may need work, which it appended) is not the step's.
template <class Make, class Step>
void Repeat(benchmark::State& state, Make make, Step step) {
  // The document carries over between iterations, so each step must leave it in a state the next
  // step can repeat.
  auto d = make();
  step(*d);
  for (auto _ : state) step(*d);
}

using ShapeCase = std::function<void(benchmark::State&, int n)>;

// The shapes: name, what is timed, and the case.
struct Shape {
  const char* name;
  const char* kind;
  ShapeCase run;
};

std::vector<Shape> Shapes() {
  // The fixed number of operations in the cases whose kind begins with "1000-".
  constexpr int kOps = 1000;
  return {
      {"running-total", "edit-top+read",
       [](benchmark::State& s, int n) {
         Repeat(
             s, [n] { return Evaluated(RunningTotal(n)); },
             [](Document& d) {
               // Replaces the first cell with one that defines `b` from nothing, then reads `b` at
               // the bottom. Every later cell reads `b`, so the read goes through all n cells.
               d.doc.Update(d.handles.front(), Cell({}, {L"b"}), 0);
               benchmark::DoNotOptimize(d.doc.GetValue(d.handles.back(), L"b"));
             });
       }},
      {"insert-after-first", "n-inserts",
       [](benchmark::State& s, int n) {
         Once(
             s,
             [] {
               auto d = std::make_unique<Document>();
               d->Append(Cell({}, {}));
               return d;
             },
             [n](Document& d) {
               // Every node goes straight after the first, so each insert lands in the same place
               // ahead of all the earlier ones.
               for (int i = 0; i < n; ++i) d.doc.AddAfter(d.handles.front(), Cell({}, {}), 0);
             });
       }},
      {"replace-cell", "1000-replaces",
       [](benchmark::State& s, int n) {
         Repeat(
             s, [n] { return Blanks(n); },
             [](Document& d) {
               // This is a reference into `handles`, so `std::exchange` stores the new node's
               // handle and hands back the old one to remove. The document stays at n nodes, and
               // the next round finds the current middle.
               std::int32_t& middle = d.handles[d.handles.size() / 2];
               for (int i = 0; i < kOps; ++i) {
                 const std::int32_t added = d.doc.AddAfter(middle, Cell({}, {}), 0);
                 d.doc.Remove(std::exchange(middle, added));
               }
             });
       }},
      {"unload-readers", "unload",
       [](benchmark::State& s, int n) {
         Once(
             s, [n] { return Evaluated(Readers(n)); }, [](Document& d) { d.doc.Unload(); });
       }},
      {"unload-definers", "unload",
       [](benchmark::State& s, int n) {
         Once(
             s, [n] { return Definers(n); }, [](Document& d) { d.doc.Unload(); });
       }},
      {"lazy-readers-bottom-up", "n-reads",
       [](benchmark::State& s, int n) {
         Once(
             s, [n] { return Readers(n, /*lazy=*/true); },
             [](Document& d) {
               // Reads from the last reader back to the definer of `x`, so the first reads come
               // before any node above them has been evaluated.
               for (auto h = d.handles.rbegin(); h != d.handles.rend(); ++h) d.doc.GetAllValues(*h);
             });
       }},
      {"add-before-front", "n-inserts",
       [](benchmark::State& s, int n) {
         Once(
             s, [] { return std::make_unique<Document>(); },
             [n](Document& d) {
               // The first node goes into the empty document with 0 as its predecessor. Each later
               // node goes before the current front, so the document grows at its top n times.
               std::int32_t first = d.doc.AddAfter(0, Cell({}, {L"x"}), 0);
               for (int i = 1; i < n; ++i) first = d.doc.AddBefore(first, Cell({}, {L"x"}), 0);
             });
       }},
      {"remove-front-readers", "1000-removes",
       [](benchmark::State& s, int n) {
         Once(
             s, [n] { return Evaluated(Readers(n)); },
             [](Document& d) {
               // Starts at index 1 so that the definer of `x` stays. This needs n >= 1000, which
               // both sizes in `kShapeSizes` meet.
               for (int i = 1; i <= kOps; ++i) d.doc.Remove(d.handles[static_cast<std::size_t>(i)]);
             });
       }},
      {"edit-first-reader", "1000-edits",
       [](benchmark::State& s, int n) {
         Repeat(
             s, [n] { return Evaluated(Readers(n)); },
             [](Document& d) {
               for (int i = 0; i < kOps; ++i) {
                 // Replaces the topmost reader with an identical cell and reads it back. The n − 1
                 // readers below it also read `x`.
                 d.doc.Update(d.handles[1], Cell({L"x"}, {}), 0);
                 benchmark::DoNotOptimize(d.doc.GetAllValues(d.handles[1]));
               }
             });
       }},
      {"edit-first-definer", "1000-edits",
       [](benchmark::State& s, int n) {
         Repeat(
             s, [n] { return Definers(n); },
             [](Document& d) {
               for (int i = 0; i < kOps; ++i) {
                 // Each of the n cells defines `x`. Only the first is replaced and read.
                 d.doc.Update(d.handles.front(), Cell({}, {L"x"}), 0);
                 benchmark::DoNotOptimize(d.doc.GetAllValues(d.handles.front()));
               }
             });
       }},
      {"remove-first-definer", "1000-removes",
       [](benchmark::State& s, int n) {
         Once(
             s, [n] { return Definers(n); },
             [](Document& d) {
               // Removes the first 1000 definers in document order. The `handles` entries are left
               // as they are, because this document is not used again.
               for (int i = 0; i < kOps; ++i) d.doc.Remove(d.handles[static_cast<std::size_t>(i)]);
             });
       }},
      {"stale-behind-frontier", "1000-edits",
       [](benchmark::State& s, int n) {
         Repeat(
             s,
             [n] {
               // After one evaluation the only definer of `x` is removed, so the n readers read a
               // name that no node now defines. The timed step then edits only the last node,
               // below them all.
               auto d = Readers(n);
               d->Append(Cell({}, {L"u"}));
               d->EvaluateAll();
               d->doc.Remove(d->handles.front());
               return d;
             },
             [](Document& d) {
               for (int i = 0; i < kOps; ++i) {
                 d.doc.Update(d.handles.back(), Cell({}, {L"u"}), 0);
                 benchmark::DoNotOptimize(d.doc.GetAllValues(d.handles.back()));
               }
             });
       }},
      {"edits-bottom-up", "n-edits",
       [](benchmark::State& s, int n) {
         Once(
             s,
             [n] {
               // Evaluates and then edits the first node outside the timed region, so the timed
               // updates, from the bottom up, start with the top node already changed.
               auto d = Blanks(n);
               d->EvaluateAll();
               d->doc.Update(d->handles.front(), Cell({}, {}), 0);
               return d;
             },
             [](Document& d) {
               for (auto h = d.handles.rbegin(); h != d.handles.rend(); ++h) {
                 d.doc.Update(*h, Cell({}, {}), 0);
               }
             });
       }},
      {"long-chain", "1000-reads",
       [](benchmark::State& s, int n) {
         Repeat(
             s, [n] { return LongChain(n); },
             [](Document& d) {
               for (int i = 0; i < kOps; ++i) {
                 // The chain was evaluated when it was built, so these reads find "done" without
                 // changing the document.
                 benchmark::DoNotOptimize(d.doc.GetValue(d.handles.front(), L"done"));
               }
             });
       }},
      {"long-chain", "clear-last+read",
       [](benchmark::State& s, int n) {
         Repeat(
             s, [n] { return LongChain(n); },
             [n](Document& d) {
               // Passes n, the count given to `Continuation`, and then reads "done" again from the
               // same node.
               d.doc.ClearChain(d.handles.front(), n);
               benchmark::DoNotOptimize(d.doc.GetValue(d.handles.front(), L"done"));
             });
       }},
      {"selector", "n-edits",
       [](benchmark::State& s, int n) {
         Once(
             s,
             [] {
               auto d = std::make_unique<Document>();
               // The first cell defines `k`, and the `Selector` below it reads `k`.
               d->Append(Cell({}, {L"k"}));
               d->Append(std::make_shared<Selector>());
               d->EvaluateAll();
               return d;
             },
             [n](Document& d) {
               for (int i = 0; i < n; ++i) {
                 // The base i becomes `k`, so `k` runs 0, 1, …, n − 1, and the selector reads a
                 // different "v<k>" name after each update.
                 d.doc.Update(d.handles.front(), Cell({}, {L"k"}, i), 0);
                 benchmark::DoNotOptimize(d.doc.GetAllValues(d.handles.back()));
               }
             });
       }},
  };
}

// W8: n nodes pasted one after another, at the end, in the middle of an
// n-node document, or each right after the first node.
void Paste(benchmark::State& state, int n, const char* where) {
  // The lambdas capture `place` by reference. This holds because `Once` runs them before `Paste`
  // returns.
  const std::string place = where;
  Once(
      state, [n, &place] { return Blanks(place == "middle" ? n : 1); },
      [n, &place](Document& d) {
        // Picks the node to insert after: the middle handle, the last handle for "append", and the
        // first handle otherwise.
        std::int32_t after = place == "middle"   ? d.handles[d.handles.size() / 2]
                             : place == "append" ? d.handles.back()
                                                 : d.handles.front();
        for (int i = 0; i < n; ++i) {
          const std::int32_t added = d.doc.AddAfter(after, Cell({}, {}), 0);
          // For "append" and "middle" each node follows the one just added, so the n nodes end up
          // in order. For "after-first" `after` stays on the first node, so each new node goes in
          // ahead of the earlier ones.
          if (place != "after-first") after = added;
        }
      });
}

}  // namespace

void RegisterShapeCases() {
  // The vector is static because each registered lambda captures a `Shape` by reference, and those
  // references must outlive this function.
  static const std::vector<Shape> shapes = Shapes();
  for (const Shape& shape : shapes) {
    for (int n : kShapeSizes) {
      // Example: "Shape_running-total/edit-top+read/N=20000/depman". This gives the four
      // slash-separated parts that the summary reporter parses.
      const std::string name = std::string(kShapePrefix) + shape.name + "/" + shape.kind +
                               "/N=" + std::to_string(n) + "/depman";
      benchmark::RegisterBenchmark(name.c_str(),
                                   [&shape, n](benchmark::State& s) { shape.run(s, n); })
          ->Unit(benchmark::kMillisecond)
          ->Iterations(3);
    }
  }
  for (const char* where : {"append", "middle", "after-first"}) {
    // Example: "W8_paste/insert/middle/depman", which matches the W8 rows in the targets.
    const std::string name = std::string("W8_paste/insert/") + where + "/depman";
    benchmark::RegisterBenchmark(name.c_str(),
                                 [where](benchmark::State& s) { Paste(s, 100'000, where); })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(5);
  }
}

}  // namespace bench
