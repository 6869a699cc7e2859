// The import's one transaction: notes and copies on the disk before every change, put back on failure.
#include "changejournal.h"

#include <windows.h>

#include "detectionmarker.h"
#include "entrysecurity.h"
#include "foldertext.h"
#include "importstate.h"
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

using journal::Note;
using journal::NoteKind;

const wchar_t kManifestName[] = L"journal.txt";
const wchar_t kCommittedName[] = L"committed.txt";
const wchar_t kKeptName[] = L"kept";
const wchar_t kPartSuffix[] = L".part";
const wchar_t kRestoreSuffix[] = L".cfgrestore";

CChangeJournal::ChangeHook g_changeHook = nullptr;

bool FolderExists(const std::wstring& folder) { return fs::IsFolder(fs::FolderPath(folder).Bare()); }

std::wstring Bare(const std::wstring& path) {
  return !path.empty() && path.back() == L'\\' ? fs::FolderPath(path).Bare() : path;
}

std::wstring ParentOf(const std::wstring& path) {
  std::wstring folder;
  GetFolderOfPath(Bare(path), folder);
  return folder;
}

void Log(const std::wstring& text) { runlog::Line(text); }

// A platform call the journal needed has just failed: the log says what and why. Always false.
// With the path of the file the call needed, a file in use names its holders.
bool Refused(const std::wstring& what, const std::wstring& path = std::wstring()) {
  const DWORD error = GetLastError();
  runlog::Refused(what, error, path);
  SetLastError(error);
  return false;
}

std::wstring UtcStamp() {
  SYSTEMTIME now;
  GetSystemTime(&now);
  return text::Format(L"%04d%02d%02dT%02d%02d%02dZ", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute,
                      now.wSecond);
}

// Whether a folder of the journal can be believed: a folder, reached without any link, owned by
// SYSTEM, the Administrators or this account, that no other account may change.
bool IsTrustedFolder(const std::wstring& path, std::wstring* why) {
  switch (fs::KindOf(path)) {
    case fs::Kind::Folder:
      break;
    case fs::Kind::Link:
      *why = L"it is a link";
      return false;
    case fs::Kind::File:
      *why = L"it is a file";
      return false;
    default:
      *why = L"the platform will not say what it is";
      return false;
  }
  if (!fs::IsEntryItself(path)) {
    *why = L"a link is on the way to it";
    return false;
  }
  fs::EntrySecurity security;
  if (!fs::ReadEntrySecurity(path, security)) {
    *why = L"its owner and access list cannot be read";
    return false;
  }
  return fs::IsTrusted(security, fs::RunningAccountSid(), why);
}

// Moves what cannot be trusted out of the way under a name that says so; nothing of it is read.
bool SetAside(const std::wstring& path, const std::wstring& why) {
  const std::wstring base = Bare(path) + L".untrusted-" + UtcStamp();
  std::wstring aside = base;
  for (int n = 2; fs::KindOf(aside) != fs::Kind::Missing && n < 100; ++n) aside = base + L"-" + std::to_wstring(n);
  Log(L"The journal folder " + path + L" cannot be trusted (" + why + L"); it is not replayed");
  if (fs::MoveEntry(Bare(path), aside)) {
    Log(L"Set aside as " + aside);
    return true;
  }
  return Refused(L"Could not set aside " + path, path);
}

// The file's whole contents, read as the file itself (never through a link); false when there is
// none to read or it is not a plain file of one name.
bool ReadOwnFile(const std::wstring& path, std::string& bytes) {
  fs::InFile file;
  if (!fs::OpenFileAsNamed(path, file)) return false;
  BY_HANDLE_FILE_INFORMATION info;
  return file.Information(info) && info.nNumberOfLinks == 1 &&
         !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && file.ReadWhole(bytes, 64u << 20);
}

// ---- putting back ---------------------------------------------------------------------------

// The base folder of the place a path lies in, for making missing folders on the way to it.
std::wstring BaseOf(const journal::Places& places, const std::wstring& path) {
  for (const journal::Place& p : places)
    if (fs::FolderPath(p.base).Contains(fs::FolderPath(path))) return p.base;
  return std::wstring();
}

// The folder `path` lies in exists as itself, made again where it is gone (below its base);
// never through a link.
bool MakeWayTo(const std::wstring& path, const journal::Places& places) {
  const std::wstring parent = ParentOf(path), base = BaseOf(places, path);
  if (parent.empty()) return false;
  if (fs::KindOf(fs::FolderPath(parent).Bare()) != fs::Kind::Folder) {
    if (base.empty() || fs::KindOf(fs::FolderPath(base).Bare()) != fs::Kind::Folder) return false;
    // Folder by folder below the base: a file or a link on the way stops it.
    for (size_t at = base.size(); at < parent.size(); at = parent.find(L'\\', at) + 1) {
      const std::wstring step = fs::FolderPath(parent.substr(0, parent.find(L'\\', at) + 1)).Bare();
      const fs::Kind kind = fs::KindOf(step);
      if (kind == fs::Kind::Missing) {
        if (!fs::CreateFolder(step)) return false;
        Log(L"Made again the folder " + step);
      } else if (kind != fs::Kind::Folder) {
        return false;
      }
    }
  }
  return fs::IsEntryItself(fs::FolderPath(parent).Bare());
}

bool ClearPlace(const std::wstring& place) {
  const std::wstring bare = Bare(place);
  switch (fs::KindOf(bare)) {
    case fs::Kind::Missing:
      return true;
    case fs::Kind::Folder:
      return fs::DeleteTree(fs::FolderPath(bare), true).Complete();
    case fs::Kind::File:
    case fs::Kind::Link:
      return fs::RemoveEntry(bare, true);
    default:
      return false;
  }
}

