// Keeps what an import is about to change, on disk, and puts it back when the import fails
// or was ended half-way.
#include "changejournal.h"

#include <windows.h>

#include "codepage.h"
#include "foldertext.h"
#include "runlog.h"
#include "text.h"
#include "uuidtext.h"

namespace journal {

std::wstring OutermostMissingFolder(const std::wstring& folder, ExistsFn exists) {
  std::wstring current = folder;
  NormalizeFolder(current);
  std::wstring missing;
  while (!current.empty() && !exists(current)) {
    missing = current;
    std::wstring parent;
    GetParentFolder(current, parent);
    current = parent;
  }
  return missing;
}

}  // namespace journal

namespace {

const wchar_t kManifestName[] = L"journal.txt";
const wchar_t kKeptName[] = L"kept";
const char kManifestHeader[] = "cfgunpack change journal 1\r\n";

CChangeJournal::ChangeHook g_changeHook = nullptr;

bool FolderExists(const std::wstring& folder) { return fs::IsFolder(fs::FolderPath(folder).Bare()); }

// A file put back over one the failed import did not change (it is read-only, say) is fine.
bool CopyFileBack(const std::wstring& copy, const std::wstring& path) {
  return fs::CopyOneFile(copy, path, false) || fs::SameContents(copy, path);
}

void Log(const wchar_t* what, const std::wstring& path) {
  if (runlog::IsOpen()) runlog::Line(std::wstring(what) + L" " + path);
}

// A platform call the journal needed has just failed: the log says what and why. Always false.
bool Refused(const wchar_t* what, const std::wstring& path) {
  runlog::Refused(std::wstring(what) + L" " + path, GetLastError());
  return false;
}

// Removes the journal's folder, and the home above it once no other journal is there.
void RemoveJournalFolder(const fs::FolderPath& folder, bool removeParent) {
  fs::DeleteTree(folder, true);
  // Removed only when empty: another model's journal may be there.
  if (removeParent) fs::RemoveEntry(folder.Parent().Bare(), false);
}

}  // namespace

void CChangeJournal::SetChangeHook(ChangeHook hook) { g_changeHook = hook; }

CChangeJournal::~CChangeJournal() { Discard(); }

bool CChangeJournal::Begin() {
  if (manifest_.IsOpen()) return true;
  if (home_.IsEmpty()) {
    const fs::FolderPath temp = fs::TempFolder();
    const std::wstring id = NewUuidText();
    if (temp.IsEmpty() || id.empty()) return false;
    folder_ = temp.Sub(L"cfgunpack-" + id);
    ownHome_ = true;
  } else {
    // One journal per home: a second import waits for the first (see the import lock), and
    // one that was ended is put back before anything else happens.
    folder_ = home_;
    ownHome_ = false;
  }
  if (!fs::CreateFolders(folder_.Sub(kKeptName))) return false;
  if (manifest_.CreateNew(folder_.File(kManifestName)) && manifest_.Append(kManifestHeader) && manifest_.Flush())
    return true;
  return Refused(L"Could not begin the journal", folder_.File(kManifestName));
}

std::string CChangeJournal::ManifestLine(const Record& record) {
  std::wstring line(1, wchar_t(record.kind));
  line += L"\t" + record.path + L"\t" + record.copy;
  std::string bytes;
  TextToMultiByte(line.c_str(), bytes, kCodePageUtf8);
  return bytes + "\r\n";
}

// The note is in the file before the change is made. Each note goes to the platform at once,
// so it outlives the process; flushing to the disk is kept for the notes that stand for a
// whole tree, where a lost note would cost the most.
bool CChangeJournal::Note(Kind kind, const std::wstring& path, const std::wstring& copy, bool flush) {
  if (!Begin()) return false;
  if (g_changeHook) g_changeHook(unsigned(records_.size()));
  Record record{kind, path, copy};
  const std::string line = ManifestLine(record);
  if (!manifest_.Append(line) || (flush && !manifest_.Flush())) return Refused(L"Could not note the change of", path);
  records_.push_back(record);
  recordsByPath_.emplace(text::FoldNoCase(path), records_.size() - 1);
  return true;
}

bool CChangeJournal::IsRecorded(const std::wstring& path) const {
  auto candidates = recordsByPath_.equal_range(text::FoldNoCase(path));
  for (auto it = candidates.first; it != candidates.second; ++it)
    if (text::EqualNoCase(records_[it->second].path, path)) return true;
  return false;
}

