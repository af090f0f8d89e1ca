/*
 * Keeps the document's lines in m_lines and mirrors each cell line as one depman node, placed
 * after the node of the nearest cell above so node order follows line order. m_index_of maps node
 * handles back to current line indices and must be renumbered whenever lines shift. Edits only
 * install nodes; values change when EvaluateAll runs. Status notifications arrive in OnStatus,
 * which collects computed and kept handles until TakeOutcome turns them into sorted line lists and
 * clears them, and queries translate handles back through IndexOf, so removed cells show up as
 * absent lines.
 */
#include "worksheet.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

#include "lexer.hpp"
#include "parser.hpp"

namespace calc {
namespace {

const char* StatusWord(depman::Status status) {
  switch (status) {
    case depman::Status::NODE_COMPUTING:
      return "computing";
    case depman::Status::NODE_NOT_COMPUTING:
      return "done";
    case depman::Status::NODE_INVALID:
      return "invalid";
    case depman::Status::NODE_READY:
      return "ready";
    // Statuses not listed print as 'other' in the trace.
    default:
      return "other";
  }
}

depman::Lazy LazyOf(const Line& line) { return depman::Lazy{line.program->lazy}; }

// The text of a lazy cell without its leading `lazy` keyword.
std::string WithoutLazyPrefix(const std::string& text) {
  const std::size_t keyword = text.find("lazy");
  return text.substr(text.find_first_not_of(" \t", keyword + 4));
}

// The line `text`, parsed when it is a cell; its node comes later.
Line ParseLine(std::string text) {
  const std::wstring wide = depman::ToString(text);
  if (IsBlankOrComment(wide)) return {std::move(text), nullptr};
  return {std::move(text), ParseCell(wide)};
}

}  // namespace

Worksheet::Worksheet() {
  // Every status notification is routed to OnStatus through a callback holding this.
  m_doc.RegisterNotify(std::make_shared<depman::Notify>(
      [this](int32_t handle, depman::Status status) { OnStatus(handle, status); }));
  // The report after an edit names the cells the change test kept.
  m_doc.SetReadyNotices(true);
}

void Worksheet::OnStatus(int32_t handle, depman::Status status) {
  // A handle may land in both sets; TakeOutcome settles that in favour of computed.
  if (status == depman::Status::NODE_COMPUTING) m_computed.insert(handle);
  if (status == depman::Status::NODE_READY) m_kept.insert(handle);
  if (m_trace != nullptr) {
    const std::optional<std::size_t> index = IndexOf(handle);
    *m_trace << '#' << (index ? *index + 1 : 0) << ' ' << StatusWord(status) << '\n';
  }
}

std::shared_ptr<CellAction> Worksheet::MakeAction(const Line& line) const {
  return std::make_shared<CellAction>(line.program, depman::ToString(line.text));
}

void Worksheet::AddNode(std::size_t index) {
  Line& line = m_lines[index];
  const std::optional<int32_t> previous = PreviousCell(index);
  // Placing the node after the nearest earlier cell, or at the front when there is none, keeps
  // node order equal to line order.
  line.handle = previous ? depman::InsertAfter(m_doc, *previous, MakeAction(line), LazyOf(line))
                         : depman::Prepend(m_doc, MakeAction(line), LazyOf(line));
  m_index_of[line.handle] = index;
}

std::optional<int32_t> Worksheet::PreviousCell(std::size_t index) const {
  // Scans upward from the line before index, skipping lines that are not cells.
  while (index-- > 0) {
    if (m_lines[index].is_cell()) return m_lines[index].handle;
  }
  return std::nullopt;
}

void Worksheet::Reindex(std::size_t from) {
  for (std::size_t index = from; index < m_lines.size(); ++index) {
    // Only cell lines have entries; indices before from are left as they are.
    if (m_lines[index].is_cell()) m_index_of[m_lines[index].handle] = index;
  }
}

void Worksheet::Append(std::string text) { Insert(m_lines.size(), std::move(text)); }

void Worksheet::Insert(std::size_t index, std::string text) {
  std::vector<Line> lines;
  lines.push_back(ParseLine(std::move(text)));
  PlaceLines(index, std::move(lines));
}

void Worksheet::InsertLines(std::size_t index, std::vector<std::string> texts) {
  std::vector<Line> lines;
  for (std::string& text : texts) lines.push_back(ParseLine(std::move(text)));
  // The Batch lives until the function returns, so all of PlaceLines runs inside one batch; a
  // single Insert uses none.
  const depman::Batch batch(m_doc);
  PlaceLines(index, std::move(lines));
}

// The lines go in and are renumbered first, then each cell among them gets
// its node: renumbering once keeps a long paste linear in the document.
void Worksheet::PlaceLines(std::size_t index, std::vector<Line> lines) {
  const std::size_t end = index + lines.size();
  m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(index),
                 std::make_move_iterator(lines.begin()), std::make_move_iterator(lines.end()));
  // Renumbers only the lines after the inserted block; the new cells get their entries in AddNode.
  Reindex(end);
  for (; index < end; ++index) {
    // Ascending order matters: each AddNode's PreviousCell may find a handle assigned just before
    // in the same block.
    if (m_lines[index].is_cell()) AddNode(index);
  }
}

