#pragma once
// Fixed-size blocks carved from large chunks: the storage of components (one pool per component
// type) and of routine frames (one pool per size class). A block keeps its address until it is
// given back; chunks stay with the pool for reuse, so a scene that is built again reuses them.
// Blocks may be taken and given back from any thread (one lock per pool), though the engine
// does both on its own thread.
#include <cstddef>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace engine {

class BlockPool {
 public:
  BlockPool(std::size_t blockSize, std::size_t alignment);
  ~BlockPool();
  BlockPool(const BlockPool&) = delete;
  BlockPool& operator=(const BlockPool&) = delete;

  void* take();
  void giveBack(void* block) noexcept;

  std::size_t blockSize() const { return blockSize_; }
  std::size_t blocksInUse() const;

  // The pool of blocks for objects of type U (pools live as long as the program).
  template <class U>
  static BlockPool& of() {
    static BlockPool& pool = *new BlockPool(sizeof(U), alignof(U));
    return pool;
  }
  // The pool for blocks of at least `size` bytes, or nullptr when the size is beyond the largest
  // class (such blocks come from the general allocator).
  static BlockPool* forSize(std::size_t size);

 private:
  struct FreeBlock {
    FreeBlock* next;
  };
  void addChunk();
  std::size_t chunkAlignment() const { return alignment_ > 64 ? alignment_ : 64; }

  const std::size_t blockSize_;
  const std::size_t alignment_;
  mutable std::mutex mutex_;
  FreeBlock* free_ = nullptr;
  std::vector<void*> chunks_;
  std::size_t inUse_ = 0;
};

// An allocator that places each object of type T in the pool of T: with std::allocate_shared the
// object and its reference counts share one block.
template <class T>
struct PoolAllocator {
  using value_type = T;
  PoolAllocator() noexcept = default;
  template <class U>
  PoolAllocator(const PoolAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) {
    if (n != 1) return static_cast<T*>(::operator new(n * sizeof(T), std::align_val_t(alignof(T))));
    return static_cast<T*>(BlockPool::of<T>().take());
  }
  void deallocate(T* p, std::size_t n) noexcept {
    if (n != 1) {
      ::operator delete(p, std::align_val_t(alignof(T)));
      return;
    }
    BlockPool::of<T>().giveBack(p);
  }
  template <class U>
  friend bool operator==(const PoolAllocator&, const PoolAllocator<U>&) noexcept {
    return true;
  }
};

}  // namespace engine
