// The import's one transaction: every change an import makes to the disk goes through it, so
// that a failed import, and one that was ended half-way (killed, timed out, cut off by a power
// loss), can put the machine back as it was, byte for byte.
//
// THE ONE RULE: nothing on the disk changes before the note that undoes the change, and the copy
// that note names, are on the disk. BeforeChange() is where it is kept: every change below calls
// it first, and it flushes the notes not yet on the disk (notes made for a group of changes go to
// the disk together). The new data of every file written is flushed before the commit.
//
// On the disk, below a root that only SYSTEM and the Administrators may use:
//   <root>\<model>\journal.txt   the manifest: a checked header, then one checked note per change
//   <root>\<model>\kept\<n>      the copies: entries moved aside whole, files copied before a rewrite
// The commit is one rename: journal.txt becomes committed.txt, the record of a complete import,
// after which the copies it accounts for go. A journal found at the start of an import is put back
// first (journal.txt) or cleared (committed.txt); whatever cannot be believed (a home another
// account could have written, a note outside the import's own folders, a manifest that is damaged,
// or missing while copies exist) is never replayed and nothing of it is deleted.
#pragma once
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "detectionmarker.h"
#include "filesystem.h"
#include "flushqueue.h"
#include "handle.h"
#include "journalrules.h"

class CChangeJournal {
 public:
  CChangeJournal() = default;
  // Never commits: a journal still open stays on the disk, for the next import to put back.
  ~CChangeJournal();
  CChangeJournal(const CChangeJournal&) = delete;
  CChangeJournal& operator=(const CChangeJournal&) = delete;

  // Where journals live, and the model this import is for (its journal is <root>\<model>).
  // Without a root, the journal is a new folder below the temporary folder.
  void SetRoot(const fs::FolderPath& root, const std::wstring& modelKey);
  // The folders this import may change; a change anywhere else fails. Without places, any.
  void SetPlaces(journal::Places places);

  // ---- changes (each false when it was not made; the import then fails and rolls back) ----
  using ByteSink = std::function<bool(const char* data, size_t size)>;
  using Fill = std::function<bool(const ByteSink& write)>;
  // Makes a folder and the folders above it that are missing.
  bool MakeFolders(const std::wstring& folder);
  // Notes now, without waiting for the disk, that a file is about to be made where nothing is
  // (the caller saw nothing at `path`): the notes of many new files then reach the disk together,
  // with the first change after them, instead of one flush each. Nothing is made here.
  void ExpectNewFile(const std::wstring& path);
  // Whether a new file is noted at `path` that is not made yet: nothing was there when it was
  // noted, and the import has made nothing there since.
  bool IsExpectedNew(const std::wstring& path) const;
  // Whether `path` lies in what this transaction made or moved aside: nothing there is the
  // machine's own any more.
  bool Replaces(const std::wstring& path) const { return IsRecorded(path) || IsCovered(path); }
  // Writes the file at `path` anew with what `fill` writes. A file there is moved aside first (a
  // read-only one only with replaceReadOnly); a missing one is noted as new. `found`: what is at
  // the path now. The data reach the disk before the commit.
  bool WriteFileAt(const std::wstring& path, const fs::Found& found, const Fill& fill, bool replaceReadOnly = false);
  bool WriteFileAt(const std::wstring& path, const fs::Found& found, const std::string& bytes,
                   bool replaceReadOnly = false);
  bool WriteFileAt(const std::wstring& path, const std::string& bytes, bool replaceReadOnly = false);
  // Nothing reads back a file written below `folder` before the commit: each stays open until its
  // flush, which then needs no second open of it. Empty: every file is closed once written.
  void KeepOpenUntilCommit(const std::wstring& folder) { keptOpen_ = fs::FolderPath(folder); }
  // A file that must never be missing (the shared configuration, the order file): a copy is kept,
  // the new contents are written beside it and take its place once on the disk.
  bool RewriteFile(const std::wstring& path, const std::string& bytes);
  // Removes an entry (a file, a folder with everything in it, a link as a link) by moving it aside.
  bool Remove(const std::wstring& path, bool removeReadOnly);
  // Moves a folder (or whatever is at its place) aside whole, to be replaced. Whether everything
  // of it can go once the import is complete is checked beside the import's work.
  bool ReplaceTree(const std::wstring& folder);
  bool RemovableWhenComplete();
  // Sets values of a registry key below HKEY_LOCAL_MACHINE (the import's detection marker), its
  // values as they were kept first.
  bool SetRegistryValues(const std::wstring& keyPath, const std::vector<RegistryValue>& values);

  // ---- planning ----
  // While planning, every change is checked, noted in memory and counted, and none is made: the
  // disk is only read. Begins the counts anew.
  void SetPlanning(bool planning) {
    planning_ = planning;
    counts_ = Counts();
    changes_.clear();
    disk_ = DiskWait();
  }
  bool Planning() const { return planning_; }
  // What the transaction wrote (or would write), removed, and put back.
  struct Counts {
    size_t written = 0;
    size_t removed = 0;
    size_t putBack = 0;
  };
  const Counts& Changes() const { return counts_; }
  // Each file written ('W') and entry removed ('R'), in order.
  struct Change {
    wchar_t what;
    std::wstring path;
  };
  const std::vector<Change>& ChangeList() const { return changes_; }
  // What the import waited for the disk: flushes of notes, copies and the data written, and the
  // time the import stood still for them (not the flushes done beside its work).
  struct DiskWait {
    size_t flushes = 0;
    double milliseconds = 0;
  };
  const DiskWait& Waited() const { return disk_; }

