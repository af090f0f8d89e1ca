/// @file
/// The contracts between a host and depman: status and resolve enumerations,
/// the notification callback, the interfaces a host implements (Action,
/// ActionFactory) or calls (Environment, IDepman), and ConstAction.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "depman/export.hpp"
#include "depman/host.hpp"

namespace depman {

/// The status of a node as reported to the host.
enum class Status : int32_t {
  NODE_INVALID = 0,    ///< a definition the node read has changed
  NODE_COMPUTING,      ///< the node's outermost computation began
  NODE_NOT_COMPUTING,  ///< the node's outermost computation ended, normally or not
  NODE_READY,          ///< a kept result is up to date again (with Depman::SetReadyNotices)
  NODE_SYNC,           ///< never sent by depman
};

/// Which definition of a name a node sees.
enum class ResolveMode : int32_t {
  AT = 0,        ///< only the node's own definition
  BEFORE,        ///< the nearest definition strictly before the node
  AT_OR_BEFORE,  ///< the node's own definition, else the nearest before it
};

/// What the change test compares: after an invalidation, a link keeps its
/// result when every value it read is unchanged.
enum class ChangeTest : int32_t {
  STRINGS = 0,  ///< unchanged: both none, or both Strings with the same characters
  VALUES,       ///< unchanged: both none, or the remembered value Equals the one found
};

/// The enumerator's name, such as L"NODE_COMPUTING"; the text of a Box<Status>.
DEPMAN_EXPORT std::wstring BoxText(Status status);

/// The status callback: receives a node's handle and its new status.
class DEPMAN_EXPORT Notify final : public Object {
 public:
  /// The host function a Notify calls.
  using Target = std::function<void(int32_t handle, Status status)>;

  /// A callback that calls `target`.
  explicit Notify(Target target) : m_target(std::move(target)) {}

  /// Calls the target synchronously; does nothing when it is empty.
  void Invoke(int32_t handle, Status status) const {
    if (m_target) m_target(handle, status);
  }

 private:
  Target m_target;
};

/// A shared Notify; registering none stops notifications.
using NotifyRef = std::shared_ptr<Notify>;

/// How an action sees the document while it runs.
class DEPMAN_EXPORT Environment : public Object {
 public:
  /// The result dictionary of the nearest earlier node that defines `name`,
  /// computed first if needed; none when no earlier node defines it. Every name
  /// looked up becomes a dependency of the running node.
  virtual DictionaryRef Lookup(std::wstring_view name) = 0;
  /// The handle of the node whose action runs with this environment; 0 when
  /// unknown (an environment of the host's own, or one whose link has gone).
  virtual int32_t NodeHandle() const { return 0; }
};

/// A shared Environment, as an action receives it.
using EnvironmentRef = std::shared_ptr<Environment>;

class Action;
/// A shared Action; none stands for a node without a computation.
using ActionRef = std::shared_ptr<Action>;

/// A node's computation, implemented by the host.
class DEPMAN_EXPORT Action : public Object {
 public:
  /// Computes the node's result dictionary, looking names up through `env`.
  /// Must return a dictionary; an entry "%next" holding an Action names a
  /// follow-up whose dictionary becomes the node's result instead.
  virtual DictionaryRef Invoke(const EnvironmentRef& env) = 0;
  /// The names this action defines (Strings), the same on every call; none for none.
  virtual ListRef GetDefs() = 0;
  /// Called once for every chain link that held the action, when the link goes.
  virtual void Release() = 0;
};

/// Makes actions from host objects; declared for hosts, never called by depman.
class DEPMAN_EXPORT ActionFactory : public Object {
 public:
  /// A new action built from `source`.
  virtual ActionRef NewAction(ObjectRef source) = 0;
};

/// An action that yields one constant under "%result" and defines no names.
class DEPMAN_EXPORT ConstAction final : public Action {
 public:
  /// An action whose result dictionary holds `value` (may be none) under "%result".
  explicit ConstAction(ObjectRef value);

  /// The same dictionary on every call; looks nothing up.
  DictionaryRef Invoke(const EnvironmentRef& env) override;
  /// None: defines no names.
  ListRef GetDefs() override { return nullptr; }
  /// None: reads no names.
  ListRef GetDeps() { return nullptr; }
  /// Does nothing.
  void Release() override {}

