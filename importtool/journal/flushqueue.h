// The files an import has written, on the disk before it commits. All are flushed at the end, many
// at a time: flushes side by side cost the disk little more than one, and flushes beside the
// import's own writes slow its making of files by more than they save (measured under Wine on
// ext4). A file nothing reads back before the commit may stay open until its flush, which then
// needs no second open of it; any other is closed once written (so that the import, or anyone,
// may read it meanwhile) and opened again for its flush.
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
  // Takes over the open file just written at `path`, which nothing reads before the commit: it is
  // flushed through that handle. Past a bound of open files it is closed and noted as with Add.
  void Hold(const std::wstring& path, fs::File&& file);
  // Flushes every file noted, and forgets them. A file no longer there was removed again and needs
  // none. False when a flush failed; `path` and `error` then say which, and why.
  bool Finish(std::wstring* path = nullptr, DWORD* error = nullptr);
  // Forgets every file (closing those held open): for an import that is put back.
  void Drop() {
    paths_.clear();
    held_.clear();
  }
  // The files noted since the last Finish.
  size_t Count() const { return paths_.size() + held_.size(); }

 private:
  void Failed(const std::wstring& path, DWORD error);

  std::vector<std::wstring> paths_;
  struct Held {
    std::wstring path;
    fs::File file;
  };
  std::vector<Held> held_;
  std::mutex mutex_;  // guards the first failure, which any flusher may meet
  std::wstring failedPath_;
  DWORD failedError_ = ERROR_SUCCESS;
};
