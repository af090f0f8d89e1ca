// Fixed-size blocks for the objects a document makes by the thousand: its
// nodes, chain links and registry entries. Blocks are carved from chunks the
// pool owns, in the order they are asked for, and a block given back is
// handed out again before the chunks grow. So a document costs a few large
// allocations instead of several per node, malloc adds no header to each
// object, and nodes appended one after another lie side by side in memory.
//
// Contract: every block is given back before the pool is destroyed (the pool
// frees its chunks, not the objects in them). Not thread-safe: a pool belongs
// to one document. Under AddressSanitizer a block given back is poisoned
// until it is handed out again, so a use after free is still reported.
#pragma once

#include <cstddef>
#include <vector>

namespace depman {

class BlockPool {
 public:
  // A pool of blocks of `block_size` bytes, aligned to `alignment` (a power
  // of two, at most that of std::max_align_t).
  BlockPool(std::size_t block_size, std::size_t alignment);
  BlockPool(const BlockPool&) = delete;
  BlockPool& operator=(const BlockPool&) = delete;
  ~BlockPool();

  // The size the pool was made for: the largest object a block can hold.
  std::size_t object_size() const noexcept { return m_object_size; }

  // An uninitialized block for an object of `size` bytes, at most
  // object_size(); throws std::bad_alloc when memory runs out.
  void* allocate(std::size_t size);
  // Takes back a block that allocate() handed out.
  void deallocate(void* block) noexcept;

 private:
  // A block on the free list holds the next one.
  struct FreeBlock {
    FreeBlock* next;
  };
  // The first chunk holds this many blocks; each next one twice as many as
  // the one before, up to the last count.
  static constexpr std::size_t kFirstChunkBlocks = 8;
  static constexpr std::size_t kLargestChunkBlocks = 1024;

  void add_chunk();

  std::size_t m_object_size;
  // object_size, or a FreeBlock when that is larger, rounded up to the
  // alignment and to that of a FreeBlock.
  std::size_t m_block_size;
  FreeBlock* m_free = nullptr;
  // The part of the newest chunk not handed out yet.
  std::byte* m_unused = nullptr;
  std::byte* m_unused_end = nullptr;
  std::size_t m_next_chunk_blocks = kFirstChunkBlocks;
  std::vector<std::byte*> m_chunks;
};

// Ends the life of `object`, which lives in a block of `pool`, and gives the
// block back: the body of the destroying operator delete of a pooled class.
template <class T>
void DestroyInPool(BlockPool& pool, T* object) noexcept {
  object->~T();
  pool.deallocate(object);
}

}  // namespace depman
