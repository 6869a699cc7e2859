// The files an import has written, flushed to the disk together before it commits. They are
// written and closed at once (so that the import itself, or anyone, may read them meanwhile);
// their data reach the disk here, several files at a time, which costs far less than a flush
// after each one.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

class CFlushQueue {
 public:
  // Notes a file whose new data must reach the disk before the commit.
  void Add(const std::wstring& path) { paths_.push_back(path); }
  // Flushes every file noted and forgets them. A file no longer there was removed again and
  // needs none. False when a flush failed; `path` and `error` then say which, and why.
  bool Finish(std::wstring* path = nullptr, DWORD* error = nullptr);
  // Forgets every file noted: for an import that is put back.
  void Drop() { paths_.clear(); }
  size_t Count() const { return paths_.size(); }

 private:
  std::vector<std::wstring> paths_;
};
