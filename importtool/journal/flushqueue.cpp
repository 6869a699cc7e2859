// Flushing the files an import wrote to the disk: beside its work, or several at a time at the end.
#include "flushqueue.h"

#include <atomic>

#include "fileio.h"

namespace {

// Open files waiting for their flush: a bound keeps their number small.
constexpr size_t kMostWaiting = 256;
// Threads that flush beside the import's work.
constexpr size_t kBesideFlushers = 3;
// Flushes at the end run side by side: the disk then takes many files in one pass of its journal.
constexpr size_t kFlushers = 4;

}  // namespace

CFlushQueue::~CFlushQueue() {
  Drop();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  for (auto& worker : workers_) worker.join();
}

void CFlushQueue::Failed(const std::wstring& path, DWORD error) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (failedError_ != ERROR_SUCCESS) return;
  failedError_ = error;
  failedPath_ = path;
}

void CFlushQueue::AddOpen(fs::File&& file, const std::wstring& path) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (workers_.size() < kBesideFlushers) workers_.emplace_back([this] { Work(); });
  changed_.wait(lock, [this] { return open_.size() < kMostWaiting; });
  open_.push_back({std::move(file), path});
  ++handedOver_;
  changed_.notify_all();
}

void CFlushQueue::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stop_ || !open_.empty(); });
    if (open_.empty()) return;
    Open item = std::move(open_.front());
    open_.pop_front();
    ++busy_;
    const bool dropping = dropping_;
    lock.unlock();
    changed_.notify_all();
    const bool flushed = dropping || item.file.Flush();
    const DWORD error = flushed ? ERROR_SUCCESS : GetLastError();
    item.file.Close();
    if (!flushed) Failed(item.path, error);
    lock.lock();
    --busy_;
    changed_.notify_all();
  }
}

bool CFlushQueue::Finish(std::wstring* path, DWORD* error) {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return open_.empty() && busy_ == 0; });
  }
  std::atomic<size_t> next{0};
  auto flush = [&] {
    for (size_t i; (i = next++) < paths_.size();) {
      // The file itself: a link put at its place since is not followed.
      fs::File file;
      if (!file.OpenAs(paths_[i], GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT)) {
        const DWORD refused = GetLastError();
        if (refused != ERROR_FILE_NOT_FOUND && refused != ERROR_PATH_NOT_FOUND) Failed(paths_[i], refused);
      } else if (!file.Flush()) {
        Failed(paths_[i], GetLastError());
      }
    }
  };
  std::vector<std::thread> flushers;
  for (size_t n = 1; n < kFlushers && n * 8 < paths_.size(); ++n) flushers.emplace_back(flush);
  flush();
  for (auto& flusher : flushers) flusher.join();
  paths_.clear();
  handedOver_ = 0;
  std::lock_guard<std::mutex> lock(mutex_);
  if (path) *path = failedPath_;
  if (error) *error = failedError_;
  return failedError_ == ERROR_SUCCESS;
}

void CFlushQueue::Drop() {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    dropping_ = true;
    open_.clear();
    changed_.notify_all();
    changed_.wait(lock, [this] { return busy_ == 0; });
    dropping_ = false;
    failedError_ = ERROR_SUCCESS;
    failedPath_.clear();
  }
  paths_.clear();
  handedOver_ = 0;
}
