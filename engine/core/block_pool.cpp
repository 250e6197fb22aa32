#include "engine/core/block_pool.h"

#include <algorithm>
#include <array>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
// A block in the free list reads as freed memory to the address checker.
#define FAIR_POISON(block, size) ASAN_POISON_MEMORY_REGION(block, size)
#define FAIR_UNPOISON(block, size) ASAN_UNPOISON_MEMORY_REGION(block, size)
#else
#define FAIR_POISON(block, size) ((void)(block), (void)(size))
#define FAIR_UNPOISON(block, size) ((void)(block), (void)(size))
#endif

namespace engine {

namespace {
constexpr std::size_t kChunkBytes = 64 * 1024;
constexpr std::size_t kMinBlocksPerChunk = 16;
// Chunks start on a cache line, so a 64-byte block is one line.
constexpr std::size_t kChunkAlignment = 64;
// Size classes for routine frames: multiples of 16 bytes up to 2 KiB.
constexpr std::size_t kClassStep = 16;
constexpr std::size_t kClasses = 128;
}  // namespace

BlockPool::BlockPool(std::size_t blockSize, std::size_t alignment)
    : blockSize_(std::max(blockSize, sizeof(FreeBlock))),
      alignment_(std::max(alignment, alignof(FreeBlock))) {}

BlockPool::~BlockPool() {
  for (void* chunk : chunks_) FAIR_UNPOISON(chunk, 1);
  for (void* chunk : chunks_) ::operator delete(chunk, std::align_val_t(chunkAlignment()));
}

void BlockPool::addChunk() {
  // Round the block size up to the alignment, so every block of the chunk is aligned.
  const std::size_t stride = (blockSize_ + alignment_ - 1) / alignment_ * alignment_;
  const std::size_t blocks = std::max(kMinBlocksPerChunk, kChunkBytes / stride);
  auto* chunk =
      static_cast<std::byte*>(::operator new(stride* blocks, std::align_val_t(chunkAlignment())));
  chunks_.push_back(chunk);
  // Free list in address order: blocks taken one after another lie one after another.
  for (std::size_t i = blocks; i-- > 0;) {
    auto* block = reinterpret_cast<FreeBlock*>(chunk + i * stride);
    block->next = free_;
    free_ = block;
    FAIR_POISON(block, blockSize_);
  }
}

void* BlockPool::take() {
  std::lock_guard lock(mutex_);
  if (!free_) addChunk();
  FreeBlock* block = free_;
  FAIR_UNPOISON(block, blockSize_);
  free_ = block->next;
  ++inUse_;
  return block;
}

void BlockPool::giveBack(void* block) noexcept {
  if (!block) return;
  std::lock_guard lock(mutex_);
  auto* freed = static_cast<FreeBlock*>(block);
  freed->next = free_;
  free_ = freed;
  FAIR_POISON(freed, blockSize_);
  --inUse_;
}

std::size_t BlockPool::blocksInUse() const {
  std::lock_guard lock(mutex_);
  return inUse_;
}

BlockPool* BlockPool::forSize(std::size_t size) {
  const std::size_t index = (size + kClassStep - 1) / kClassStep;
  if (index == 0 || index > kClasses) return nullptr;
  static std::array<BlockPool*, kClasses>& pools = *[] {
    auto* all = new std::array<BlockPool*, kClasses>();
    for (std::size_t i = 0; i < kClasses; ++i)
      (*all)[i] = new BlockPool((i + 1) * kClassStep, alignof(std::max_align_t));
    return all;
  }();
  return pools[index - 1];
}

}  // namespace engine
