// A new, uniquely named folder below the temporary folder, removed with its contents.
#pragma once
#include <string>

class CScratchFolder {
 public:
  CScratchFolder() = default;
  ~CScratchFolder() { Remove(); }
  CScratchFolder(const CScratchFolder&) = delete;
  CScratchFolder& operator=(const CScratchFolder&) = delete;

  // Makes a folder that did not exist before (a random name), in folder form.
  bool Create();
  // Removes the folder and everything in it, read-only files included.
  void Remove();
  // Forgets the folder without removing it.
  void Release() { path_.clear(); }
  bool IsCreated() const { return !path_.empty(); }
  const std::wstring& Path() const { return path_; }

 private:
  std::wstring path_;
};
