#include "dot_graph.hpp"

#include <string_view>
#include <unordered_map>

#include "action_chain.hpp"
#include "depman/host.hpp"
#include "node.hpp"
#include "queries.hpp"

namespace depman {
namespace {

// What a node's vertex shows of it, with the DOT attributes that show it.
struct VertexStyle {
  std::string_view state;
  std::string_view attributes;
};

constexpr VertexStyle kUpToDate{"up to date", "style=filled, fillcolor=palegreen"};
constexpr VertexStyle kInvalidated{"invalidated", "style=filled, fillcolor=orange"};
constexpr VertexStyle kNeverComputed{"never computed", "style=dashed"};
constexpr VertexStyle kLazyNotComputed{"lazy, not computed", "style=dotted"};

const ActionChain* LastLink(const ActionChain& head) {
  const ActionChain* link = &head;
  while (link->next() != nullptr) link = link->next();
  return link;
}

// A node whose chain has a ready result is up to date; one that keeps a
// result awaiting its change test is invalidated; the others have no result.
const VertexStyle& StyleOf(const Position& node) {
  if (const ActionChain* chain = node.chain()) {
    if (chain->ready_lent() != nullptr) return kUpToDate;
    if (LastLink(*chain)->result() != nullptr) return kInvalidated;
  }
  return node.lazy() ? kLazyNotComputed : kNeverComputed;
}

// `text` (UTF-8) as a DOT quoted string: quotes and backslashes escaped, a
// line break as DOT's own, carriage returns dropped.
std::string Quoted(std::string_view text) {
  std::string quoted = "\"";
  for (const char c : text) {
    switch (c) {
      case '"':
        quoted += "\\\"";
        break;
      case '\\':
        quoted += "\\\\";
        break;
      case '\n':
        quoted += "\\n";
        break;
      case '\r':
        break;
      default:
        quoted += c;
    }
  }
  return quoted += '"';
}

// A node's vertex id; quoted when the handle's sign would not make an ID.
std::string VertexId(int32_t handle) {
  const std::string id = "n" + std::to_string(handle);
  return handle < 0 ? Quoted(id) : id;
}

std::string Edge(const std::string& from, const std::string& to, std::wstring_view name) {
  return "  " + from + " -> " + to + " [label=" + Quoted(ToStrng(name)) + "];\n";
}

// The vertices of the names read that no earlier node defines, one per name.
class MissingNames {
 public:
  // The vertex id of `name`, its vertex added on first use.
  const std::string& id(const std::wstring& name) {
    auto [it, added] = m_ids.try_emplace(name);
    if (added) {
      it->second = "missing" + std::to_string(m_ids.size());
      m_vertices += "  " + it->second + " [label=" + Quoted(ToStrng(name)) +
                    ", shape=plaintext, tooltip=\"not defined\"];\n";
    }
    return it->second;
  }
  const std::string& vertices() const noexcept { return m_vertices; }

 private:
  std::unordered_map<std::wstring, std::string> m_ids;
  std::string m_vertices;
};

std::string Vertex(const Position& node) {
  const VertexStyle& style = StyleOf(node);
  std::string label = std::to_string(node.handle());
  if (std::string text = node.ToStrng(); !text.empty()) label += ": " + text;
  return "  " + VertexId(node.handle()) + " [label=" + Quoted(label) + ", " +
         std::string(style.attributes) + ", tooltip=" + Quoted(style.state) + "];\n";
}

}  // namespace

std::string DotGraph(const Position* first) {
  std::string vertices;
  std::string edges;
  MissingNames missing;
  for (const Position* p = first; p != nullptr; p = p->next()) {
    vertices += Vertex(*p);
    const std::string id = VertexId(p->handle());
    for (const Dependent& reader : DependentsOf(*p)) {
      edges += Edge(id, VertexId(reader.handle), reader.name);
    }
    for (const Precedent& read : PrecedentsOf(*p)) {
      if (read.handle == 0) edges += Edge(missing.id(read.name), id, read.name);
    }
  }
  return "digraph depman {\n  node [shape=box];\n" + vertices + missing.vertices() + edges + "}\n";
}

}  // namespace depman
