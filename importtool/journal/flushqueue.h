// The files an import has written, on the disk before it commits. A file the import never reads
// again is flushed beside the import's own work, by a thread of its own, as soon as it is written;
// any other is closed at once (so that the import, or anyone, may read it meanwhile) and flushed
// at the end, several at a time. Either way the import waits only for what is not on the disk yet.
#pragma once
#include <windows.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fileio.h"

class CFlushQueue {
 public:
  CFlushQueue() = default;
  ~CFlushQueue();  // waits for the flushes under way, then closes every file
  CFlushQueue(const CFlushQueue&) = delete;
  CFlushQueue& operator=(const CFlushQueue&) = delete;

  // Takes over an open file (written at `path`), flushed beside the import's work (by a few
  // threads: flushes side by side cost the disk little more than one), then closed.
  void AddOpen(fs::File&& file, const std::wstring& path);
  // Notes a closed file whose new data must reach the disk before the commit.
  void Add(const std::wstring& path) { paths_.push_back(path); }
  // Flushes every file noted or handed over, and forgets them. A file no longer there was removed
  // again and needs none. False when a flush failed; `path` and `error` then say which, and why.
  bool Finish(std::wstring* path = nullptr, DWORD* error = nullptr);
  // Closes every file and forgets every one: for an import that is put back.
  void Drop();
  // The files noted or handed over since the last Finish.
  size_t Count() const { return paths_.size() + handedOver_; }

 private:
  struct Open {
    fs::File file;
    std::wstring path;
  };
  void Work();
  void Failed(const std::wstring& path, DWORD error);

  std::vector<std::wstring> paths_;
  size_t handedOver_ = 0;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Open> open_;
  size_t busy_ = 0;  // files the worker has taken and not yet closed
  bool stop_ = false;
  bool dropping_ = false;
  std::wstring failedPath_;
  DWORD failedError_ = ERROR_SUCCESS;
  std::vector<std::thread> workers_;
};
