// The files an import has written, on the disk before it commits. Each is closed once written (so
// that the import, or anyone, may read it meanwhile) and all are flushed at the end, many at a
// time: flushes side by side cost the disk little more than one, and flushes beside the import's
// own writes slow its making of files by more than they save (measured under Wine on ext4).
#pragma once
#include <windows.h>

#include <mutex>
#include <string>
#include <vector>

#include "fileio.h"

class CFlushQueue {
 public:
  CFlushQueue() = default;
  CFlushQueue(const CFlushQueue&) = delete;
  CFlushQueue& operator=(const CFlushQueue&) = delete;

  // Notes a closed file whose new data must reach the disk before the commit.
  void Add(const std::wstring& path) { paths_.push_back(path); }
  // Flushes every file noted, and forgets them. A file no longer there was removed again and needs
  // none. False when a flush failed; `path` and `error` then say which, and why.
  bool Finish(std::wstring* path = nullptr, DWORD* error = nullptr);
  // Forgets every file: for an import that is put back.
  void Drop() { paths_.clear(); }
  // The files noted since the last Finish.
  size_t Count() const { return paths_.size(); }

 private:
  void Failed(const std::wstring& path, DWORD error);

  std::vector<std::wstring> paths_;
  std::mutex mutex_;  // guards the first failure, which any flusher may meet
  std::wstring failedPath_;
  DWORD failedError_ = ERROR_SUCCESS;
};
