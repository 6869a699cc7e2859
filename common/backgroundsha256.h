// A SHA-256 worked out on a thread of its own from bytes handed over as they are written, so
// that hashing a large package costs its writer next to nothing.
#pragma once
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "sha256.h"

class CBackgroundSha256 {
 public:
  CBackgroundSha256();
  ~CBackgroundSha256();  // waits for the thread; the digest is dropped
  CBackgroundSha256(const CBackgroundSha256&) = delete;
  CBackgroundSha256& operator=(const CBackgroundSha256&) = delete;

  // Copies the bytes; waits while the thread is a few pieces behind, so that memory stays bounded.
  void Add(const void* data, size_t size);
  // The digest of everything added; call once.
  CSha256::Digest Finish();

 private:
  void Hand(std::vector<uint8_t>&& piece);
  void Run();

  std::vector<uint8_t> gathering_;  // small writes (entry headers) go over together
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::vector<uint8_t>> pieces_;
  bool ended_ = false;
  CSha256 sha_;
  std::thread thread_;
};
