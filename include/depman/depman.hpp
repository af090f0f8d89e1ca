/// @file
/// depman: an in-process dependency manager for calculation documents.
/// A host includes this header and nothing else.
///
/// A document (Depman) is an ordered list of nodes, each named by a host
/// handle and holding an Action. Evaluating a node runs its action, which
/// looks names up through its Environment: a name resolves to the nearest
/// earlier node that defines it and becomes a dependency of the node. Results
/// are kept until a definition they read changes; each operation's contract
/// is stated once, on IDepman (depman/contracts.hpp) or below.
///
/// Errors. A failure of host code (an action's Invoke, GetDefs or Release, a
/// notification target) leaves the depman call that ran it as it was thrown.
/// Before it does, the call finishes every step that keeps the document
/// consistent: compute brackets are closed, names are withdrawn or registered
/// to match the actions kept, every action of an Unload is released. When
/// several host calls fail, the first failure is the one rethrown. An edit
/// whose new action cannot tell its names (GetDefs fails) does not keep the
/// action; a Remove or Update whose old action cannot tell them changes
/// nothing. A node whose action failed has no result: the next evaluation
/// that reaches it runs the action again. Misuse throws std::logic_error with
/// a message (an edit after Unload or from a callback, an action that returns
/// no dictionary, a node asked for its value while it is being computed).
///
/// Re-entrancy. Host code that depman calls (actions, notification targets)
/// may query the document it belongs to (GetValue, GetAllValues, Ready,
/// GetValueAt, IsBoundAt, GetHandles, GetLastHandle, DumpNodes, the dependency
/// queries, DotGraph, GetStats, EvaluateAll) and may register another
/// notification target or change a setting. An edit from inside such a
/// callback (AddAfter, AddBefore, Remove, Update, ClearChain, Unload, and
/// BeginBatch and EndBatch) throws std::logic_error: it would change the nodes
/// under the operation that called back.
///
/// Threads. A document, its actions and the values it hands out are used by
/// one thread at a time; the host serialises calls on one document. Different
/// documents are independent (the library shares no state between them but
/// thread-safe caches), so different threads may each use their own document
/// at the same time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "depman/contracts.hpp"
#include "depman/export.hpp"
#include "depman/host.hpp"
#include "depman/stats.hpp"

/// The library: a document (Depman), the contracts between it and a host
/// (contracts.hpp) and the host object model (host.hpp).
namespace depman {

class Document;
class Position;

/// A name a node has read, with the handle of the node whose definition it
/// sees now (0 when no earlier node defines it).
struct Precedent {
  std::wstring name;  ///< the name read
  int32_t handle;     ///< the node whose definition the reader sees, or 0
  /// Equal when both fields are.
  bool operator==(const Precedent&) const = default;
};

/// A node that reads a name, and the name.
struct Dependent {
  int32_t handle;     ///< the reading node
  std::wstring name;  ///< the name it reads
  /// Equal when both fields are.
  bool operator==(const Dependent&) const = default;
};

/// One calculation document: the nodes in document order, their actions and
/// the dependency engine that keeps their results up to date.
class DEPMAN_EXPORT Depman final : public IDepman {
 public:
  /// An empty document; issued handles start at 1.
  Depman();
  Depman(const Depman&) = delete;
  Depman& operator=(const Depman&) = delete;
  /// Unloads the document if the host has not (every action released once,
  /// nothing notified).
  ~Depman() override;

  /// @name The operations of IDepman
  /// With the contracts stated there.
  //@{
  void RegisterNotify(const Engine::FunctionRef& f) override;
  void RegisterNotify(const NotifyRef& n) override;
  void AddAfter(int32_t h, const ActionRef& a, int32_t newhandle, int32_t lazy) override;
  int32_t AddAfter(int32_t h, const ActionRef& a, int32_t lazy) override;
  void AddBefore(int32_t h, const ActionRef& a, int32_t newhandle, int32_t lazy) override;
  int32_t AddBefore(int32_t h, const ActionRef& a, int32_t lazy) override;
  void Remove(int32_t h) override;
  void Update(int32_t h, const ActionRef& a, int32_t lazy) override;
  ObjectRef GetValue(int32_t h, std::wstring_view name) override;
  DictionaryRef GetValueAt(int32_t h, std::wstring_view name) override;
  int32_t IsBoundAt(int32_t h, std::wstring_view name) override;
  DictionaryRef GetAllValues(int32_t h) override;
  DictionaryRef Ready(int32_t h) override;
  ListRef GetHandles() override;
  void Unload() override;
  void DisableDeps() override;
  void EnableDeps() override;
  void DumpNodes(std::wstring_view filename) override;
  //@}

  /// The handle of the last node, or 0 for an empty document (or after Unload).
  int32_t GetLastHandle();
  /// Whether `h` names a node of the document (never after Unload); costs one
  /// probe of the handle index.
  bool Contains(int32_t h) const;
  /// Makes node `h`'s chain run again from link `depth` (the head link, 0,
  /// for depth <= 0; nothing when the chain is shorter): that link keeps its
  /// action but drops its result, so it runs again at the next evaluation,
  /// and the links after it are dropped (their actions released). Then
  /// invalidates the readers of the node's names (unless invalidation is
  /// off). Nothing for a handle that names no node, or after Unload.
  void ClearChain(int32_t h, int32_t depth);