// Brings a copy back to its place: a rename, or across volumes a copy made beside the place
// that then takes it, and only then the copy goes.
bool Transfer(const std::wstring& copy, const std::wstring& place) {
  const std::wstring target = Bare(place);
  if (fs::MoveEntry(copy, target)) return true;
  if (GetLastError() != ERROR_NOT_SAME_DEVICE) return false;
  const std::wstring beside = target + kRestoreSuffix;
  if (!ClearPlace(beside)) return false;
  if (fs::KindOf(copy) == fs::Kind::Folder) {
    if (!fs::CopyTree(fs::FolderPath(copy), fs::FolderPath(beside)).Complete() || !fs::MoveEntry(beside, target))
      return false;
    return fs::DeleteTree(fs::FolderPath(copy), true).Complete();
  }
  if (!fs::CopyOneFile(copy, beside, true) || !fs::MoveEntry(beside, target)) return false;
  return fs::RemoveEntry(copy, true);
}

enum class Undone { Nothing, PutBack, Failed };

// Undoes one note. Every place is acted on as itself: where a link is at the place's folder or on
// the way to it, nothing is written there and the note is not put back.
Undone Undo(const Note& note, const fs::FolderPath& journalFolder, const journal::Places& places) {
  const auto done = [](bool ok) { return ok ? Undone::PutBack : Undone::Failed; };
  const std::wstring place = Bare(note.place);
  switch (note.kind) {
    case NoteKind::NewFile:
    case NoteKind::NewFolder: {
      if (fs::KindOf(place) == fs::Kind::Missing) return Undone::Nothing;
      const std::wstring parent = ParentOf(place);
      return done(!parent.empty() && fs::IsEntryItself(fs::FolderPath(parent).Bare()) && ClearPlace(place));
    }
    case NoteKind::Registry: {
      const std::wstring copy = journalFolder.Text() + note.copy;
      std::string bytes;
      bool existed = false;
      std::vector<RegistryValue> values;
      // No whole copy: the values were never changed.
      if (fs::KindOf(copy) == fs::Kind::Missing) return Undone::Nothing;
      if (!fs::ReadWholeFile(copy, bytes) || !ParseValues(bytes, existed, values)) return Undone::Failed;
      return done(RestoreRegistryValues(note.place.substr(note.place.find(L'\\') + 1), existed, values));
    }
    case NoteKind::Moved:
    case NoteKind::Copied: {
      const std::wstring copy = journalFolder.Text() + note.copy;
      // A copy that is not whole was never named: the change it was for was not made.
      ClearPlace(copy + kPartSuffix);
      if (fs::KindOf(copy) == fs::Kind::Missing) return Undone::Nothing;
      // A file copied before a rewrite that never happened (another program held it, say) is
      // still itself: only the copy goes.
      if (note.kind == NoteKind::Copied && fs::KindOf(place) == fs::Kind::File && fs::IsEntryItself(place) &&
          fs::SameContents(copy, place))
        return fs::RemoveEntry(copy, true) ? Undone::Nothing : Undone::Failed;
      if (!MakeWayTo(place, places)) return Undone::Failed;
      fs::RemoveEntry(place + kRestoreSuffix, true);
      return done(ClearPlace(place) && Transfer(copy, place));
    }
  }
  return Undone::Failed;
}

// Puts back notes, the latest first; `failed` gets those that could not be, in their order.
size_t UndoAll(const std::vector<Note>& notes, const fs::FolderPath& journalFolder, const journal::Places& places,
               std::vector<Note>& failed) {
  size_t putBack = 0;
  for (auto it = notes.rbegin(); it != notes.rend(); ++it) {
    switch (Undo(*it, journalFolder, places)) {
      case Undone::Nothing:
        break;
      case Undone::PutBack:
        Log(L"Put back " + it->place);
        ++putBack;
        break;
      case Undone::Failed:
        runlog::Refused(L"Could not put back " + it->place, GetLastError(), it->place);
        failed.insert(failed.begin(), *it);
        break;
    }
  }
  return putBack;
}

// The manifest anew, for the notes left: written beside, flushed, renamed over the old one.
bool WriteManifest(const std::wstring& path, const std::wstring& modelKey, const std::wstring& id,
                   const std::vector<Note>& notes) {
  uint32_t check = 0;
  std::string bytes = journal::HeaderLine(modelKey, id, check);
  for (size_t i = 0; i < notes.size(); ++i) bytes += journal::NoteLine(i + 1, notes[i], check);
  fs::PendingFile file;
  return file.Begin(path, path + L".new") && file.Write(bytes.data(), bytes.size()) && file.Commit();
}

// Every entry of the copies' folder is a copy a note names (or one being made for it).
bool AllCopiesAccounted(const fs::FolderPath& journalFolder, const std::vector<Note>& notes, std::wstring* stray) {
  std::unordered_set<std::wstring> named;
  for (const Note& note : notes)
    if (!note.copy.empty()) {
      const std::wstring name = note.copy.substr(note.copy.find(L'\\') + 1);
      named.insert(name);
      named.insert(name + kPartSuffix);
    }
  const fs::FolderPath kept = journalFolder.Sub(kKeptName);
  if (fs::KindOf(kept.Bare()) == fs::Kind::Missing) return true;
  bool accounted = true;
  const bool listed = fs::ForEachEntry(kept, [&](const fs::Entry& entry) {
    if (named.count(entry.name)) return true;
    *stray = kept.File(entry.name);
    accounted = false;
    return false;
  });
  if (!listed) *stray = kept.Text();
  return listed && accounted;
}

