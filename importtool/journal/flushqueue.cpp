// Flushing the files an import wrote to the disk, many at a time, before it commits.
#include "flushqueue.h"

#include "fileio.h"
#include "sidebyside.h"

namespace {

// Flushes run side by side: the disk then takes many files in one pass.
constexpr size_t kFlushers = 8;
// Files held open for their flush at most: well below what the platform allows a process.
constexpr size_t kMostHeld = 1024;

}  // namespace

void CFlushQueue::Failed(const std::wstring& path, DWORD error) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (failedError_ != ERROR_SUCCESS) return;
  failedError_ = error;
  failedPath_ = path;
}

void CFlushQueue::Hold(const std::wstring& path, fs::File&& file) {
  if (held_.size() >= kMostHeld) {
    file.Close();
    Add(path);
    return;
  }
  held_.push_back({path, std::move(file)});
}

bool CFlushQueue::Finish(std::wstring* path, DWORD* error) {
  fs::SideBySide(Count(), kFlushers, 8, [this](const auto& take) {
    for (size_t i; take(i);) {
      if (i < held_.size()) {
        if (!held_[i].file.Flush()) Failed(held_[i].path, GetLastError());
        held_[i].file.Close();
        continue;
      }
      const std::wstring& written = paths_[i - held_.size()];
      // The file itself: a link put at its place since is not followed.
      fs::File file;
      if (!file.OpenAs(written, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING,
                       FILE_FLAG_OPEN_REPARSE_POINT)) {
        const DWORD refused = GetLastError();
        if (refused != ERROR_FILE_NOT_FOUND && refused != ERROR_PATH_NOT_FOUND) Failed(written, refused);
      } else if (!file.Flush()) {
        Failed(written, GetLastError());
      }
    }
  });
  paths_.clear();
  held_.clear();
  std::lock_guard<std::mutex> lock(mutex_);
  if (path) *path = failedPath_;
  if (error) *error = failedError_;
  const bool flushed = failedError_ == ERROR_SUCCESS;
  failedError_ = ERROR_SUCCESS;
  failedPath_.clear();
  return flushed;
}
