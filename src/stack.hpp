// Deep evaluation on bounded native stacks.
//
// Evaluating on demand recurses: an action's lookup evaluates the node that
// defines the name, whose action looks up an earlier name, and so on, as deep
// as the longest chain of definers that are not up to date. The host's thread
// has a fixed stack, so that depth must not live on it. WithStackRoom runs
// such a nested step on the current stack while it has room, and otherwise
// on a fresh stack segment mapped for it, on the same thread; the evaluation
// itself, its order and its notifications do not change. A segment's memory
// goes back to the system when the step that needed it returns (a few are
// kept per thread for the next deep evaluation).
#pragma once

namespace depman {

// Whether a nested step can run right here: inside an evaluation, with the
// current stack not yet used down to its budget.
bool HasStackRoom() noexcept;

// Runs body(context) on the current stack, or on a new segment when the
// current one is used down to its budget. An exception thrown by the body
// reaches the caller.
void RunWithStackRoom(void (*body)(void*), void* context);

// Returns f(), computed where the stack has room (see RunWithStackRoom).
// Kept out of line so that its locals stay off the frame of the common case.
template <class F>
[[gnu::noinline]] auto MakeStackRoom(F& f) -> decltype(f()) {
  decltype(f()) result{};
  auto run = [&] { result = f(); };
  RunWithStackRoom([](void* c) { (*static_cast<decltype(run)*>(c))(); }, &run);
  return result;
}

// Returns f(), computed where the stack has room. Every nested step of a deep
// evaluation passes here, so the common case is a direct call of f, which
// adds no frame of its own to the depth.
template <class F>
auto WithStackRoom(F&& f) -> decltype(f()) {
  if (HasStackRoom()) return f();
  return MakeStackRoom(f);
}

}  // namespace depman
