// A node of the document: its handle, flags, positional environment, owned
// action chain and compute bracket.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "action_chain.hpp"
#include "depman/contracts.hpp"
#include "inline_vector.hpp"
#include "order.hpp"

namespace depman {

class ActionChain;
class DepManager;
class Position;
class NameEntry;

// A node's place in the registry's list of nodes that may need work (see
// StaleList), kept by that list.
struct StaleLinks {
  Position* prev = nullptr;
  Position* next = nullptr;
};
struct StaleFlags {
  bool in_list = false;
  bool in_index = false;
};

// The state and behaviour of a node; Position adds its place in the list.
class PositionBase {
 public:
  PositionBase();
  PositionBase(const PositionBase&) = delete;
  PositionBase& operator=(const PositionBase&) = delete;
  virtual ~PositionBase();

  // Makes this node the one with handle `h` in the document that `d` manages.
  // It notifies whatever target `n` holds at the time; `n` must outlive it.
  void initialize(DepManager* d, const NotifyRef& n, int32_t h);

  // Replaces the chain with one for `a` (none leaves no chain), withdrawing
  // the old names and registering the new ones, invalidating when asked.
  void update(const ActionRef& a, bool bInvalidate);
  // Withdraws the chain and its names, invalidating when asked. Throws, with
  // nothing changed, when the names cannot be read; otherwise the chain is
  // gone and the first failure of a later step (a notice, a Release) is
  // returned.
  std::exception_ptr withdraw(bool bInvalidate);
  // Withdraws the names the node registered, then registers those of `defs`
  // when `bRegister` is set; when `bInvalidate` is set, invalidates the
  // dependents of every name withdrawn or registered.
  void registerDefs(const ListRef& defs, bool bRegister, bool bInvalidate);
  // The registry entries of the names the node defines.
  const InlineVector<NameEntry*, 1>& registered() const noexcept { return m_registered; }

  void set_lazy(bool b) noexcept { m_lazy = b; }
  bool lazy() const noexcept { return m_lazy; }

  // The chain's up-to-date result, or none; never computes.
  DictionaryRef ready() const;
  // The same, lent: the chain's own pointer to it, or none.
  const DictionaryRef* ready_lent() const noexcept;
  // Brings the chain up to date and returns its result; a lazy node is only
  // read unless `force` is set. None without a chain.
  DictionaryRef eval(bool force);
  // The same, lent: the chain's own pointer to the result (valid until the
  // chain changes), or none without a chain or result.
  const DictionaryRef* eval_lent(bool force);
  // Clears the chain from link `depth` on; whether a link was cleared.
  bool clear(int32_t depth);
  // Clears like clear() and, when asked, invalidates the readers of the
  // node's names: they may hold results computed from the values dropped,
  // and the links that go take their dependencies with them (once the node
  // had run again, a change of what those links read would no longer reach
  // the readers). The names are read first: if that fails, nothing changes.
  void clear_and_invalidate(int32_t depth, bool bInvalidate);
  // The names the head action defines, or none.
  ListRef GetDefs() const;
  PositionalEnv positional_env() noexcept { return PositionalEnv(m_manager, self()); }
  // The text of the chain: its actions' texts run together, as UTF-8.
  std::string ToStrng() const;

  void StartCompute();
  void EndCompute();
  void Invalidate() { send(Status::NODE_INVALID); }
  void NotifyReady() { send(Status::NODE_READY); }

  int32_t handle() const noexcept { return m_handle; }
  DepManager* manager() const noexcept { return m_manager; }
  ActionChain* chain() const noexcept { return m_chain.get(); }
  int32_t compute_depth() const noexcept { return m_compute_depth; }
  // The node's place in the registry's list of nodes that may need work.
  StaleLinks& stale_links() noexcept { return m_stale_links; }
  const StaleLinks& stale_links() const noexcept { return m_stale_links; }
  StaleFlags& stale_flags() noexcept { return m_stale_flags; }
  const StaleFlags& stale_flags() const noexcept { return m_stale_flags; }
  // Marks the node as reached by invalidation walk number `walk`; false when
  // that walk has reached it already.
  bool reach(uint64_t walk) noexcept {
    if (m_reached_by == walk) return false;
    m_reached_by = walk;
    return true;
  }

 protected:
  // Destroys the chain, if any; a failing Release is dropped. The node calls
  // it from its destructor, while it is still whole: the chain withdraws its
  // dependencies from registries ordered by the node's ordinal.
  void destroy_chain() noexcept;

 private:
  void send(Status s) const;
  void install(const ActionRef& a, bool bInvalidate, std::exception_ptr& failure);

  // The Position this is (every PositionBase is one).
  Position* self() const noexcept;

  DepManager* m_manager = nullptr;
  // Where the document holds its notification target (which may change).
  const NotifyRef* m_notify = nullptr;
  int32_t m_handle = 0;
  int32_t m_compute_depth = 0;
  std::unique_ptr<ActionChain> m_chain;
  // The entries of the names the node defines, each once, in the order its
  // action listed them.
  InlineVector<NameEntry*, 1> m_registered;
  // Kept by the engine: the node's place in its list of nodes that may need
  // work, and the last invalidation walk that reached the node.
  StaleLinks m_stale_links;
  uint64_t m_reached_by = 0;
  // The flags together, so that they share one word.
  bool m_lazy = false;
  StaleFlags m_stale_flags;
};

// The document's node: PositionBase with its links and ordinal.
class Position final : public OrderedListNode<PositionBase> {
 public:
  // `n` must outlive the node.
  Position(DepManager* d, const NotifyRef& n, int32_t h) { initialize(d, n, h); }
  ~Position() override;

  // A node lives in its document's node pool: `new (d) Position(&d, ...)`
  // makes one there, and delete gives its block back to the pool it came from.
  static void* operator new(std::size_t size, DepManager& d);
  static void operator delete(void* block, DepManager& d) noexcept;  // the constructor threw
  static void operator delete(Position* node, std::destroying_delete_t) noexcept;

  Position* next() const noexcept { return static_cast<Position*>(next_node()); }
  Position* previous() const noexcept { return static_cast<Position*>(previous_node()); }
};

inline Position* PositionBase::self() const noexcept {
  return static_cast<Position*>(const_cast<PositionBase*>(this));
}

using NodeList = OrderedList<PositionBase>;

// Scope guard around one computation of a node: opens its compute bracket on
// construction. close() closes it when the computation succeeded, and may
// throw (a failing notification); on any other way out the destructor closes
// it and drops a failure of the closing notification, so that the
// computation's own error reaches the caller.
class compute_loc {
 public:
  explicit compute_loc(Position* r);
  compute_loc(const compute_loc&) = delete;
  compute_loc& operator=(const compute_loc&) = delete;
  ~compute_loc();

  void close();

 private:
  Position* m_pos;  // none once closed
};

}  // namespace depman