void Worksheet::Replace(std::size_t index, std::string text) {
  Line& line = m_lines[index];
  // std::exchange installs the parsed line and keeps the old one, with its handle, for the cases
  // below.
  const Line old = std::exchange(line, ParseLine(std::move(text)));
  if (old.is_cell() && line.is_cell()) {
    // Keep the node: an update invalidates exactly the dependents of the change.
    line.handle = old.handle;
    depman::Replace(m_doc, line.handle, MakeAction(line), LazyOf(line));
    return;
  }
  // A cell turning into a blank or comment line loses its node and the reverse gains one; the line
  // count is unchanged, so no renumbering is needed.
  if (old.is_cell()) RemoveNode(old.handle);
  if (line.is_cell()) AddNode(index);
}

void Worksheet::Erase(std::size_t index) {
  const Line old = std::move(m_lines[index]);
  m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(index));
  // Renumber first, so that the notifications of the removal name the lines
  // as they are after it.
  Reindex(index);
  if (old.is_cell()) RemoveNode(old.handle);
}

void Worksheet::RemoveNode(int32_t handle) {
  m_index_of.erase(handle);
  m_doc.Remove(handle);
}

void Worksheet::SetLazy(std::size_t index, bool lazy) {
  const Line& line = m_lines[index];
  if (line.program->lazy == lazy) return;
  // Goes through Replace with the re-prefixed text, so the node is kept; an unchanged setting does
  // nothing.
  Replace(index, lazy ? "lazy " + line.text : WithoutLazyPrefix(line.text));
}

void Worksheet::ClearChain(std::size_t index, int32_t depth) {
  m_doc.ClearChain(m_lines[index].handle, depth);
}

void Worksheet::Dump(const std::string& path) { m_doc.DumpNodes(depman::ToString(path)); }

EditOutcome Worksheet::TakeOutcome() {
  // A cell that was kept and then computed after all (a later read) counts
  // as computed only.
  for (int32_t handle : m_computed) m_kept.erase(handle);
  // LinesOf drops handles of cells removed since and sorts the rest.
  EditOutcome outcome{LinesOf(m_computed), LinesOf(m_kept)};
  m_computed.clear();
  m_kept.clear();
  return outcome;
}

std::vector<std::size_t> Worksheet::LinesOf(const std::unordered_set<int32_t>& handles) const {
  std::vector<std::size_t> lines;
  for (int32_t handle : handles) {
    if (const std::optional<std::size_t> index = IndexOf(handle)) lines.push_back(*index);
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

std::optional<std::size_t> Worksheet::IndexOf(int32_t handle) const {
  const auto found = m_index_of.find(handle);
  if (found == m_index_of.end()) return std::nullopt;
  return found->second;
}

depman::DictionaryRef Worksheet::Result(std::size_t index) {
  const Line& line = m_lines[index];
  if (!line.is_cell()) return nullptr;
  return line.program->lazy ? m_doc.Ready(line.handle) : m_doc.GetAllValues(line.handle);
}

std::vector<ReadFrom> Worksheet::Precedents(std::size_t index) {
  std::vector<ReadFrom> reads;
  for (const depman::Precedent& precedent : m_doc.GetPrecedents(m_lines[index].handle)) {
    // A precedent whose handle has no line index becomes a ReadFrom without a line.
    reads.push_back({precedent.name, IndexOf(precedent.handle)});
  }
  return reads;
}

std::vector<ReadBy> Worksheet::Dependents(std::size_t index) {
  std::vector<ReadBy> readers;
  for (const depman::Dependent& dependent : m_doc.GetDependents(m_lines[index].handle)) {
    // Readers whose cell no longer has a line index are left out.
    if (const std::optional<std::size_t> line = IndexOf(dependent.handle)) {
      readers.push_back({*line, dependent.name});
    }
  }
  return readers;
}

depman::Stats Worksheet::TakeStats() {
  const depman::Stats stats = m_doc.GetStats();
  // Resetting after reading makes each call return only the work since the previous one.
  m_doc.ResetStats();
  return stats;
}

}  // namespace calc
