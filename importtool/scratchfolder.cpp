// A new, uniquely named folder below the temporary folder, removed with its contents.
#include "scratchfolder.h"

#include <windows.h>

#include "file.h"
#include "paths.h"
#include "uuidtext.h"

namespace {

// Copies made here keep their originals' attributes, read-only included.
void RemoveEverything(const std::wstring& folder) {
  CFileFind finder;
  bool more = finder.FindFile(folder + L"*.*");
  while (more) {
    more = finder.FindNextFile();
    if (finder.IsDots()) continue;
    std::wstring path = finder.GetFilePath();
    if (finder.IsDirectory()) {
      RemoveEverything(path + L"\\");
    } else {
      SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
      DeleteFileW(path.c_str());
    }
  }
  finder.Close();
  RemoveDirectoryW(folder.substr(0, folder.size() - 1).c_str());
}

}  // namespace

bool CScratchFolder::Create() {
  Remove();
  std::wstring temp;
  GetTempFolder(temp);
  if (temp.empty()) return false;
  // Never a folder that existed before: nothing left from another run can mix in.
  for (int attempt = 0; attempt < 8; ++attempt) {
    std::wstring id = NewUuidText();
    if (id.empty()) return false;
    std::wstring folder = temp + L"cfgunpack-" + id;
    if (CreateDirectoryW(folder.c_str(), nullptr)) {
      path_ = folder + L"\\";
      return true;
    }
  }
  return false;
}

void CScratchFolder::Remove() {
  if (path_.empty()) return;
  RemoveEverything(path_);
  path_.clear();
}
