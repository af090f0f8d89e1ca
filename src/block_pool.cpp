/*
 * Hands out fixed-size blocks, first from a LIFO free list of blocks given back, then by bumping
 * m_unused through the newest chunk, and adds a chunk only when both are used up. Chunks hold 8,
 * 16, 32 and so on up to 1024 blocks, and the destructor frees them all at once.
 */
#include "block_pool.hpp"

#include <algorithm>
#include <cassert>
#include <new>

#include "address_sanitizer.hpp"

namespace depman {
namespace {

// `size` rounded up to a multiple of `alignment`, a power of two.
std::size_t RoundUp(std::size_t size, std::size_t alignment) {
  // Example: size 20 with alignment 8 gives (20 + 7) & ~7 = 24, while a size that is already a
  // multiple stays unchanged.
  return (size + alignment - 1) & ~(alignment - 1);
}

}  // namespace

// A free block must hold a FreeBlock link, so a block is never smaller or less aligned than one.
BlockPool::BlockPool(std::size_t block_size, std::size_t alignment)
    : m_object_size(block_size),
      m_block_size(RoundUp(std::max(block_size, sizeof(FreeBlock)),
                           std::max(alignment, alignof(FreeBlock)))) {}

BlockPool::~BlockPool() {
  for (std::byte* chunk : m_chunks) ::operator delete(chunk);
}

void* BlockPool::allocate([[maybe_unused]] std::size_t size) {
  assert(size <= m_object_size);
  if (m_free != nullptr) {
    FreeBlock* block = m_free;
    // The block was poisoned when it was given back, so it must be unpoisoned before its next link
    // is read.
    UnpoisonRegion(block, m_block_size);
    m_free = block->next;
    return block;
  }
  if (m_unused == m_unused_end) add_chunk();
  void* block = m_unused;
  m_unused += m_block_size;
  return block;
}

void BlockPool::deallocate(void* block) noexcept {
  auto* freed = static_cast<FreeBlock*>(block);
  freed->next = m_free;
  m_free = freed;
  // The link is written before poisoning, because the block's bytes may not be touched afterwards.
  PoisonRegion(block, m_block_size);
}

void BlockPool::add_chunk() {
  m_chunks.reserve(m_chunks.size() + 1);  // so that the chunk cannot be lost
  const std::size_t bytes = m_next_chunk_blocks * m_block_size;
  auto* chunk = static_cast<std::byte*>(::operator new(bytes));
  m_chunks.push_back(chunk);
  m_unused = chunk;
  m_unused_end = chunk + bytes;
  m_next_chunk_blocks = std::min(m_next_chunk_blocks * 2, kLargestChunkBlocks);
}

}  // namespace depman
