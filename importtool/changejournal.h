// Keeps what an import is about to change, so that a failed import can put the
// machine back as it was, byte for byte.
#pragma once
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "scratchfolder.h"

class CChangeJournal {
 public:
  CChangeJournal() = default;
  ~CChangeJournal();  // discards the kept copies
  CChangeJournal(const CChangeJournal&) = delete;
  CChangeJournal& operator=(const CChangeJournal&) = delete;

  // Before a file is written or deleted: copies it, or notes that it (and any of
  // its folders) did not exist. False when it cannot be kept: do not change it then.
  bool Keep(const std::wstring& path);
  // Before a folder is created: notes the outermost of its folders that is missing.
  bool KeepFolder(const std::wstring& folder);
  // Before a folder is deleted with its contents: copies the whole tree.
  bool KeepTree(const std::wstring& folder);

  // Puts everything back, the latest change first; files and folders that did not
  // exist are removed. True when everything is as it was.
  bool RestoreAll();
  // Removes the kept copies and forgets everything.
  void Discard();
  // Forgets everything but leaves the kept copies where they are.
  void Abandon();

  // Where the copies are kept: a new folder below the temporary folder, empty until
  // the first copy is made.
  const std::wstring& StoreFolder() const { return store_.Path(); }

 private:
  enum class Kind { File, AbsentFile, Tree, AbsentFolder };
  struct Record {
    Kind kind;
    std::wstring path;  // the original place
    std::wstring copy;  // the kept copy (File, Tree)
  };

  bool IsRecorded(const std::wstring& path) const;
  void Add(Kind kind, const std::wstring& path, const std::wstring& copy);
  std::wstring NextCopyPath();
  static bool Restore(const Record& record);

  std::vector<Record> records_;
  // The records by case-folded path: an import of thousands of files asks for every one
  // of them whether it is kept already.
  std::unordered_multimap<std::wstring, size_t> recordsByPath_;
  // Folders seen to exist, as spelled then. Only a kept tree is deleted during an import,
  // so the set is emptied by KeepTree (and by restoring); it spares a search of the parent
  // folder for every file.
  std::unordered_set<std::wstring> existingFolders_;
  CScratchFolder store_;
  unsigned copies_ = 0;
};

// The decisions of the journal, on plain values.
namespace journal {

using ExistsFn = bool (*)(const std::wstring& folder);
// The outermost folder of `folder` (itself included) that does not exist, in folder
// form; empty when the folder exists.
std::wstring OutermostMissingFolder(const std::wstring& folder, ExistsFn exists);

}  // namespace journal
