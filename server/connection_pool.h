#pragma once
// Database connections shared by the worker threads: made on demand up to the pool's size,
// borrowed one at a time and given back; a borrower waits while every connection is out.
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace fairserver {

template <class Connection>
class ConnectionPool {
 public:
  using Connect = std::function<std::unique_ptr<Connection>()>;

  ConnectionPool(int size, Connect connect)
      : size_(size < 1 ? 1 : size), connect_(std::move(connect)) {}

  // An idle connection, a new one while the pool has room, else waits for one to come back.
  // A failed connect frees its place again and passes the failure on.
  std::unique_ptr<Connection> borrow() {
    std::unique_lock lock(mutex_);
    while (true) {
      if (!idle_.empty()) {
        auto c = std::move(idle_.back());
        idle_.pop_back();
        return c;
      }
      if (open_ < size_) {
        ++open_;
        lock.unlock();
        try {
          return connect_();
        } catch (...) {
          lock.lock();
          --open_;
          free_.notify_one();
          throw;
        }
      }
      free_.wait(lock);
    }
  }

  // Back into the pool; a missing or broken (`usable` false) connection frees its place instead.
  void giveBack(std::unique_ptr<Connection> connection, bool usable = true) {
    std::lock_guard lock(mutex_);
    if (connection && usable)
      idle_.push_back(std::move(connection));
    else
      --open_;
    free_.notify_one();
  }

  // Takes in a connection made outside the pool (the first one, made to fail early).
  void adopt(std::unique_ptr<Connection> connection) {
    std::lock_guard lock(mutex_);
    ++open_;
    idle_.push_back(std::move(connection));
  }

 private:
  int size_;
  Connect connect_;
  std::mutex mutex_;
  std::condition_variable free_;
  std::vector<std::unique_ptr<Connection>> idle_;
  int open_ = 0;
};

}  // namespace fairserver
