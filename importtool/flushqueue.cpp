// Flushing the files an import wrote to the disk, several at a time.
#include "flushqueue.h"

#include <atomic>
#include <mutex>
#include <thread>

#include "handle.h"

namespace {

// Flushes run side by side: the disk then takes many files in one pass of its own journal.
constexpr size_t kFlushers = 4;

}  // namespace

bool CFlushQueue::Finish(std::wstring* path, DWORD* error) {
  std::atomic<size_t> next{0};
  std::mutex failure;
  std::wstring failedPath;
  DWORD failedError = ERROR_SUCCESS;
  auto flush = [&] {
    for (size_t i; (i = next++) < paths_.size();) {
      // The file itself: a link put at its place since is not followed.
      CScopedHandle file(CreateFileW(paths_[i].c_str(), GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
      DWORD refused = ERROR_SUCCESS;
      if (!file.IsValid()) {
        refused = GetLastError();
        if (refused == ERROR_FILE_NOT_FOUND || refused == ERROR_PATH_NOT_FOUND) continue;
      } else if (!FlushFileBuffers(file.Get())) {
        refused = GetLastError();
      }
      if (refused == ERROR_SUCCESS) continue;
      std::lock_guard<std::mutex> lock(failure);
      if (failedError == ERROR_SUCCESS) {
        failedError = refused;
        failedPath = paths_[i];
      }
    }
  };
  std::vector<std::thread> flushers;
  for (size_t n = 1; n < kFlushers && n * 8 < paths_.size(); ++n) flushers.emplace_back(flush);
  flush();
  for (auto& flusher : flushers) flusher.join();
  paths_.clear();
  if (path) *path = failedPath;
  if (error) *error = failedError;
  return failedError == ERROR_SUCCESS;
}