bool CChangeJournal::IsCovered(const std::wstring& path) const {
  const fs::FolderPath place(path);
  for (const auto& folder : covered_)
    if (folder.Contains(place)) return true;
  return false;
}

std::wstring CChangeJournal::NextCopyPath() { return folder_.Sub(kKeptName).File(text::Format(L"%u", ++copies_)); }

bool CChangeJournal::IsInsideHome(const std::wstring& path) const {
  const fs::FolderPath place = fs::FolderPath::Absolute(path);
  return (!home_.IsEmpty() && home_.Contains(place)) || (!folder_.IsEmpty() && folder_.Contains(place));
}

bool CChangeJournal::KeepFolder(const std::wstring& folder) {
  std::wstring dir = folder;
  NormalizeFolder(dir);
  if (existingFolders_.count(dir) != 0 || IsCovered(dir)) return true;
  const std::wstring missing = journal::OutermostMissingFolder(dir, FolderExists);
  // Whatever is made or changed below must not land elsewhere through a link on the way.
  std::wstring existing = dir;
  if (!missing.empty()) GetParentFolder(missing, existing);
  if (!existing.empty() && existingFolders_.count(existing) == 0) {
    if (!fs::IsEntryItself(fs::FolderPath(existing).Bare())) return false;
    existingFolders_.insert(existing);
  }
  if (missing.empty() || IsRecorded(missing)) return true;
  if (!Note(Kind::AbsentFolder, missing, std::wstring(), false)) return false;
  covered_.push_back(fs::FolderPath(missing));
  Log(L"Created folder", missing);
  return true;
}

bool CChangeJournal::Keep(const std::wstring& path, bool* createNew, const fs::Found* found) {
  if (IsRecorded(path) || IsCovered(path)) return true;
  std::wstring folder;
  GetFolderOfPath(path, folder);
  // Every path the import changes is absolute; no folder means one too long to split, whose
  // new folders could not be noted for removal.
  if (folder.empty() || !KeepFolder(folder)) return false;
  if (IsCovered(path)) return true;
  switch (found ? found->kind : fs::KindOf(path)) {
    case fs::Kind::Missing: {
      if (!Note(Kind::AbsentFile, path, std::wstring(), false)) return false;
      // Made as a new file: where a dangling link hides (Wine shows it as nothing at all),
      // writing would create whatever it leads to, but making a new file fails.
      if (createNew)
        *createNew = true;
      else if (!fs::CreateNewFile(path))
        return false;
      Log(L"Created", path);
      return true;
    }
    case fs::Kind::File:
      break;
    default:
      // A folder, a link or something the platform will not show: not a file to change.
      return false;
  }
  // Written through a link, the change would land wherever the link leads.
  if (!fs::IsEntryItself(path)) return false;
  if (!Begin()) return false;
  // The copy is whole under its final name before the note names it.
  const std::wstring copy = NextCopyPath();
  if (!fs::CopyOneFile(path, copy, true)) return Refused(L"Could not keep a copy of", path);
  if (!Note(Kind::Copied, path, copy, false)) return false;
  Log(L"Replaced", path);
  return true;
}

bool CChangeJournal::KeepForReplacing(const std::wstring& path, bool* createNew, const fs::Found* found) {
  if (IsRecorded(path) || IsCovered(path)) return true;
  const fs::Found here = found ? *found : fs::Look(path);
  // A short name may stand for a file of another name, which must stay where it is.
  if (here.kind != fs::Kind::File || path.find(L'~') != std::wstring::npos) return Keep(path, createNew, &here);
  std::wstring folder;
  GetFolderOfPath(path, folder);
  if (folder.empty() || !KeepFolder(folder)) return false;
  if (here.attributes & FILE_ATTRIBUTE_READONLY) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  return MoveFileAside(path, L"Replaced");
}

bool CChangeJournal::KeepRemoved(const std::wstring& path) {
  if (fs::KindOf(path) != fs::Kind::File) return MoveTreeAside(path, L"Deleted folder");
  // A file the import made itself: putting back removes it already.
  if (IsRecorded(path) || IsCovered(path)) return true;
  std::wstring folder;
  GetFolderOfPath(path, folder);
  return !folder.empty() && KeepFolder(folder) && MoveFileAside(path, L"Deleted");
}

// Only the file itself moves: one held open, or reached through a link, stays and fails.
// The note names the file as the disk does, so that it comes back under its own name.
bool CChangeJournal::MoveFileAside(const std::wstring& path, const wchar_t* change) {
  if (!Begin()) return false;
  const std::wstring copy = NextCopyPath();
  const std::wstring place = fs::SpelledOnDisk(path);
  if (!Note(Kind::Moved, place, copy, false)) return false;
  if (!fs::MoveEntry(place, copy)) return false;
  Log(change, place);
  return true;
}