  /// Brings every non-lazy node up to date, in document order, including
  /// nodes invalidated behind the evaluation frontier (by a Remove, say), and
  /// leaves no frontier. Lazy nodes are computed only when a node reads them.
  /// Each action runs at most once; a host failure passes out with the nodes
  /// before it evaluated.
  void EvaluateAll();

  /// @name Batches
  /// Batches nest. Inside one, edits register and withdraw names as usual and
  /// mark what they invalidate at once, but hold back their NODE_INVALID
  /// notices: the outermost EndBatch sends them, once per node, in document
  /// order (nodes removed inside the batch get none). A read (GetValue,
  /// GetAllValues, Ready, GetValueAt, EvaluateAll, the dependency queries,
  /// DotGraph) first sends the notices held so far. Unload ends every open
  /// batch. Both throw std::logic_error from a callback, and EndBatch without
  /// an open batch.
  //@{
  /// Opens a batch, inside any open one.
  void BeginBatch();
  /// Closes the innermost open batch; closing the outermost sends the notices
  /// held back.
  void EndBatch();
  //@}

  /// What the change test compares (see ChangeTest), from the next change
  /// test on: a link evaluated before a switch may run once more. Under
  /// VALUES, Equals is called on the remembered value with the value found
  /// now; an Equals that throws passes out of the operation that ran the
  /// change test, and the link counts as changed. STRINGS by default.
  void SetChangeTest(ChangeTest test);
  /// What the change test compares now.
  ChangeTest GetChangeTest() const;

  /// With `on`, a node whose result becomes up to date again without its
  /// action running (the change test kept it) is sent NODE_READY, once each
  /// time. Off by default.
  void SetReadyNotices(bool on);

  /// @name Dependency queries
  /// They read what the document has recorded: none of them computes anything
  /// or calls host code (but inside a batch, like any read, they first send the
  /// held notices), and each costs what it returns plus a logarithmic search.
  /// Empty for a handle that names no node or a name nothing defines, and after
  /// Unload.
  //@{

  /// Every name node `h`'s chain has recorded as read, once each, in the order
  /// first read (the head link first, then the later links), with the node
  /// whose definition `h` sees for it now (0 when no earlier node defines it).
  /// A cleared link keeps what it read; links dropped take their names along.
  std::vector<Precedent> GetPrecedents(int32_t h);
  /// Every (node D, name x) such that node `h` defines x, D's chain has
  /// recorded x and the definition of x that D sees is `h`'s: in document
  /// order of D, and for one D in the order of `h`'s definitions.
  std::vector<Dependent> GetDependents(int32_t h);
  /// The handles of the nodes that define `name`, in document order.
  std::vector<int32_t> GetDefiners(std::wstring_view name);
  //@}

  /// The document as a Graphviz digraph, in UTF-8: a vertex per node (id
  /// n<handle>, labelled with the handle and the chain's text, styled by its
  /// state: up to date, invalidated, never computed, lazy and not computed),
  /// an edge labelled with the name from the definer to the reader for every
  /// pair GetDependents lists, and one vertex per name read that no earlier
  /// node defines, with an edge to each reader. Computes nothing; asks the
  /// actions for their texts.
  std::string DotGraph();

  /// The counters since the document was made or last reset (see Stats);
  /// all zero after Unload.
  Stats GetStats() const noexcept;
  /// Sets every counter to zero.
  void ResetStats() noexcept;

 private:
  class EditScope;

  // The node named by `h`, or none (always none after Unload).
  Position* GetPosition(int32_t h) const;
  const DictionaryRef* Evaluate(int32_t h);
  // Sends the notices a batch holds, before a read.
  void ReleaseHeldNotices();

  // The notification target; the nodes read it where it is held.
  NotifyRef m_notify_outer;
  // Targets replaced during a call, kept until it ends.
  std::vector<NotifyRef> m_retired_notify;
  // None after Unload.
  std::unique_ptr<Document> m_doc;
  int m_busy = 0;  // depth of host callbacks that may call back into us
  int m_batch_depth = 0;
  ChangeTest m_change_test = ChangeTest::STRINGS;
};

/// Opens a batch for its scope (see Depman::BeginBatch). Its destructor ends
/// the batch and drops any failure there; call EndBatch to see it.
class DEPMAN_EXPORT Batch {
 public:
  /// Opens a batch on `doc`, which must outlive the guard.
  explicit Batch(Depman& doc) : m_doc(doc) { m_doc.BeginBatch(); }
  Batch(const Batch&) = delete;
  Batch& operator=(const Batch&) = delete;
  /// Ends the batch.
  ~Batch();

 private:
  Depman& m_doc;
};

}  // namespace depman

// The helpers need Depman whole; they are part of what a host includes.
#include "depman/helpers.hpp"