  // ---- the end of the transaction: one of these, explicitly ----
  // Waits for every flush, then commits. False when the import could not be committed: it is not
  // complete, and must be rolled back.
  bool Commit();
  // Puts everything back, the latest change first. True when everything is as it was and the
  // journal is gone; otherwise the journal stays with what could not be put back (Folder()).
  bool RollBack();
  // Forgets everything but leaves the journal where it is, for the next import to put back.
  void Abandon();

  // Where this import's journal is (its copies); empty before the first change.
  std::wstring Folder() const { return folder_.Text(); }
  size_t ChangeCount() const { return records_.size(); }

  // ---- a journal left behind ----
  // Where an import of a model may change anything; false for a model this program does not know.
  using PlacesFor = std::function<bool(const std::wstring& modelKey, journal::Places& places)>;
  enum class Recovery {
    Done,     // nothing was waiting, or everything was put back or cleared
    Kept,     // a journal could not be put back whole, or cannot be believed: it stays as it is
    Refused,  // a home that cannot be trusted could not be set aside: nothing was done at all
  };
  // Puts back or clears every journal below `root`. A home that cannot be trusted is set aside
  // under a name that says so and not replayed. `kept` names the journal that stays, or the home
  // that was refused.
  static Recovery RecoverAll(const fs::FolderPath& root, const PlacesFor& placesFor, std::wstring* kept);
  // A journal waiting below `root` to be put back, as a look that changes nothing sees it.
  struct Pending {
    bool found = false;
    bool readable = false;  // its manifest could be read and checks out
    std::wstring folder;
    SYSTEMTIME since{};     // the manifest's last change, local time
    // What a path would hold once the journal is put back: the file to read instead (the path
    // itself where nothing changes; empty where nothing would be).
    std::function<std::wstring(const std::wstring& path)> readAs;
  };
  static Pending FindPending(const fs::FolderPath& root);

  // For tests that end an import at a given change: called before each note after the first
  // and when the import is about to commit, with the number of changes made so far.
  using ChangeHook = void (*)(unsigned changesMade);
  static void SetChangeHook(ChangeHook hook);

 private:
  struct Record {
    journal::Note note;
    bool done = false;  // the change was made by this run
  };

  bool Begin();
  bool Note(journal::NoteKind kind, const std::wstring& place, const std::wstring& copy = std::wstring());
  bool BeforeChange();
  bool NoteFolders(const std::wstring& dir, std::wstring& missing);
  bool IsRecorded(const std::wstring& path) const;
  // The new file noted at `path` is made now (a roll back removes it); false when none was noted.
  bool MarkMade(const std::wstring& path);
  HANDLE OpenedFolder(const std::wstring& folder);
  bool IsCovered(const std::wstring& path) const;
  std::wstring NextCopy();
  std::wstring CopyPath(const std::wstring& copy) const { return folder_.Text() + copy; }
  bool MoveAside(const std::wstring& path, bool tree);
  bool MoveTreeAside(const std::wstring& folder, const wchar_t* change);
  void Count(wchar_t what, const std::wstring& path);
  bool KeepCopy(const std::wstring& path, DWORD attributes);
  bool ReplaceOwnFile(const std::wstring& path);
  bool WriteInPlace(const std::wstring& path, const Fill& fill);
  void CheckRemovable(const fs::FolderPath& kept);
  void Clear();
  bool RemoveJournal();

  fs::FolderPath root_;
  std::wstring modelKey_;
  journal::Places places_;
  bool placesSet_ = false;
  bool planning_ = false;
  Counts counts_;
  std::vector<Change> changes_;
  DiskWait disk_;
  // Adds the time of one wait for the disk (of `files` flushes) to a total.
  class CDiskWait {
   public:
    explicit CDiskWait(DiskWait& total, size_t files = 1);
    ~CDiskWait();

   private:
    DiskWait& total_;
    long long start_;
  };
  fs::FolderPath folder_;  // this import's journal: manifest and copies
  bool ownRoot_ = false;   // a folder below the temporary folder, not below a root
  std::wstring id_;
  fs::AppendFile manifest_;
  uint32_t check_ = 0;
  size_t onDisk_ = 0;  // notes known to be on the disk
  std::vector<Record> records_;
  // The records by case-folded place: an import of thousands of files asks for every one of
  // them whether it is noted already.
  std::unordered_multimap<std::wstring, size_t> recordsByPlace_;
  // Folders whose whole contents one note puts back (moved aside, or not there before).
  std::vector<fs::FolderPath> covered_;
  // Folders seen to exist as themselves; emptied when a tree is moved aside.
  std::unordered_set<std::wstring> existingFolders_;
  // Folders new files were made in, open as themselves, by case-folded path.
  std::unordered_map<std::wstring, std::unique_ptr<CScopedHandle>> folderHandles_;
  unsigned copies_ = 0;
  unsigned temporaries_ = 0;
  CFlushQueue flushes_;
  fs::FolderPath keptOpen_;
  std::vector<std::thread> checks_;
  std::list<std::wstring> blockedRemovals_;  // for each check, the first entry that could not go
};

// The decisions of the journal, on plain values.
namespace journal {

using ExistsFn = bool (*)(const std::wstring& folder);
// The outermost folder of `folder` (itself included) that does not exist, in folder
// form; empty when the folder exists.
std::wstring OutermostMissingFolder(const std::wstring& folder, ExistsFn exists);

}  // namespace journal