std::wstring CChangeJournal::NewTemporaryFile(const fs::FolderPath& folder) {
  // Within the platform's limit for a path, as a temporary name the platform makes would be.
  if (folder.IsEmpty() || folder.Text().size() + 15 >= MAX_PATH) return std::wstring();
  for (int attempt = 0; attempt < 8; ++attempt) {
    const std::wstring id = NewUuidText();
    if (id.size() < 8) return std::wstring();
    const std::wstring path = folder.File(L"cfg" + id.substr(0, 8) + L".tmp");
    if (fs::KindOf(path) != fs::Kind::Missing) continue;
    return Keep(path) ? path : std::wstring();
  }
  return std::wstring();
}

bool CChangeJournal::MoveTreeAside(const std::wstring& folder, const wchar_t* change) {
  const fs::FolderPath dir(fs::SpelledOnDisk(folder));
  if (dir.IsEmpty()) return false;
  // The tree is about to go: none of its folders may pass as existing any longer.
  existingFolders_.clear();
  if (IsRecorded(dir.Text()) || IsCovered(dir.Text())) return true;
  // A folder that is not there needs no copy: whatever is made in it later is noted as new.
  const fs::Kind kind = fs::KindOf(dir.Bare());
  if (kind == fs::Kind::Missing) return true;
  if (kind == fs::Kind::Unknown || kind == fs::Kind::File) return false;
  // A link at the place must be movable as the link itself.
  if (!fs::CanActOnItself(dir.Bare())) return false;
  if (!Begin()) return false;
  const std::wstring copy = NextCopyPath();
  if (!Note(Kind::Moved, dir.Text(), copy, true)) return false;
  fs::TreeResult moved = fs::MoveTree(dir, fs::FolderPath(copy));
  // Moved or not, the note stands: putting back removes what is at the place and moves the
  // copy back, and a copy that was never made leaves the place alone.
  covered_.push_back(dir);
  if (!moved.Complete()) return false;
  if (kind == fs::Kind::Folder) CheckRemovable(fs::FolderPath(copy));
  Log(change, dir.Text());
  return true;
}

// Everything of a folder moved aside must be able to go once the import is complete: Windows
// refuses the move while a file in the folder is held, Wine does not, and neither says whether
// each link in it can be removed as itself. The check runs beside the import's own work.
void CChangeJournal::CheckRemovable(const fs::FolderPath& kept) {
  // Each check writes only its own line of the list, and nothing reads it before the wait.
  std::wstring& blocked = blockedRemovals_.emplace_back();
  checks_.emplace_back([&blocked, kept] {
    fs::WalkTree(kept, true, [&](const std::wstring& relative, const fs::Entry& entry) {
      const std::wstring path = kept.Text() + relative + entry.name;
      if (fs::CanActOnItself(path)) return true;
      blocked = path;
      return false;
    });
  });
}

bool CChangeJournal::RemovableWhenComplete() {
  for (auto& check : checks_) check.join();
  checks_.clear();
  for (const std::wstring& blocked : blockedRemovals_)
    if (!blocked.empty()) {
      Log(L"Could not remove", blocked);
      return false;
    }
  return true;
}

bool CChangeJournal::Restore(const Record& record) {
  switch (record.kind) {
    case Kind::Copied:
      if (fs::KindOf(record.copy) == fs::Kind::Missing) return true;
      return CopyFileBack(record.copy, record.path);
    case Kind::AbsentFile:
      return fs::RemoveEntry(record.path, true);
    case Kind::Moved: {
      // No copy: the entry was never moved, and the place is as it was.
      const fs::Kind kept = fs::KindOf(record.copy);
      if (kept == fs::Kind::Missing) return true;
      if (kept == fs::Kind::File) return fs::RemoveEntry(record.path, true) && fs::MoveEntry(record.copy, record.path);
      // The import may have put a file where the folder was.
      const fs::FolderPath place(record.path), copy(record.copy);
      const bool cleared = fs::KindOf(place.Bare()) == fs::Kind::File ? fs::RemoveEntry(place.Bare(), true)
                                                                       : fs::DeleteTree(place, true).Complete();
      if (!cleared) return false;
      return fs::MoveTree(copy, place).Complete();
    }
    case Kind::AbsentFolder:
      return fs::DeleteTree(fs::FolderPath(record.path), true).Complete();
  }
  return false;
}