bool RemoveEmptyFolder(const fs::FolderPath& folder) {
  return fs::KindOf(folder.Bare()) == fs::Kind::Missing || fs::RemoveEntry(folder.Bare(), false);
}

// Removes a journal whose copies are all accounted for: put back, or no longer needed. The
// copies go first and the manifest last, so that what an interruption leaves is either still
// accounted for, or copies no longer (mere leftovers).
bool RemoveJournalFolder(const fs::FolderPath& folder) {
  if (!fs::DeleteTree(folder.Sub(kKeptName), true).Complete()) return false;
  for (const wchar_t* name : {kCommittedName, kManifestName})
    if (!fs::RemoveEntry(folder.File(name), true)) return false;
  return fs::DeleteTree(folder, true).Complete();
}

enum class Found { Cleared, SetAside, Kept, Unknown };

// One journal left behind: put back, cleared, set aside, or kept as it is (and why, in the log).
Found RecoverJournal(const fs::FolderPath& folder, const CChangeJournal::PlacesFor& placesFor) {
  std::wstring why;
  if (!IsTrustedFolder(folder.Bare(), &why)) return SetAside(folder.Text(), why) ? Found::SetAside : Found::Kept;
  const fs::FolderPath kept = folder.Sub(kKeptName);
  if (fs::KindOf(kept.Bare()) != fs::Kind::Missing && !IsTrustedFolder(kept.Bare(), &why))
    return SetAside(folder.Text(), L"its copies' folder: " + why) ? Found::SetAside : Found::Kept;

  const std::wstring manifestPath = folder.File(kManifestName), committedPath = folder.File(kCommittedName);
  const fs::Kind manifestKind = fs::KindOf(manifestPath), committedKind = fs::KindOf(committedPath);
  auto keep = [&](const std::wstring& reason) {
    Log(L"The journal " + folder.Text() + L" is kept as it is, for inspection: " + reason);
    return Found::Kept;
  };
  if (manifestKind != fs::Kind::Missing && committedKind != fs::Kind::Missing)
    return keep(L"it holds both a manifest and a commit record");
  const bool committed = committedKind != fs::Kind::Missing;
  std::string bytes;
  if (manifestKind == fs::Kind::Missing && !committed) {
    // No manifest was ever made whole; without copies the folder is mere leftovers.
    std::wstring stray;
    if (!AllCopiesAccounted(folder, {}, &stray)) return keep(L"it has copies but no manifest: " + stray);
    return RemoveJournalFolder(folder) ? Found::Cleared : keep(L"its leftovers cannot be removed");
  }
  if (!ReadOwnFile(committed ? committedPath : manifestPath, bytes)) return keep(L"its manifest cannot be read");
  const journal::Manifest manifest = journal::ReadManifest(bytes);
  switch (manifest.state) {
    case journal::ManifestState::Complete:
    case journal::ManifestState::TornTail:
      break;
    case journal::ManifestState::TornHeader: {
      std::wstring stray;
      if (!AllCopiesAccounted(folder, {}, &stray)) return keep(L"its manifest is cut short while copies exist");
      return RemoveJournalFolder(folder) ? Found::Cleared : keep(L"its leftovers cannot be removed");
    }
    default:
      return keep(manifest.problem);
  }
  journal::Places places;
  if (!placesFor(manifest.modelKey, places)) {
    Log(L"The journal " + folder.Text() + L" is of a scanner model this program does not know (" +
        manifest.modelKey + L"); it is left as it is");
    return Found::Unknown;
  }
  for (const Note& note : manifest.notes) {
    const bool copyNamed =
        note.kind == NoteKind::Moved || note.kind == NoteKind::Copied || note.kind == NoteKind::Registry;
    if (!journal::MayChange(places, note.kind, note.place) || copyNamed != journal::IsCopyName(note.copy) ||
        (!copyNamed && !note.copy.empty()))
      return keep(L"a note names a place outside the import's own folders: " + note.place);
  }
  std::wstring stray;
  if (!AllCopiesAccounted(folder, manifest.notes, &stray)) return keep(L"a copy that no note names: " + stray);

  if (committed) {
    // A complete import whose copies were still being removed.
    Log(L"Removing what a complete import kept, in " + folder.Text());
    return RemoveJournalFolder(folder) ? Found::Cleared : keep(L"its copies cannot be removed");
  }
  Log(L"Putting back an import that did not finish, from " + manifestPath);
  std::vector<Note> failed;
  UndoAll(manifest.notes, folder, places, failed);
  if (failed.empty()) return RemoveJournalFolder(folder) ? Found::Cleared : keep(L"its leftovers cannot be removed");
  if (!WriteManifest(manifestPath, manifest.modelKey, manifest.id, failed))
    runlog::Refused(L"Could not note what is left to put back in " + manifestPath, GetLastError());
  return keep(L"not everything could be put back");
}

}  // namespace

void CChangeJournal::SetChangeHook(ChangeHook hook) { g_changeHook = hook; }

CChangeJournal::CDiskWait::CDiskWait(DiskWait& total, size_t files) : total_(total) {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  start_ = now.QuadPart;
  total_.flushes += files ? files : 1;
}

CChangeJournal::CDiskWait::~CDiskWait() {
  LARGE_INTEGER now, frequency;
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&frequency);
  total_.milliseconds += double(now.QuadPart - start_) * 1000.0 / double(frequency.QuadPart);
}

CChangeJournal::~CChangeJournal() { Abandon(); }

void CChangeJournal::SetRoot(const fs::FolderPath& root, const std::wstring& modelKey) {
  root_ = root;
  modelKey_ = modelKey;
}

void CChangeJournal::SetPlaces(journal::Places places) {
  places_ = std::move(places);
  placesSet_ = true;
}

