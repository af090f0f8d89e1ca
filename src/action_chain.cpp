#include "action_chain.hpp"

#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "chain_links.hpp"
#include "dep_manager.hpp"
#include "node.hpp"
#include "work_counters.hpp"

namespace depman {
namespace {

constexpr std::wstring_view kNext = L"%next";

std::string NodeName(const Position* pos) { return "node " + std::to_string(pos->handle()); }

// Throws std::logic_error("depman: <before><node><after>"). Out of line: the
// message's temporaries would otherwise sit in frames that every nested
// evaluation keeps on the stack.
[[noreturn, gnu::noinline, gnu::cold]] void FailAt(const char* before, const Position* pos,
                                                   const char* after) {
  throw std::logic_error("depman: " + (before + NodeName(pos)) + after);
}

// Marks a link busy for the length of a scope, refusing to enter a link that
// is busy already: that happens only when a host callback asks for the value
// of a node that is being computed, which would never end.
class BusyScope {
 public:
  BusyScope(bool& busy, const Position* pos) : m_busy(busy) {
    if (m_busy) FailAt("", pos, " was asked for its value while it is being computed");
    m_busy = true;
  }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;
  ~BusyScope() { m_busy = false; }

 private:
  bool& m_busy;
};

}  // namespace

// An environment borrowed for one run of a link's action, given back when
// the run ends, however it ends. It holds no more than it must: it lives in
// the frame of every nested evaluation.
class ActionChain::EnvironmentLoan {
 public:
  explicit EnvironmentLoan(ActionChain* link)
      : m_link(link), m_env(link->manager()->environments().lend(link, link->m_env_kept)) {}
  EnvironmentLoan(const EnvironmentLoan&) = delete;
  EnvironmentLoan& operator=(const EnvironmentLoan&) = delete;
  ~EnvironmentLoan() {
    m_link->m_env_kept = m_link->manager()->environments().give_back(m_env, m_link);
  }

  const EnvironmentRef& env() const noexcept { return m_env; }

