// Work on many files at once: most of the time of a small file's work is the platform's (opening
// it, waiting for the disk), and several such waits overlap well.
#pragma once
#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

namespace fs {

// Runs `worker` on up to `most` threads, the calling one among them, and on one more only for
// every `each` items. Each worker takes item numbers below `count` with take(item), which is false
// once none is left; a worker may stop taking sooner. Returns when every worker has ended.
template <typename Worker>
void SideBySide(size_t count, size_t most, size_t each, const Worker& worker) {
  std::atomic<size_t> next{0};
  auto take = [&next, count](size_t& item) { return (item = next++) < count; };
  auto run = [&worker, &take] { worker(take); };
  std::vector<std::thread> others;
  for (size_t n = 1; n < most && n * each < count; ++n) others.emplace_back(run);
  run();
  for (auto& other : others) other.join();
}

}  // namespace fs