bool CChangeJournal::Begin() {
  if (manifest_.IsOpen()) return true;
  bool madeRoot = false;
  id_ = NewUuidText();
  if (id_.empty()) return false;
  if (root_.IsEmpty()) {
    const fs::FolderPath temp = fs::TempFolder();
    if (temp.IsEmpty()) return false;
    folder_ = temp.Sub(L"cfgunpack-" + id_);
    ownRoot_ = true;
  } else {
    // The root is made sealed; one that is there must be trustworthy still (the recovery at
    // the start of the import set aside any that was not).
    std::wstring why;
    madeRoot = fs::KindOf(root_.Bare()) == fs::Kind::Missing;
    if (madeRoot && !fs::CreateSealedFolder(root_.Bare()))
      return Refused(L"Could not make the journal's folder " + root_.Text());
    if (!IsTrustedFolder(root_.Bare(), &why)) {
      Log(L"The journal's folder " + root_.Text() + L" cannot be trusted: " + why);
      SetLastError(ERROR_ACCESS_DENIED);
      return false;
    }
    folder_ = root_.Sub(ImportJournalName(modelKey_));
    ownRoot_ = false;
  }
  // Made fresh for this import: nothing found there beforehand is used.
  if (!fs::CreateFolder(folder_.Bare()) || !fs::CreateFolder(folder_.Sub(kKeptName).Bare())) {
    Refused(L"Could not begin the journal in " + folder_.Text());
    const DWORD error = GetLastError();
    RemoveEmptyFolder(folder_);
    if (madeRoot) RemoveEmptyFolder(root_);
    folder_ = fs::FolderPath();
    SetLastError(error);
    return false;
  }
  const std::string header = journal::HeaderLine(modelKey_, id_, check_);
  CDiskWait wait(disk_);
  if (manifest_.CreateNew(folder_.File(kManifestName)) && manifest_.Append(header) && manifest_.Flush()) {
    onDisk_ = 0;
    return true;
  }
  Refused(L"Could not begin the journal " + folder_.File(kManifestName));
  const DWORD error = GetLastError();
  manifest_.Close();
  fs::DeleteTree(folder_, true);
  if (madeRoot) RemoveEmptyFolder(root_);
  folder_ = fs::FolderPath();
  SetLastError(error);
  return false;
}

