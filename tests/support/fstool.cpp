// Console program for the program tests of the file-system layer: runs one of its operations on
// paths the host has prepared (links among them, which a Windows program here cannot make).
//   fstool walk <folder>            one line per entry: "<relative path>\t<link|folder|file>"
//   fstool delete <folder>          one line per entry the delete left
//   fstool copy <from> <to>         one line per entry the copy could not copy
//   fstool move <from> <to>         the folder moved as one entry, or its name when it was not
//   fstool itself <path>            "itself" or "not itself"
// Exit status: 0 the operation was complete, 1 it was not, 2 bad arguments.
#include <cstdio>
#include <string>

#include "filesystem.h"
#include "testfiles.h"

namespace {

int Report(const fs::TreeResult& result) {
  for (const auto& path : result.failed) printf("%s\n", testsupport::Utf8(path).c_str());
  return result.Complete() ? 0 : 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) return 2;
  const std::wstring verb = argv[1];
  const fs::FolderPath first(argv[2]);
  if (verb == L"walk" && argc == 3) {
    bool walked = fs::WalkTree(first, true, [](const std::wstring& relative, const fs::Entry& entry) {
      const char* kind = entry.IsLink() ? "link" : entry.IsFolder() ? "folder" : "file";
      printf("%s\t%s\n", testsupport::Utf8(relative + entry.name).c_str(), kind);
      return true;
    });
    return walked ? 0 : 1;
  }
  if (verb == L"delete" && argc == 3) return Report(fs::DeleteTree(first, true));
  if (verb == L"copy" && argc == 4) return Report(fs::CopyTree(first, fs::FolderPath(argv[3])));
  if (verb == L"move" && argc == 4) {
    fs::TreeResult moved;
    if (!fs::MoveEntry(first.Bare(), fs::FolderPath(argv[3]).Bare())) moved.failed.push_back(first.Text());
    return Report(moved);
  }
  if (verb == L"itself" && argc == 3) {
    const bool itself = fs::IsEntryItself(argv[2]);
    printf("%s\n", itself ? "itself" : "not itself");
    return itself ? 0 : 1;
  }
  return 2;
}
