// The index that the head of a chain of more than one link keeps: every link
// by its sequence number, and the set of links that await their change test.
// With it a chain tells whether it is up to date, finds its last link and
// reaches link k in constant time, and validation visits only the links
// that invalidation reached, in sequence order.
//
// Contract: links are appended in sequence order and dropped from some link
// to the end; a link leaves the awaiting set (unflag) before it is dropped.
// Flagging never allocates: the set has room for every link (reserve_one_more
// makes it before a link is appended), so it can be done where nothing may
// fail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace depman {

class ActionChain;

class ChainLinks {
 public:
  // An index holding the head alone.
  explicit ChainLinks(ActionChain* head);

  std::size_t size() const noexcept { return m_links.size(); }
  ActionChain* at(std::size_t seq) const noexcept { return m_links[seq].link; }
  ActionChain* last() const noexcept { return m_links.back().link; }

  // Makes room for one more link; appending it and flagging any link then
  // cannot fail.
  void reserve_one_more();
  // Appends the link numbered size().
  void append(ActionChain* link) noexcept;
  // Forgets the links numbered `seq` and after.
  void truncate(std::size_t seq) noexcept;

  // The awaiting set.
  std::size_t flagged_count() const noexcept { return m_flagged.size(); }
  void flag(std::size_t seq) noexcept;
  void unflag(std::size_t seq) noexcept;
  // The flagged link with the lowest sequence number, or none. Sorts the set
  // when links were flagged or unflagged out of order since the last call.
  ActionChain* first_flagged() noexcept;

 private:
  struct Entry {
    ActionChain* link;
    std::uint32_t slot;  // where the link's number is in m_flagged, while flagged
  };

  std::vector<Entry> m_links;
  // The numbers of the flagged links; while m_sorted, in decreasing order,
  // so that the lowest is the last and leaves in constant time.
  std::vector<std::uint32_t> m_flagged;
  bool m_sorted = true;
};

}  // namespace depman