// The note goes to the manifest; it reaches the disk no later than the change it stands for
// (BeforeChange).
bool CChangeJournal::Note(NoteKind kind, const std::wstring& place, const std::wstring& copy) {
  if (placesSet_ && !journal::MayChange(places_, kind, place)) {
    Log(L"Refused to change " + place + L": it lies outside the folders this import may change");
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  Record record;
  record.note = {kind, place, copy};
  if (!planning_) {
    if (!Begin()) return false;
    if (g_changeHook && !records_.empty()) g_changeHook(unsigned(records_.size()));
    if (!manifest_.Append(journal::NoteLine(records_.size() + 1, record.note, check_)))
      return Refused(L"Could not note the change of " + place);
  }
  records_.push_back(record);
  recordsByPlace_.emplace(text::FoldNoCase(Bare(place)), records_.size() - 1);
  return true;
}

bool CChangeJournal::BeforeChange() {
  if (planning_ || onDisk_ == records_.size()) return true;
  CDiskWait wait(disk_);
  if (!manifest_.Flush()) return Refused(L"Could not write the journal to the disk: " + folder_.File(kManifestName));
  onDisk_ = records_.size();
  return true;
}

bool CChangeJournal::IsRecorded(const std::wstring& path) const {
  const std::wstring bare = Bare(path);
  auto candidates = recordsByPlace_.equal_range(text::FoldNoCase(bare));
  for (auto it = candidates.first; it != candidates.second; ++it)
    if (text::EqualNoCase(Bare(records_[it->second].note.place), bare)) return true;
  return false;
}

// New files are made relative to their folder, opened once as itself: a link put on the way since
// cannot take them elsewhere, and no file needs a look of its own to show where it landed.
HANDLE CChangeJournal::OpenedFolder(const std::wstring& folder) {
  const std::wstring key = text::FoldNoCase(folder);
  auto found = folderHandles_.find(key);
  if (found != folderHandles_.end()) return found->second->Get();
  auto handle = std::make_unique<CScopedHandle>();
  if (!fs::OpenFolderItself(fs::FolderPath(folder).Bare(), *handle)) {
    Log(L"Refused to change anything in " + folder + L": it is not a folder of its own");
    return nullptr;
  }
  // A few folders at a time: the handles are let go before the entries they hold are put back.
  if (folderHandles_.size() >= 64) folderHandles_.clear();
  return folderHandles_.emplace(key, std::move(handle)).first->second->Get();
}

bool CChangeJournal::IsExpectedNew(const std::wstring& path) const {
  const std::wstring bare = Bare(path);
  auto candidates = recordsByPlace_.equal_range(text::FoldNoCase(bare));
  for (auto it = candidates.first; it != candidates.second; ++it) {
    const Record& record = records_[it->second];
    if (record.note.kind == NoteKind::NewFile && !record.done && text::EqualNoCase(Bare(record.note.place), bare))
      return true;
  }
  return false;
}

bool CChangeJournal::MarkMade(const std::wstring& path) {
  const std::wstring bare = Bare(path);
  auto candidates = recordsByPlace_.equal_range(text::FoldNoCase(bare));
  for (auto it = candidates.first; it != candidates.second; ++it) {
    Record& record = records_[it->second];
    if (record.note.kind == NoteKind::NewFile && !record.done && text::EqualNoCase(Bare(record.note.place), bare))
      return record.done = true;
  }
  return false;
}

bool CChangeJournal::IsCovered(const std::wstring& path) const {
  const fs::FolderPath place(path);
  for (const auto& folder : covered_)
    if (folder.Contains(place)) return true;
  return false;
}

std::wstring CChangeJournal::NextCopy() { return journal::CopyName(++copies_); }

// What making `dir` changes: the outermost of its folders that is missing is noted as new (it is
// not made here). Whatever is made or changed below must not land elsewhere through a link on the
// way: the folder that exists is checked to be itself.
bool CChangeJournal::NoteFolders(const std::wstring& dir, std::wstring& missing) {
  missing = journal::OutermostMissingFolder(dir, FolderExists);
  // Not a folder is not nothing: a file (or what the platform will not show) at the place stays
  // where it is, and nothing is made there.
  if (!missing.empty() && fs::KindOf(fs::FolderPath(missing).Bare()) != fs::Kind::Missing) {
    SetLastError(ERROR_DIRECTORY);
    return false;
  }
  std::wstring existing = dir;
  if (!missing.empty()) GetParentFolder(missing, existing);
  if (!existing.empty() && existingFolders_.count(existing) == 0) {
    if (!fs::IsEntryItself(fs::FolderPath(existing).Bare())) {
      Log(L"Refused to change anything in " + existing + L": a link is on the way to it");
      SetLastError(ERROR_CANT_ACCESS_FILE);
      return false;
    }
    existingFolders_.insert(existing);
  }
  if (missing.empty() || IsRecorded(missing)) return true;
  if (!Note(NoteKind::NewFolder, missing)) return false;
  covered_.push_back(fs::FolderPath(missing));
  return true;
}

bool CChangeJournal::MakeFolders(const std::wstring& folder) {
  std::wstring dir = folder;
  NormalizeFolder(dir);
  if (dir.empty()) return false;
  if (existingFolders_.count(dir) != 0) return true;
  if (IsCovered(dir)) {
    // Inside a folder the import made or moved aside: whatever is made there goes with it.
    const std::wstring missing = journal::OutermostMissingFolder(dir, FolderExists);
    if (planning_) return existingFolders_.insert(dir), true;
    if (!BeforeChange() || !fs::CreateFolders(fs::FolderPath(dir))) return false;
    if (!missing.empty() && IsRecorded(missing)) Log(L"Created folder " + missing);
    existingFolders_.insert(dir);
    return true;
  }
  std::wstring missing;
  if (!NoteFolders(dir, missing)) return false;
  if (!missing.empty() && !planning_) {
    if (!BeforeChange() || !fs::CreateFolders(fs::FolderPath(dir)) || !fs::IsEntryItself(fs::FolderPath(dir).Bare()))
      return Refused(L"Could not make the folder " + dir);
    Log(L"Created folder " + missing);
  }
  existingFolders_.insert(dir);
  return true;
}

void CChangeJournal::ExpectNewFile(const std::wstring& path) {
  if ((placesSet_ && !journal::MayChange(places_, NoteKind::NewFile, path)) || IsRecorded(path) || IsCovered(path))
    return;
  std::wstring dir = ParentOf(path), missing;
  if (dir.empty() || IsCovered(dir)) return;
  // A folder that is not there yet covers the file with the one note made for it.
  if (existingFolders_.count(dir) == 0 && (!NoteFolders(dir, missing) || !missing.empty())) return;
  existingFolders_.insert(dir);
  Note(NoteKind::NewFile, path);
}

// Only the entry itself moves: one held open, or reached through a link, stays and fails. The
// note names the entry as the disk spells it, so that it comes back under its own name.
bool CChangeJournal::MoveAside(const std::wstring& path, bool tree) {
  const std::wstring place = fs::SpelledOnDisk(Bare(path));
  // As a folder: a name that ends with a space keeps it.
  const fs::FolderPath folder(place + L'\\');
  const std::wstring copy = NextCopy();
  if (!Note(NoteKind::Moved, tree ? folder.Text() : place, copy) || !BeforeChange()) return false;
  if (tree) {
    // The tree is about to go: none of its folders may pass as existing any longer.
    existingFolders_.clear();
    folderHandles_.clear();
    covered_.push_back(folder);
  }
  if (planning_) return true;
  if (fs::MoveEntry(place, CopyPath(copy))) {
    records_.back().done = true;
    return true;
  }
  if (GetLastError() != ERROR_NOT_SAME_DEVICE) return false;
  // Another volume: the entry is copied whole first, noted as a copy, and only then does the
  // original go; at every step what is on the disk can be put back.
  const std::wstring across = NextCopy();
  if (!Note(NoteKind::Copied, tree ? folder.Text() : place, across) || !BeforeChange()) return false;
  const std::wstring part = CopyPath(across) + kPartSuffix;
  const bool copied =
      tree ? fs::CopyTree(folder, fs::FolderPath(part)).Complete() : fs::CopyOneFile(place, part, true);
  // The copy is on the disk before it gets the name that says it is whole.
  CFlushQueue copies;
  if (tree)
    fs::WalkTree(fs::FolderPath(part), true, [&](const std::wstring& relative, const fs::Entry& entry) {
      if (entry.IsFile()) copies.Add(fs::FolderPath(part).Text() + relative + entry.name);
      return true;
    });
  else
    copies.Add(part);
  if (!copied || !copies.Finish() || !fs::MoveEntry(part, CopyPath(across)))
    return Refused(L"Could not keep a copy of " + place, place);
  records_.back().done = true;
  return tree ? fs::DeleteTree(folder, true).Complete() : fs::RemoveEntry(place, true);
}

// The copy is whole and on the disk under a name of its own before its name is given to it.
bool CChangeJournal::KeepCopy(const std::wstring& path, DWORD attributes) {
  const std::wstring copy = NextCopy();
  if (!Note(NoteKind::Copied, path, copy) || !BeforeChange()) return false;
  if (planning_) return true;
  std::string bytes;
  fs::PendingFile file;
  CDiskWait wait(disk_);
  if (!fs::ReadWholeFile(path, bytes) || !file.Begin(CopyPath(copy), CopyPath(copy) + kPartSuffix) ||
      !file.Write(bytes.data(), bytes.size()) || !file.Commit())
    return Refused(L"Could not keep a copy of " + path, path);
  fs::SetAttributes(CopyPath(copy), attributes & ~FILE_ATTRIBUTE_DIRECTORY);
  records_.back().done = true;
  return true;
}

// A file the import wrote itself, or that lies in a folder it made or moved aside: it goes
// again, as putting back removes it anyway.
bool CChangeJournal::ReplaceOwnFile(const std::wstring& path) {
  if (planning_) return true;
  // Its handle may still be waiting for its flush: it is let go first.
  flushes_.Finish();
  return BeforeChange() && fs::RemoveEntry(path, true);
}

bool CChangeJournal::WriteFileAt(const std::wstring& path, const fs::Found& found, const Fill& fill,
                               bool replaceReadOnly) {
  if (placesSet_ && !journal::MayChange(places_, NoteKind::NewFile, path)) {
    Log(L"Refused to change " + path + L": it lies outside the folders this import may change");
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  const std::wstring folder = ParentOf(path);
  // Every path the import changes is absolute; no folder means one too long to split, whose
  // new folders could not be noted for removal.
  if (folder.empty() || !MakeFolders(folder)) return false;
  const bool ours = IsRecorded(path) || IsCovered(path);
  switch (found.kind) {
    case fs::Kind::Missing:
      if (!ours && !Note(NoteKind::NewFile, path)) return false;
      break;
    case fs::Kind::File:
      if ((found.attributes & FILE_ATTRIBUTE_READONLY) && !replaceReadOnly) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
      }
      if (ours) {
        if (!ReplaceOwnFile(path)) return false;
      } else if (path.find(L'~') != std::wstring::npos) {
        // A short name may stand for a file of another name, which must stay where it is.
        if (!fs::IsEntryItself(path) || !KeepCopy(path, found.attributes)) return false;
        Count(L'W', path);
        if (planning_) return true;
        Log(L"Replaced " + path);
        return WriteInPlace(path, fill);
      } else if (!MoveAside(path, false)) {
        return false;
      } else if (!planning_) {
        Log(L"Replaced " + records_.back().note.place);
      }
      break;
    default:
      // A folder, a link or something the platform will not show: not a file to write.
      SetLastError(ERROR_CANT_ACCESS_FILE);
      return false;
  }
  Count(L'W', path);
  if (planning_) return true;
  if (!BeforeChange()) return false;
  fs::OutFile file;
  const HANDLE folderHandle = OpenedFolder(folder);
  if (!folderHandle || !fs::CreateNewFileIn(folderHandle, path.substr(path.find_last_of(L"\\/") + 1), file))
    return false;
  if (found.kind == fs::Kind::Missing && MarkMade(path)) Log(L"Created " + path);
  DWORD error = ERROR_SUCCESS;
  const bool written = fill([&](const char* data, size_t size) {
    if (file.Write(data, size)) return true;
    error = GetLastError();
    return false;
  });
  if (!written) {
    // Nothing half-written stays: the file goes with its handle.
    if (error == ERROR_SUCCESS) error = GetLastError();
    file.DeleteOnClose();
    SetLastError(error);
    return false;
  }
  if (!keptOpen_.IsEmpty() && keptOpen_.Contains(fs::FolderPath(path))) {
    flushes_.Hold(path, std::move(file));
  } else {
    file.Close();
    flushes_.Add(path);
  }
  return true;
}

bool CChangeJournal::WriteFileAt(const std::wstring& path, const fs::Found& found, const std::string& bytes,
                                 bool replaceReadOnly) {
  return WriteFileAt(path, found,
                     [&bytes](const ByteSink& write) { return bytes.empty() || write(bytes.data(), bytes.size()); },
                     replaceReadOnly);
}

bool CChangeJournal::WriteFileAt(const std::wstring& path, const std::string& bytes, bool replaceReadOnly) {
  return WriteFileAt(path, fs::Look(path), bytes, replaceReadOnly);
}

bool CChangeJournal::WriteInPlace(const std::wstring& path, const Fill& fill) {
  fs::OutFile file;
  if (!file.Create(path, TRUNCATE_EXISTING, FILE_SHARE_READ)) return false;
  const bool written = fill([&](const char* data, size_t size) { return file.Write(data, size); });
  if (!written) return false;
  file.Close();
  flushes_.Add(path);
  return true;
}

bool CChangeJournal::RewriteFile(const std::wstring& path, const std::string& bytes) {
  const std::wstring folder = ParentOf(path);
  if (folder.empty() || !MakeFolders(folder)) return false;
  const fs::Found found = fs::Look(path);
  // A file that holds the new contents already needs no change (of its bytes; its name and
  // attributes stay as they are).
  std::string existing;
  if (found.kind == fs::Kind::File && fs::IsEntryItself(path) && fs::ReadWholeFile(path, existing) &&
      existing == bytes)
    return true;
  const bool ours = IsRecorded(path) || IsCovered(path);
  if (found.kind == fs::Kind::File) {
    if (!ours && (!fs::IsEntryItself(path) || !KeepCopy(path, found.attributes))) return false;
    if (!ours && !planning_) Log(L"Replaced " + path);
  } else if (found.kind == fs::Kind::Missing) {
    if (!ours && !Note(NoteKind::NewFile, path)) return false;
    if (!ours && !planning_) Log(L"Created " + path);
  } else {
    SetLastError(ERROR_CANT_ACCESS_FILE);
    return false;
  }
  Count(L'W', path);
  if (planning_) return true;
  // The new contents' own name is noted too: an import ended before the rename leaves none.
  const std::wstring temporary = folder + L"~cfg" + id_.substr(0, 8) + L"-" + std::to_wstring(++temporaries_) + L".tmp";
  if (!Note(NoteKind::NewFile, temporary) || !BeforeChange()) return false;
  fs::PendingFile file;
  if (!file.Begin(path, temporary)) return Refused(L"Could not write " + path, path);
  records_.back().done = true;
  CDiskWait wait(disk_);
  if (!file.Write(bytes.data(), bytes.size()) || !file.Commit()) return Refused(L"Could not save " + path, path);
  if (found.kind == fs::Kind::Missing) MarkMade(path);
  return true;
}

bool CChangeJournal::Remove(const std::wstring& path, bool removeReadOnly) {
  const fs::Found found = fs::Look(path);
  switch (found.kind) {
    case fs::Kind::Missing:
      return true;
    case fs::Kind::File:
      if ((found.attributes & FILE_ATTRIBUTE_READONLY) && !removeReadOnly) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
      }
      // A file the import made itself: putting back removes it already.
      if (IsRecorded(path) || IsCovered(path)) return ReplaceOwnFile(path);
      if (!MakeFolders(ParentOf(path)) || !MoveAside(path, false)) return false;
      Count(L'R', records_.back().note.place);
      if (!planning_) Log(L"Deleted " + records_.back().note.place);
      return true;
    default:
      return MoveTreeAside(path, L"Deleted folder");
  }
}