bool CChangeJournal::RestoreRecords(const std::vector<Record>& records, std::vector<Record>* failed) {
  bool ok = true;
  for (auto it = records.rbegin(); it != records.rend(); ++it) {
    if (Restore(*it)) {
      Log(L"Put back", it->path);
      // Only the copies that were not put back stay.
      if (it->kind == Kind::Copied) fs::RemoveEntry(it->copy, true);
      continue;
    }
    Log(L"Could not put back", it->path);
    ok = false;
    if (failed) failed->insert(failed->begin(), *it);
  }
  return ok;
}

bool CChangeJournal::RestoreAll() {
  RemovableWhenComplete();
  existingFolders_.clear();
  std::vector<Record> failed;
  if (RestoreRecords(records_, &failed)) return true;
  // What is left is noted again, alone, for the next attempt.
  if (manifest_.IsOpen()) {
    manifest_.Close();
    WriteManifest(folder_.File(kManifestName), failed);
  }
  records_ = failed;
  return false;
}

void CChangeJournal::Discard() {
  RemovableWhenComplete();
  if (g_changeHook && manifest_.IsOpen()) g_changeHook(unsigned(records_.size()));
  if (manifest_.IsOpen()) {
    manifest_.Close();
    // Without its manifest the journal is mere leftovers, whatever of it is still there.
    fs::RemoveEntry(folder_.File(kManifestName), true);
  }
  if (!folder_.IsEmpty()) RemoveJournalFolder(folder_, !ownHome_);
  Abandon();
}

void CChangeJournal::Abandon() {
  RemovableWhenComplete();
  blockedRemovals_.clear();
  manifest_.Close();
  folder_ = fs::FolderPath();
  records_.clear();
  recordsByPath_.clear();
  covered_.clear();
  existingFolders_.clear();
  copies_ = 0;
}

void CChangeJournal::WriteManifest(const std::wstring& path, const std::vector<Record>& records) {
  std::string bytes = kManifestHeader;
  for (const auto& record : records) bytes += ManifestLine(record);
  fs::WriteWholeFile(path, bytes);
}

bool CChangeJournal::ReadManifest(const std::wstring& path, std::vector<Record>& records) {
  std::string bytes;
  if (!fs::ReadWholeFile(path, bytes)) return false;
  // A header cut short was being written when the import ended: nothing was changed yet.
  const std::string header = kManifestHeader;
  if (bytes.size() < header.size() && header.compare(0, bytes.size(), bytes) == 0) return true;
  if (bytes.compare(0, header.size(), header) != 0) return false;
  size_t at = sizeof kManifestHeader - 1;
  // A line without its end was being written when the import ended: its change had not begun.
  for (size_t end; (end = bytes.find("\r\n", at)) != std::string::npos; at = end + 2) {
    std::wstring line;
    MultiByteToText(bytes.substr(at, end - at).c_str(), line, kCodePageUtf8);
    size_t tab1 = line.find(L'\t'), tab2 = line.find(L'\t', tab1 == std::wstring::npos ? 0 : tab1 + 1);
    if (line.size() < 2 || tab1 != 1 || tab2 == std::wstring::npos) return false;
    Kind kind = Kind(line[0]);
    if (kind != Kind::Copied && kind != Kind::Moved && kind != Kind::AbsentFile && kind != Kind::AbsentFolder)
      return false;
    records.push_back({kind, line.substr(2, tab2 - 2), line.substr(tab2 + 1)});
  }
  return true;
}

bool CChangeJournal::Recover(const fs::FolderPath& home) {
  const fs::FolderPath& folder = home;
  const std::wstring manifest = folder.File(kManifestName);
  switch (fs::KindOf(manifest)) {
    case fs::Kind::Missing:
      // Leftovers of an import that was complete, or put back, when it was ended.
      if (fs::KindOf(folder.Bare()) != fs::Kind::Missing) RemoveJournalFolder(folder, true);
      return true;
    case fs::Kind::File:
      break;
    default:
      return false;
  }
  std::vector<Record> records;
  if (!ReadManifest(manifest, records)) return false;
  Log(L"Putting back an import that did not finish, from", manifest);
  std::vector<Record> failed;
  if (!RestoreRecords(records, &failed)) {
    WriteManifest(manifest, failed);
    return false;
  }
  fs::RemoveEntry(manifest, true);
  RemoveJournalFolder(folder, true);
  return true;
}
