// Keeps what an import is about to change, on disk, so that a failed import, and one that was
// ended half-way, can put the machine back as it was, byte for byte.
//
// Every change is noted in the journal's manifest before it is made: a file kept as a copy, an
// entry moved aside whole (a folder the import replaces, links and all), a file or folder that
// did not exist. Putting back walks the notes from the last to the first. A manifest found at
// the start of an import belongs to one that was ended before it could finish: it is put back
// first. The manifest goes before the kept copies do, so a half-removed journal is never
// mistaken for an unfinished import.
#pragma once
#include <list>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "filesystem.h"
#include "handle.h"

class CChangeJournal {
 public:
  CChangeJournal() = default;
  ~CChangeJournal();  // discards the journal
  CChangeJournal(const CChangeJournal&) = delete;
  CChangeJournal& operator=(const CChangeJournal&) = delete;

  // Where the journal lives: a folder outside everything an import changes. Without one,
  // a new folder below the temporary folder.
  void SetHome(const fs::FolderPath& home) { home_ = home; }

  // Before a file is written or deleted in place: copies it, or notes that it (and any of
  // its folders) did not exist. False when it cannot be kept: do not change it then. A file
  // reached through a link is not kept: the change would land outside the folder. A file
  // noted as absent is made new and empty at once; with createNew the caller makes it (set
  // true: it must be made as a new file, which fails where anything hides at the path).
  // `found`: what the caller found at the path just before (then it is not looked at again).
  bool Keep(const std::wstring& path, bool* createNew = nullptr, const fs::Found* found = nullptr);
  // Before a file is replaced whole by a new one: the old one is moved aside (cheaper than a
  // copy), or noted as absent (createNew as for Keep). A read-only file is not replaced, as
  // writing it would fail.
  bool KeepForReplacing(const std::wstring& path, bool* createNew = nullptr, const fs::Found* found = nullptr);
  // Before an entry goes for good, read-only or not: moves it aside whole (a file, a folder
  // with everything in it, a link as a link). A folder is checked as KeepTree checks one.
  bool KeepRemoved(const std::wstring& path);
  // Before a folder is created: notes the outermost of its folders that is missing.
  bool KeepFolder(const std::wstring& folder);
  // Before a folder is replaced as a whole: moves it aside (a link at its place as a link).
  // Whether everything in it can be deleted later (nothing held open, no link the platform
  // cannot remove as itself; read-only entries are deleted all the same) is checked beside the
  // import: RemovableWhenComplete says it, before the import may count as complete.
  bool KeepTree(const std::wstring& folder) { return MoveTreeAside(folder, L"Replaced folder"); }
  bool RemovableWhenComplete();

  // A new empty file in `folder` for a write that replaces a file there, noted as new
  // before it is made; empty on failure.
  std::wstring NewTemporaryFile(const fs::FolderPath& folder);

  // Puts everything back, the latest change first; files and folders that did not
  // exist are removed. True when everything is as it was.
  bool RestoreAll();
  // The import is complete: removes the manifest and the kept copies.
  void Discard();
  // Forgets everything but leaves the journal where it is, for the next import to put back.
  void Abandon();

  // Where the copies are kept: empty until the first change is noted.
  std::wstring StoreFolder() const { return folder_.Text(); }
  // Whether `path` lies inside the journal's home: an import may never write there.
  bool IsInsideHome(const std::wstring& path) const;

  // Puts back an import that was ended before it could finish, whose journal is at `home`,
  // and removes what it left. True when there was none, or it is put back whole; otherwise
  // the journal stays for the next attempt.
  static bool Recover(const fs::FolderPath& home);

  // For tests that end an import at a given change: called before each note after the first
  // and when the import is complete, with the number of changes made so far.
  using ChangeHook = void (*)(unsigned changesMade);
  static void SetChangeHook(ChangeHook hook);

 private:
  enum class Kind : wchar_t {
    Copied = L'C',
    Moved = L'M',
    AbsentFile = L'A',
    AbsentFolder = L'D',
  };
  struct Record {
    Kind kind;
    std::wstring path;  // the original place
    std::wstring copy;  // the kept copy (Copied, Moved), below the journal's folder
  };

  bool Begin();
  bool Note(Kind kind, const std::wstring& path, const std::wstring& copy, bool flush);
  bool IsRecorded(const std::wstring& path) const;
  bool IsCovered(const std::wstring& path) const;
  std::wstring NextCopyPath();
  bool MoveFileAside(const std::wstring& path, const wchar_t* change);
  bool MoveTreeAside(const std::wstring& folder, const wchar_t* change);
  static bool Restore(const Record& record);
  void CheckRemovable(const fs::FolderPath& kept);
  static bool RestoreRecords(const std::vector<Record>& records, std::vector<Record>* failed);
  static void WriteManifest(const std::wstring& path, const std::vector<Record>& records);
  static bool ReadManifest(const std::wstring& path, std::vector<Record>& records);
  static std::string ManifestLine(const Record& record);

  fs::FolderPath home_;
  fs::FolderPath folder_;  // the journal: manifest and kept copies
  bool ownHome_ = false;   // the folder is a fresh one below the temporary folder
  fs::AppendFile manifest_;
  std::vector<Record> records_;
  // The records by case-folded path: an import of thousands of files asks for every one
  // of them whether it is kept already.
  std::unordered_multimap<std::wstring, size_t> recordsByPath_;
  // Folders whose whole contents are put back by one record (moved aside or not there
  // before): nothing inside them needs a note of its own.
  std::vector<fs::FolderPath> covered_;
  // Folders seen to exist, as spelled then; emptied when a tree is moved aside.
  std::unordered_set<std::wstring> existingFolders_;
  unsigned copies_ = 0;
  std::vector<std::thread> checks_;
  // For each check, the first entry it found that could not go.
  std::list<std::wstring> blockedRemovals_;
};

// The decisions of the journal, on plain values.
namespace journal {

using ExistsFn = bool (*)(const std::wstring& folder);
// The outermost folder of `folder` (itself included) that does not exist, in folder
// form; empty when the folder exists.
std::wstring OutermostMissingFolder(const std::wstring& folder, ExistsFn exists);

}  // namespace journal