bool CChangeJournal::ReplaceTree(const std::wstring& folder) { return MoveTreeAside(folder, L"Replaced folder"); }

bool CChangeJournal::MoveTreeAside(const std::wstring& folder, const wchar_t* change) {
  const std::wstring bare = Bare(folder);
  if (bare.empty()) return false;
  // As a folder: a name that ends with a space keeps it.
  const fs::FolderPath dir(fs::SpelledOnDisk(bare) + L'\\');
  if (IsRecorded(dir.Text()) || IsCovered(dir.Text())) {
    existingFolders_.clear();
    folderHandles_.clear();
    return planning_ || (BeforeChange() && fs::DeleteTree(dir, true).Complete());
  }
  // A folder that is not there needs no copy: whatever is made in it later is noted as new.
  const fs::Kind kind = fs::KindOf(dir.Bare());
  if (kind == fs::Kind::Missing) return true;
  if (kind == fs::Kind::Unknown || kind == fs::Kind::File) return false;
  // A link at the place must be movable as the link itself.
  if (!fs::CanActOnItself(dir.Bare()) || !MakeFolders(dir.Parent().Text())) return false;
  if (!MoveAside(dir.Bare(), true)) return false;
  Count(L'R', dir.Text());
  if (planning_) return true;
  if (kind == fs::Kind::Folder) {
    const Record& moved = records_.back();
    CheckRemovable(fs::FolderPath(CopyPath(moved.note.copy)));
  }
  Log(change + (L" " + dir.Text()));
  return true;
}

