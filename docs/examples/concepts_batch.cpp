// Batches: NODE_INVALID notices held and sent once per node, in document order.
#include <depman/depman.hpp>
#include <functional>
#include <iostream>
#include <memory>

// "name = f(env)": an action that defines one name.
depman::ActionRef MakeCell(const wchar_t* name, std::function<double(depman::Environment&)> f) {
  return depman::MakeAction({name}, [name, f = std::move(f)](depman::Environment& env) {
    return depman::MakeResult({{name, f(env)}});
  });
}

// The number `name` as the running node sees it (0 when nothing defines it).
double Number(depman::Environment& env, const wchar_t* name) {
  return depman::Read<double>(env, name).value_or(0);
}

depman::ActionRef X(double v) {
  return MakeCell(L"x", [v](auto&) { return v; });
}

int main() {
  depman::Depman doc;
  // Only NODE_INVALID is printed, so the output shows which nodes each batch invalidates and in
  // what order.
  doc.RegisterNotify(std::make_shared<depman::Notify>([](int32_t h, depman::Status s) {
    if (s == depman::Status::NODE_INVALID) std::wcout << L"  " << h << L" NODE_INVALID\n";
  }));
  auto n1 = doc.AddAfter(0, MakeCell(L"a", [](auto&) { return 1; }), 0);
  // p reads a and q reads b, so updating node 1 reaches node 2 and updating node 3 reaches node 4.
  auto n2 = doc.AddAfter(n1, MakeCell(L"p", [](auto& env) { return Number(env, L"a") * 10; }), 0);
  auto n3 = doc.AddAfter(n2, MakeCell(L"b", [](auto&) { return 2; }), 0);
  auto n4 = doc.AddAfter(n3, MakeCell(L"q", [](auto& env) { return Number(env, L"b") * 10; }), 0);
  doc.EvaluateAll();

  std::wcout << L"batch: update node 3, then node 1\n";
  {
    // The Batch lives until the closing brace. The updates are made in reverse document order,
    // node 3 before node 1, so the notices that follow show document order rather than call order.
    depman::Batch batch(doc);
    doc.Update(n3, MakeCell(L"b", [](auto&) { return 5; }), 0);
    doc.Update(n1, MakeCell(L"a", [](auto&) { return 3; }), 0);
    std::wcout << L"end of batch\n";
  }

  std::wcout << L"batch: update node 1, read node 4, update nodes 1 and 3\n";
  // BeginBatch and EndBatch are the explicit pair that opens and closes the second batch.
  doc.BeginBatch();
  doc.Update(n1, MakeCell(L"a", [](auto&) { return 4; }), 0);
  std::wcout << L"read\n";
  // The read falls between two edits of node 1, so node 2 loses its value twice in one batch. By
  // the heading's rule it is still noticed once.
  doc.GetValue(n4, L"q");
  doc.Update(n1, MakeCell(L"a", [](auto&) { return 6; }), 0);
  doc.Update(n3, MakeCell(L"b", [](auto&) { return 7; }), 0);
  std::wcout << L"end of batch\n";
  doc.EndBatch();
  doc.Unload();
}
