// A node's chain of action links: each link's action, result and recorded
// dependencies, evaluation with the change test, and clearing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "dependencies.hpp"
#include "depman/contracts.hpp"
#include "environments.hpp"

namespace depman {

class ChainLinks;
class DepManager;
class Position;

// One link of a node's chain: binds an action to the node, keeps its result
// and the names it read. The head link has sequence number 0; each link
// owns the successor that its action named under "%next". The head of a
// chain of more than one link keeps an index of its links (ChainLinks),
// which every link reaches through its head, so that reads, validation and
// clearing cost the links they concern rather than the length of the chain.
// ready(), eval() and clear() are asked of the head.
class ActionChain {
 public:
  // The head of a chain: link 0, binding `action` to the node `pos`.
  ActionChain(Position* pos, ActionRef action);
  ActionChain(const ActionChain&) = delete;
  ActionChain& operator=(const ActionChain&) = delete;
  // Withdraws the dependencies of this link and its successors, then
  // releases their actions from the last link to this one. A failing
  // Release is dropped here; use dispose() to let it reach the caller.
  ~ActionChain();

  // A link lives in its document's link pool, like a node (see Position).
  static void* operator new(std::size_t size, DepManager& d);
  static void operator delete(void* block, DepManager& d) noexcept;  // the constructor threw
  static void operator delete(ActionChain* link, std::destroying_delete_t) noexcept;

  // Destroys a whole chain like the destructor, but rethrows the first
  // failure of an action's Release once every link has been taken down.
  static void dispose(std::unique_ptr<ActionChain> head);

  // Records that this link read `name` (once per name); returns its index
  // among the link's dependencies.
  std::size_t add_dep(std::wstring_view name);
  // Withdraws every recorded name from the registry.
  void unregister_deps();
  Dependencies& deps() noexcept { return m_deps; }

  // The chain's result if no link is invalidated; never computes.
  DictionaryRef ready() const;
  // The same, lent: the chain's own pointer, or none.
  const DictionaryRef* ready_lent() const noexcept;
  // Validates the links, runs the actions that must run and returns the
  // result of the last link.
  const DictionaryRef& eval();
  // Marks the link for the change test before its result is used again;
  // false when it was marked already.
  bool invalidate() noexcept;
  // Drops the result and every link after this one.
  void clear_result();
  // Clears the chain from the link numbered `depth` (the head for depth <= 0);
  // nothing when the chain is shorter. Whether a link was cleared.
  bool clear(int32_t depth);

  // The names the action of this link defines, or none.
  ListRef GetDefs() const;
  int32_t seq_no() const noexcept { return m_seq_no; }
  Position* position() const noexcept { return m_position; }
  // The texts of the actions from this link on, run together, as UTF-8.
  std::string ToStrng() const;

  ActionChain* next() const noexcept { return m_next.get(); }
  const DictionaryRef& result() const noexcept { return m_result; }

 private:
  class EnvironmentLoan;

  // Link `seq_no` of the chain that `head` leads, binding `action` to its node.
  ActionChain(ActionChain* head, ActionRef action, uint32_t seq_no);

  std::exception_ptr teardown() noexcept;
  void forget_deps() noexcept;
  // Sets or clears the flag that invalidate() sets, keeping the head's
  // index of flagged links in step.
  void set_needs_check(bool on) noexcept;
  // The head's link numbered `seq`, or none when the chain is shorter.
  ActionChain* link_at(std::size_t seq) noexcept;
  ActionChain* last_link() noexcept;
  const ActionChain* last_link() const noexcept;
  // The head's flagged link with the lowest number, or none.
  ActionChain* first_flagged() noexcept;
  // Runs the change test of each flagged link, in sequence order; the first
  // whose values changed loses its result and successors and becomes the
  // last link.
  void validate();
  DictionaryRef run_action();
  ActionChain* make_successor(const DictionaryRef& d);

  DepManager* manager() const noexcept;

  Position* m_position;
  ActionRef m_action;
  DictionaryRef m_result;
  Dependencies m_deps;
  std::unique_ptr<ActionChain> m_next;
  // The chain's head (this link, for the head); none once the link has left
  // its chain to be destroyed.
  ActionChain* m_head;
  // Kept by the head, from its first successor on.
  std::unique_ptr<ChainLinks> m_links;
  int32_t m_seq_no;
  bool m_busy = false;         // its action or change test is running
  bool m_needs_check = false;  // invalidated: the change test decides before the result is used
  bool m_env_kept = false;     // its action kept an environment (see LentEnvironments)
  // Lookups since the action last started (wrapping): the index of the
  // dependency that the next lookup most likely repeats (see add_dep).
  uint16_t m_lookups = 0;
};

}  // namespace depman