bool CChangeJournal::SetRegistryValues(const std::wstring& keyPath, const std::vector<RegistryValue>& values) {
  const std::wstring copy = NextCopy();
  if (!Note(NoteKind::Registry, L"HKLM\\" + keyPath, copy) || !BeforeChange()) return false;
  if (planning_) return true;
  // What was there is kept, whole and on the disk, before anything of it changes.
  bool existed = false;
  std::vector<RegistryValue> before;
  if (!ReadRegistryValues(keyPath, existed, before)) return Refused(L"Could not read HKLM\\" + keyPath);
  const std::string kept = SerializeValues(existed, before);
  fs::PendingFile file;
  if (!file.Begin(CopyPath(copy), CopyPath(copy) + kPartSuffix) || !file.Write(kept.data(), kept.size()) ||
      !file.Commit())
    return Refused(L"Could not keep the values of HKLM\\" + keyPath);
  records_.back().done = true;
  if (!WriteRegistryValues(keyPath, values)) return Refused(L"Could not write HKLM\\" + keyPath);
  return true;
}

void CChangeJournal::Count(wchar_t what, const std::wstring& path) {
  changes_.push_back({what, path});
  (what == L'W' ? counts_.written : counts_.removed) += 1;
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
      Log(L"Could not remove " + blocked);
      return false;
    }
  return true;
}

bool CChangeJournal::Commit() {
  folderHandles_.clear();
  if (planning_) {
    Clear();
    return true;
  }
  if (!RemovableWhenComplete()) return false;
  std::wstring unflushed;
  DWORD error = ERROR_SUCCESS;
  const size_t files = flushes_.Count();
  CDiskWait wait(disk_, files);
  if (!flushes_.Finish(&unflushed, &error)) {
    runlog::Refused(L"Could not write " + unflushed + L" to the disk", error);
    return false;
  }
  if (!manifest_.IsOpen()) return true;  // nothing was changed
  if (g_changeHook) g_changeHook(unsigned(records_.size()));
  if (!BeforeChange()) return false;
  manifest_.Close();
  // The commit: the manifest becomes the record of a complete import, in one rename.
  if (!fs::MoveEntry(folder_.File(kManifestName), folder_.File(kCommittedName))) {
    // Not committed: the import is put back from the notes in memory.
    return Refused(L"Could not complete the journal " + folder_.File(kManifestName));
  }
  // The rename itself reaches the disk before the import says it is complete.
  fs::FlushFolder(folder_.Bare());
  if (!RemoveJournal()) Log(L"Could not remove all of the journal " + folder_.Text() + L"; the next import does");
  Clear();
  return true;
}