 private:
  DictionaryRef m_env;
};

/// The host's interface to a document; implemented by Depman. A handle that
/// names no node makes an edit change nothing and a query return none (0 for
/// IsBoundAt). After Unload, queries return none, 0 or an empty list, Remove
/// and ClearChain do nothing, and the other edits throw std::logic_error.
class DEPMAN_EXPORT IDepman : public Object {
 public:
  /// Sends later notifications to the host function `f`, which receives the
  /// handle as a Box<int32_t> and the status as a Box<Status>; none stops them.
  virtual void RegisterNotify(const Engine::FunctionRef& f) = 0;
  /// Sends later notifications to `n`; none stops them.
  virtual void RegisterNotify(const NotifyRef& n) = 0;
  /// Adds a node after node `h` and invalidates the readers of the names it
  /// defines.
  /// @param h the node to add after; after the first node when `h` names none
  /// @param a the new node's action (none for none)
  /// @param newhandle the new node's handle
  /// @param lazy not 0 for a lazy node: one computed only when a node reads it or
  ///             the host asks for its value
  /// @throws std::invalid_argument, creating nothing, when `newhandle` names a node
  virtual void AddAfter(int32_t h, const ActionRef& a, int32_t newhandle, int32_t lazy) = 0;
  /// Adds a node like the AddAfter above, with a new handle: one above every
  /// handle used so far.
  /// @return the new node's handle
  /// @throws std::overflow_error, creating nothing, when no handle is left
  virtual int32_t AddAfter(int32_t h, const ActionRef& a, int32_t lazy) = 0;
  /// Adds a node like AddAfter, before node `h` (at the front when `h` names
  /// none).
  virtual void AddBefore(int32_t h, const ActionRef& a, int32_t newhandle, int32_t lazy) = 0;
  /// Adds a node like the AddBefore above, with a new handle issued as the
  /// AddAfter that returns one issues it.
  /// @return the new node's handle
  /// @throws std::overflow_error, creating nothing, when no handle is left
  virtual int32_t AddBefore(int32_t h, const ActionRef& a, int32_t lazy) = 0;
  /// Withdraws node `h`'s names (invalidating their readers), releases its
  /// actions and deletes it.
  virtual void Remove(int32_t h) = 0;
  /// Replaces node `h`'s action (none for none) and lazy flag: withdraws the
  /// old names and releases the old actions, then registers the new names;
  /// each step invalidates the readers of its names.
  virtual void Update(int32_t h, const ActionRef& a, int32_t lazy) = 0;
  /// Brings every node through `h` up to date, evaluates `h` even if lazy,
  /// and returns the value under `name` in its result; none if absent.
  virtual ObjectRef GetValue(int32_t h, std::wstring_view name) = 0;
  /// The ready result of the node whose definition of `name` node `h` sees
  /// (its own included); none when that result is not up to date. Computes
  /// nothing.
  virtual DictionaryRef GetValueAt(int32_t h, std::wstring_view name) = 0;
  /// 1 when node `h` sees a definition of `name` (its own or an earlier one),
  /// else 0.
  virtual int32_t IsBoundAt(int32_t h, std::wstring_view name) = 0;
  /// Brings every node through `h` up to date, evaluates `h` even if lazy,
  /// and returns its result.
  virtual DictionaryRef GetAllValues(int32_t h) = 0;
  /// Node `h`'s result if it is up to date, else none; computes nothing.
  virtual DictionaryRef Ready(int32_t h) = 0;
  /// The handles of all nodes as Box<int32_t>, in document order.
  virtual ListRef GetHandles() = 0;
  /// Releases every action (each once, last link first within a node) and
  /// frees the document, notifying nothing; a second Unload does nothing.
  virtual void Unload() = 0;
  /// Later edits stop invalidating readers (what they change stays unreported).
  virtual void DisableDeps() = 0;
  /// Later edits invalidate readers again; earlier edits stay unreported.
  virtual void EnableDeps() = 0;
  /// Appends a UTF-8 listing of every node (handle and action texts) to the
  /// file `filename`; throws std::system_error, writing nothing, when the file
  /// cannot be opened.
  virtual void DumpNodes(std::wstring_view filename) = 0;
};

}  // namespace depman