 private:
  ActionChain* m_link;
  EnvironmentRef m_env;
};

ActionChain::ActionChain(Position* pos, ActionRef action)
    : m_position(pos), m_action(std::move(action)), m_head(this), m_seq_no(0) {}

ActionChain::ActionChain(ActionChain* head, ActionRef action, uint32_t seq_no)
    : m_position(head->m_position),
      m_action(std::move(action)),
      m_head(head),
      m_seq_no(static_cast<int32_t>(seq_no)) {}

ActionChain::~ActionChain() { teardown(); }

void* ActionChain::operator new(std::size_t size, DepManager& d) {
  return d.link_pool().allocate(size);
}

void ActionChain::operator delete(void* block, DepManager& d) noexcept {
  d.link_pool().deallocate(block);
}

void ActionChain::operator delete(ActionChain* link, std::destroying_delete_t) noexcept {
  DestroyInPool(link->manager()->link_pool(), link);
}

DepManager* ActionChain::manager() const noexcept { return m_position->manager(); }

std::exception_ptr ActionChain::teardown() noexcept {
  // Withdraw the dependencies of every link, front to back, and take the
  // links out of the head's index: the host code that Release runs may read
  // the chain, which then ends before this link. Then release the actions
  // back to front. Links are unhooked first so that a long chain is
  // destroyed without recursion.
  ActionChain* const head = m_head;
  std::uint64_t visited = 0;
  for (ActionChain* link = this; link != nullptr; link = link->m_next.get()) {
    if (link->m_head != nullptr) ++visited;  // not yet taken down
    link->unregister_deps();
    link->forget_deps();
    link->set_needs_check(false);
    link->m_head = nullptr;
  }
  Work().links_visited += visited;
  if (head != nullptr && head != this && head->m_links != nullptr) {
    head->m_links->truncate(static_cast<std::size_t>(m_seq_no));
  }
  std::vector<std::unique_ptr<ActionChain>> successors;
  for (auto link = std::move(m_next); link != nullptr;) {
    auto after = std::move(link->m_next);
    successors.push_back(std::move(link));
    link = std::move(after);
  }
  std::exception_ptr failure;
  const auto release = [&failure](ActionChain& link) {
    if (link.m_env_kept) link.manager()->environments().forget(&link);
    if (ActionRef action = std::move(link.m_action)) {
      try {
        action->Release();
      } catch (...) {
        if (!failure) failure = std::current_exception();
      }
    }
  };
  while (!successors.empty()) {
    release(*successors.back());
    successors.pop_back();
  }
  release(*this);
  return failure;
}

void ActionChain::dispose(std::unique_ptr<ActionChain> head) {
  if (head == nullptr) return;
  std::exception_ptr failure = head->teardown();
  head.reset();
  if (failure) std::rethrow_exception(failure);
}

std::size_t ActionChain::add_dep(std::wstring_view name) {
  // A run usually reads the names the previous run read, in the same order:
  // the name read at the same point last time is tried first, by comparing
  // names, without the registry's hashing. What it gains: see "What the
  // speed tricks gain" in bench/README.md.
  const std::size_t hint = m_lookups++;
  if (hint < m_deps.size() && SameName(m_deps[hint].name->name(), name)) return hint;
  NameEntry* entry = manager()->intern(name);
  const std::size_t found = m_deps.find(entry);
  if (found < m_deps.size()) return found;
  m_deps.push_back(entry);
  ++entry->readers;
  manager()->add_dep(entry, m_position, this);
  return found;
}

void ActionChain::unregister_deps() {
  for (std::size_t i = 0; i < m_deps.size(); ++i) {
    manager()->remove_dep(m_deps[i].name, m_position, this);
  }
}

// Lets go of the recorded names; the registry forgets a name nobody uses.
void ActionChain::forget_deps() noexcept {
  for (std::size_t i = 0; i < m_deps.size(); ++i) {
    --m_deps[i].name->readers;
    manager()->release_if_unused(m_deps[i].name);
  }
  m_deps.clear();
}

ActionChain* ActionChain::link_at(std::size_t seq) noexcept {
  if (m_links == nullptr) return seq == 0 ? this : nullptr;
  return seq < m_links->size() ? m_links->at(seq) : nullptr;
}

ActionChain* ActionChain::last_link() noexcept {
  return m_links != nullptr ? m_links->last() : this;
}

const ActionChain* ActionChain::last_link() const noexcept {
  return m_links != nullptr ? m_links->last() : this;
}

ActionChain* ActionChain::first_flagged() noexcept {
  if (m_links == nullptr) return m_needs_check ? this : nullptr;
  return m_links->first_flagged();
}

void ActionChain::set_needs_check(bool on) noexcept {
  if (m_needs_check == on) return;
  m_needs_check = on;
  if (m_head == nullptr || m_head->m_links == nullptr) return;
  const auto seq = static_cast<std::size_t>(m_seq_no);
  if (on) {
    m_head->m_links->flag(seq);
  } else {
    m_head->m_links->unflag(seq);
  }
}

const DictionaryRef* ActionChain::ready_lent() const noexcept {
  ++Work().links_visited;
  const bool awaiting = m_links != nullptr ? m_links->flagged_count() != 0 : m_needs_check;
  if (awaiting) return nullptr;
  const ActionChain* last = last_link();
  return last->m_result != nullptr ? &last->m_result : nullptr;
}

DictionaryRef ActionChain::ready() const {
  const DictionaryRef* result = ready_lent();
  return result != nullptr ? *result : nullptr;
}

void ActionChain::validate() {
  for (ActionChain* link = first_flagged(); link != nullptr; link = first_flagged()) {
    ++Work().links_visited;
    BusyScope busy(link->m_busy, m_position);
    ++manager()->stats().change_tests;
    if (CachingEnv(link).values_changed()) {
      // It keeps its flag until it runs; nothing after it is left to check.
      link->clear_result();
      break;
    }
    ++manager()->stats().reuses;
    link->set_needs_check(false);
  }
  // The last link may be running (it need not be flagged): asking for this
  // chain's value from inside its computation is refused.
  ++Work().links_visited;
  BusyScope busy(last_link()->m_busy, m_position);
}

const DictionaryRef& ActionChain::eval() {
  // Up to date: no link awaits its change test and the last has a result.
  // (A busy link never has one: it is being checked or run.)
  if (const DictionaryRef* ready = ready_lent()) return *ready;
  validate();
  ActionChain* link = last_link();
  if (link->m_result != nullptr) {
    // The change test kept every link that awaited it.
    if (manager()->ready_notices()) m_position->NotifyReady();
    return link->m_result;
  }

  // Run the last link and every successor it names, inside one compute
  // bracket of the node (nested brackets would notify no differently). The
  // bracket closes before the result is returned: closing may throw (a
  // failing notification), and then no result must be in flight.
  compute_loc bracket(m_position);
  for (;;) {
    DictionaryRef d = link->run_action();
    ActionChain* successor = link->make_successor(d);
    if (successor == nullptr) {
      link->m_result = std::move(d);
      break;
    }
    link = successor;
  }
  bracket.close();
  return link->m_result;
}

DictionaryRef ActionChain::run_action() {
  DictionaryRef d;
  {
    BusyScope busy(m_busy, m_position);
    m_lookups = 0;
    ++manager()->stats().invocations;
    EnvironmentLoan loan(this);
    d = m_action->Invoke(loan.env());
  }
  set_needs_check(false);
  if (d == nullptr) FailAt("the action of ", m_position, " returned no dictionary");
  return d;
}

ActionChain* ActionChain::make_successor(const DictionaryRef& d) {
  const ObjectRef* value = d->Find(kNext);
  if (value == nullptr || *value == nullptr) return nullptr;
  auto action = std::dynamic_pointer_cast<Action>(*value);
  if (action == nullptr) {
    throw std::logic_error("depman: the value under \"%next\" in the result of " +
                           NodeName(m_position) + " is not an Action");
  }
  // Room is made first: once the link exists, indexing it cannot fail.
  if (m_head->m_links == nullptr) m_head->m_links = std::make_unique<ChainLinks>(m_head);
  m_head->m_links->reserve_one_more();
  m_next.reset(new (*manager())
                   ActionChain(m_head, std::move(action), static_cast<uint32_t>(m_seq_no) + 1));
  m_head->m_links->append(m_next.get());
  return m_next.get();
}

bool ActionChain::invalidate() noexcept {
  if (m_needs_check) return false;
  set_needs_check(true);
  return true;
}

void ActionChain::clear_result() {
  m_result.reset();
  dispose(std::move(m_next));
}

bool ActionChain::clear(int32_t depth) {
  ++Work().links_visited;
  ActionChain* link = link_at(depth <= 0 ? 0 : static_cast<std::size_t>(depth));
  if (link == nullptr) return false;
  link->clear_result();
  return true;
}

ListRef ActionChain::GetDefs() const { return m_action->GetDefs(); }

std::string ActionChain::ToStrng() const {
  std::string text;
  for (const ActionChain* link = this; link != nullptr; link = link->m_next.get()) {
    text += ::depman::ToStrng(link->m_action->ToString());
  }
  return text;
}

}  // namespace depman