bool CChangeJournal::RemoveJournal() {
  const bool removed = RemoveJournalFolder(folder_);
  // The root goes once no other journal is there.
  if (removed && !ownRoot_) RemoveEmptyFolder(root_);
  return removed;
}

bool CChangeJournal::RollBack() {
  flushes_.Drop();
  folderHandles_.clear();
  if (planning_) {
    Clear();
    return true;
  }
  RemovableWhenComplete();
  blockedRemovals_.clear();
  if (folder_.IsEmpty()) {
    Clear();
    return true;
  }
  manifest_.Close();
  existingFolders_.clear();
  std::vector<journal::Note> notes, failed;
  // Only what this run did: a new file it never made (someone else's, say) stays.
  for (const Record& record : records_)
    if (record.done || record.note.kind != NoteKind::NewFile)
      notes.push_back(record.note);
  counts_.putBack += UndoAll(notes, folder_, places_, failed);
  if (failed.empty()) {
    if (!RemoveJournal()) Log(L"Could not remove all of the journal " + folder_.Text() + L"; the next import does");
    Clear();
    return true;
  }
  // What could not be put back is noted again, alone, for the next attempt.
  if (!WriteManifest(folder_.File(kManifestName), modelKey_, id_, failed))
    runlog::Refused(L"Could not note what is left to put back in " + folder_.File(kManifestName), GetLastError());
  return false;
}

void CChangeJournal::Abandon() {
  flushes_.Drop();
  RemovableWhenComplete();
  Clear();
}

void CChangeJournal::Clear() {
  keptOpen_ = fs::FolderPath();
  folderHandles_.clear();
  blockedRemovals_.clear();
  manifest_.Close();
  folder_ = fs::FolderPath();
  records_.clear();
  recordsByPlace_.clear();
  covered_.clear();
  existingFolders_.clear();
  copies_ = temporaries_ = 0;
  onDisk_ = 0;
  check_ = 0;
}

CChangeJournal::Recovery CChangeJournal::RecoverAll(const fs::FolderPath& root, const PlacesFor& placesFor, std::wstring* kept) {
  std::wstring why;
  if (fs::KindOf(root.Bare()) == fs::Kind::Missing) return Recovery::Done;
  if (!IsTrustedFolder(root.Bare(), &why)) {
    if (SetAside(root.Text(), why)) return Recovery::Done;
    if (kept) *kept = root.Text();
    return Recovery::Refused;
  }
  std::vector<std::wstring> journals;
  bool listed = fs::ForEachEntry(root, [&](const fs::Entry& entry) {
    // What was set aside before is not this program's to touch again.
    if (entry.name.find(L".untrusted-") == std::wstring::npos) journals.push_back(entry.name);
    return true;
  });
  if (!listed) {
    if (kept) *kept = root.Text();
    Refused(L"Could not list " + root.Text());
    return Recovery::Kept;
  }
  bool whole = true;
  for (const std::wstring& name : journals) {
    const fs::FolderPath folder = root.Sub(name);
    if (fs::KindOf(folder.Bare()) != fs::Kind::Folder) {
      SetAside(folder.Text(), L"it is not a folder");
      continue;
    }
    if (RecoverJournal(folder, placesFor) != Found::Kept) continue;
    if (whole && kept) *kept = folder.Text();
    whole = false;
  }
  RemoveEmptyFolder(root);
  return whole ? Recovery::Done : Recovery::Kept;
}

CChangeJournal::Pending CChangeJournal::FindPending(const fs::FolderPath& root) {
  Pending pending;
  fs::ForEachEntry(root, [&](const fs::Entry& entry) {
    if (!entry.IsFolder() || entry.name.find(L".untrusted-") != std::wstring::npos) return true;
    const fs::FolderPath folder = root.Sub(entry.name);
    const std::wstring manifest = folder.File(kManifestName);
    FILETIME written;
    if (!fs::LastWritten(manifest, written)) return true;
    pending.found = true;
    pending.folder = folder.Text();
    FILETIME local;
    if (FileTimeToLocalFileTime(&written, &local)) FileTimeToSystemTime(&local, &pending.since);
    std::string bytes;
    const journal::Manifest read = ReadOwnFile(manifest, bytes) ? journal::ReadManifest(bytes) : journal::Manifest();
    pending.readable =
        read.state == journal::ManifestState::Complete || read.state == journal::ManifestState::TornTail;
    if (!pending.readable) return false;
    // Put back, the latest first: what a path ends as is what its earliest note says.
    std::vector<journal::Note> notes = read.notes;
    pending.readAs = [notes, folder](const std::wstring& path) -> std::wstring {
      const std::wstring bare = Bare(path);
      for (const journal::Note& note : notes) {
        const std::wstring place = Bare(note.place);
        const bool exact = text::EqualNoCase(place, bare);
        const bool inside = !exact && fs::FolderPath(note.place).Contains(fs::FolderPath(path));
        if (!exact && !inside) continue;
        switch (note.kind) {
          case NoteKind::NewFile:
          case NoteKind::NewFolder:
            return std::wstring();
          case NoteKind::Moved:
          case NoteKind::Copied: {
            const std::wstring copy = folder.Text() + note.copy;
            if (fs::KindOf(copy) == fs::Kind::Missing) continue;  // never made: the change neither
            return exact ? copy : copy + bare.substr(place.size());
          }
          case NoteKind::Registry:
            continue;
        }
      }
      return path;
    };
    return false;
  });
  return pending;
}
