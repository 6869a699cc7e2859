// A SHA-256 worked out on a thread of its own.
#include "backgroundsha256.h"

#include <cstring>

namespace {

// Pieces are handed over at this size; at most kMaxWaiting of them wait for the thread.
constexpr size_t kPieceSize = 1 << 20;
// Hand blocks the writer while two pieces are waiting, so the queue holds at most two pieces
// besides the one Run is hashing and the one being gathered.
constexpr size_t kMaxWaiting = 2;

}  // namespace

// thread_ is declared last, so the thread starts only once the mutex, queue, flag and hash exist,
// because Run may use them at once.
CBackgroundSha256::CBackgroundSha256() : thread_([this] { Run(); }) {}

CBackgroundSha256::~CBackgroundSha256() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ended_ = true;
    // Pieces still waiting are dropped, so Run finds the queue empty and returns at once instead
    // of hashing them.
    pieces_.clear();
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void CBackgroundSha256::Add(const void* data, size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  gathering_.insert(gathering_.end(), bytes, bytes + size);
  // A piece goes over once it reaches 1 MB; three writes of 400 KB each hand over one piece of
  // 1,228,800 bytes.
  if (gathering_.size() < kPieceSize) return;
  Hand(std::move(gathering_));
  gathering_ = std::vector<uint8_t>();
  gathering_.reserve(kPieceSize);
}

void CBackgroundSha256::Hand(std::vector<uint8_t>&& piece) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return pieces_.size() < kMaxWaiting; });
  pieces_.push_back(std::move(piece));
  changed_.notify_all();
}

CSha256::Digest CBackgroundSha256::Finish() {
  if (!gathering_.empty()) Hand(std::move(gathering_));
  gathering_ = std::vector<uint8_t>();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ended_ = true;
  }
  changed_.notify_all();
  // Until the thread ends, only it touches sha_, so the digest is read only after the join.
  thread_.join();
  return sha_.Finish();
}

void CBackgroundSha256::Run() {
  for (;;) {
    std::vector<uint8_t> piece;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [this] { return !pieces_.empty() || ended_; });
      // Pieces that are still waiting when ended_ is set are hashed first; the thread returns only
      // once the queue is empty.
      if (pieces_.empty()) return;
      piece = std::move(pieces_.front());
      pieces_.pop_front();
    }
    changed_.notify_all();
    // Hashing happens outside the lock, so the writer can hand over the next piece meanwhile.
    sha_.Add(piece.data(), piece.size());
  }
}
