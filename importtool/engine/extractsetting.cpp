// The extraction engine: installs one settings package on this machine.
#include "extractsetting.h"

#include <atomic>
#include <cwchar>
#include <limits>
#include <unordered_map>

#include "detectionmarker.h"
#include "files.h"
#include "filesystem.h"
#include "handle.h"
#include "importstate.h"
#include "installation.h"
#include "packagedigest.h"
#include "foldertext.h"
#include "foldertokens.h"
#include "runlog.h"
#include "scriptfile.h"
#include "sidebyside.h"
#include "text.h"
#include "twainprofile.h"
#include "uuidtext.h"

namespace {

// The installed file the package's configuration is merged into, as its progress shows it.
const wchar_t kSharedConfigName[] = L"Config.dat";

// Profiles are a few kilobytes; one larger than this is copied through as any other file.
constexpr size_t kProfileBytesHeld = 1 << 20;
// Files compared at once ahead of their entries' turns (see CompareAhead).
constexpr size_t kComparers = 4;

}  // namespace

CExtractSetting::CExtractSetting() = default;
CExtractSetting::~CExtractSetting() = default;

std::wstring SettingsTargetFolder(const std::wstring& sharedSettingsFolder, const std::wstring& sharedValue) {
  return sharedSettingsFolder + (IsSharedSetting(sharedValue) ? L"settings" : L"specified settings");
}

journal::Places ImportPlaces(const ScannerModelRow& row) {
  return journal::PlacesOf(row, GetCommonDocumentsFolder(), GetCommonAppDataFolder(),
                           row.modelKey.empty() ? std::wstring() : MarkerKeyPath(row.modelKey));
}

CDigestOnTheSide::CDigestOnTheSide(const std::wstring& packagePath, const std::wstring& known) : text_(known) {
  if (!known.empty()) return;
  worker_ = std::thread([this, packagePath] {
    const PackageDigest digest = DigestPackageFile(packagePath);
    if (digest.result == PackageDigest::Result::Found) text_ = DigestText(digest.digest);
  });
}

CDigestOnTheSide::~CDigestOnTheSide() {
  if (worker_.joinable()) worker_.join();
}

const std::wstring& CDigestOnTheSide::Text() {
  if (worker_.joinable()) worker_.join();
  return text_;
}

CChangeJournal::Recovery CExtractSetting::RecoverInterrupted(std::wstring* kept) {
  const fs::FolderPath root = ImportJournalsFolder();
  if (root.IsEmpty()) return CChangeJournal::Recovery::Refused;
  return CChangeJournal::RecoverAll(
      root,
      [](const std::wstring& modelKey, journal::Places& places) {
        if (!g_scannerModel->HasKey(modelKey)) return false;
        places = ImportPlaces(g_scannerModel->GetByKey(modelKey));
        return true;
      },
      kept);
}

bool CExtractSetting::Extract(const std::wstring& packagePath) {
  restoreIncomplete_ = false;
  alreadyCurrent_ = false;
  keptFolder_.clear();
  OnExtractBegin();
  try {
    // First without changing anything: a machine that holds exactly what the package makes is
    // left as it is (no new identifier either), and the import is complete.
    // The package's identity for the detection marker is worked out beside the import's work.
    CDigestOnTheSide digest(packagePath, knownDigest_);
    Run(packagePath, Pass::Check);
    if (journal_.ChangeList().empty()) {
      alreadyCurrent_ = true;
      journal_.SetPlanning(false);
    } else {
      Run(packagePath, Pass::Import);
      OnExtractEnd();
      // The folders the import replaced must go whole, or the import is not complete.
      if (!journal_.RemovableWhenComplete()) FailAt(L"Could not remove all of the replaced", L"folders");
    }
    WriteMarker(digest.Text());
    profiles_.reset();
    if (!journal_.Commit()) FailAt(L"Could not complete the import in", journal_.Folder());
    return true;
  } catch (CException* e) {
    // Our own failure signal and the platform's file errors alike: put everything back.
    e->Delete();
  } catch (...) {
    PutBack();
    throw;
  }
  PutBack();
  return false;
}

bool CExtractSetting::PlanImport(const std::wstring& packagePath, ImportPlan& plan) {
  restoreIncomplete_ = false;
  failure_.clear();
  keptFolder_.clear();
  try {
    Run(packagePath, Pass::Verify);
    plan.configuration = configChanges_;
    // Any change at all gives the settings a new identifier.
    if (!journal_.ChangeList().empty() && !identifierChange_.key.empty())
      plan.configuration.push_back(identifierChange_);
    plan.packageSettings = packageSettings_;
    plan.changes = journal_.ChangeList();
    plan.unchanged = unchanged_;
    plan.current = plan.changes.empty();
    journal_.RollBack();
    profiles_.reset();
    return true;
  } catch (CException* e) {
    e->Delete();
  }
  journal_.RollBack();
  profiles_.reset();
  return false;
}

// The marker a deployment system detects the import by: part of the import's transaction, put
// back with it. A package whose identity cannot be worked out leaves no marker (the log says why).
void CExtractSetting::WriteMarker(const std::wstring& packageDigest) {
  if (packageDigest.empty()) {
    runlog::Line(L"No detection marker: the package's SHA-256 cannot be worked out");
    return;
  }
  SYSTEMTIME now;
  GetSystemTime(&now);
  const std::wstring key = MarkerKeyPath(model.modelKey);
  const std::vector<RegistryValue> values = MarkerValues(packageDigest, packageVersion_, now, 0);
  // A PC already current whose marker names this package already only has its time and status
  // renewed, without a journal: the registry writes each value whole, and the values that say
  // what the PC holds stay as they are, so no cut leaves a marker that is not true.
  bool keyExists = false;
  std::vector<RegistryValue> found;
  if (alreadyCurrent_ && ReadRegistryValues(key, keyExists, found) && keyExists && NamesSamePackage(found, values)) {
    std::vector<RegistryValue> renewed;
    for (const RegistryValue& value : values)
      if (value.name == L"ImportedAt" || value.name == L"Status") renewed.push_back(value);
    if (!WriteRegistryValues(key, renewed)) FailAt(L"Could not write the detection marker HKLM\\", key, GetLastError());
    return;
  }
  if (!journal_.SetRegistryValues(key, values))
    FailAt(L"Could not write the detection marker HKLM\\", key, GetLastError());
}

CExtractSetting::Counts CExtractSetting::CountsOfTheRun() const {
  Counts counts;
  const CChangeJournal::Counts& journal = journal_.Changes();
  counts.written = journal.written;
  counts.removed = journal.removed;
  counts.putBack = journal.putBack;
  counts.unchanged = unchanged_;
  return counts;
}

void CExtractSetting::Run(const std::wstring& packagePath, Pass pass) {
  pass_ = pass;
  unchanged_ = 0;
  placesAhead_.clear();
  sameAhead_.clear();
  configChanges_.clear();
  packageSettings_.clear();
  identifierChange_ = ConfigurationKey();
  profiles_.reset();
  journal_.SetPlanning(pass != Pass::Import);
  ExtractAll(packagePath);
  // What the check planned is forgotten: nothing of it was done.
  if (pass == Pass::Check) {
    journal_.RollBack();
    profiles_.reset();
  }
}

void CExtractSetting::PutBack() {
  profiles_.reset();
  std::wstring folder = journal_.Folder();
  try {
    if (journal_.RollBack()) return;
  } catch (...) {
    // Whatever went wrong while putting back, the journal stays whole for the next attempt.
    runlog::Line(L"Error while putting back the changes noted in " + folder);
  }
  // The copies that could not be put back are all that is left of those files: they stay.
  restoreIncomplete_ = true;
  keptFolder_ = folder;
  journal_.Abandon();
}

void CExtractSetting::ExtractAll(const std::wstring& packagePath) {
  // A package this reader has already checked whole, and held open since, is not read twice.
  // Nothing is written for a package that cannot be trusted whole.
  if (!reader.Rewind(packagePath) && (!reader.Open(packagePath) || reader.Validate() != PackageStatus::Sound))
    ThrowCDPXException();
  PackageTrailer trailer;
  reader.ReadTrailer(trailer);
  model = g_scannerModel->GetByKey(TrailerModelKey(trailer));
  packageVersion_ = trailer.version;

  // An import that was ended half-way is put back before this one begins (a check that changes
  // nothing only says so: see CChangeJournal::FindPending).
  const fs::FolderPath root = ImportJournalsFolder();
  std::wstring kept;
  if (root.IsEmpty()) ThrowCDPXException();
  switch (pass_ == Pass::Verify ? CChangeJournal::Recovery::Done : RecoverInterrupted(&kept)) {
    case CChangeJournal::Recovery::Done:
      break;
    case CChangeJournal::Recovery::Kept:
      restoreIncomplete_ = true;
      keptFolder_ = kept;
      ThrowCDPXException();
    case CChangeJournal::Recovery::Refused:
      FailAt(L"Nothing was imported: the journal's folder cannot be trusted and could not be set aside:", kept);
  }
  journal_.SetRoot(root, TrailerModelKey(trailer));
  journal_.SetPlaces(ImportPlaces(model));

  Progress(kSharedConfigName);
  if (!InstallConfiguration()) FailAt(L"Could not merge the configuration into", GetSharedConfigPath(model));
  if (trailer.entryCount <= 1) return;

  entriesHandled_ = 0;
  EntryFolders folders;
  folders.settingsFolder = PrepareSettingsFolder();
  folders.commonAppData = GetCommonAppDataFolder();
  const std::vector<EntryPlace> places = PlacesOfEntries(folders);
  ExpectNewFiles(places);
  if (pass_ == Pass::Check && journal_.ChangeList().empty()) CompareAhead(places);
  for (uint32_t i = 1; i < trailer.entryCount; ++i) {
    // A check stops at the first change it finds: the import is needed, and does the rest.
    if (pass_ == Pass::Check && !journal_.ChangeList().empty()) return;
    HandleEntry(folders);
  }
  RemoveWhatThePackageLacks();
  if (profiles_ && !profiles_->WriteHeldOrder()) FailAt(L"Could not write", profiles_->GetProfileOrderPath());
}

bool CExtractSetting::InstallConfiguration() {
  std::wstring folder, fileName;
  if (!reader.PeekEntryNames(folder, fileName) ||
      RouteEntry(folder, fileName, EntrySituation()) != EntryRoute::Configuration)
    return false;

  // The package's file is read where it stands, in the package: it never needs a file of its own.
  const std::string* bytes = reader.NextEntryBytes(std::numeric_limits<size_t>::max());
  CDPXScriptFile source, shared;
  if (!bytes) return false;
  source.LoadBytes(*bytes);
  if (!reader.SkipEntry()) return false;
  const std::wstring sharedConfig = GetSharedConfigPath(model);
  // A configuration that is there but cannot be read would lose every key only this
  // machine has if it were merged as empty.
  if (!shared.LoadFile(sharedConfig.c_str()) && fs::KindOf(sharedConfig) != fs::Kind::Missing) return false;

  std::wstring installedId;
  const bool hadId = shared.GetValue(L"ID", installedId, false, L"Button Settings");
  CDPXScriptItemList sections;
  if (!source.GetSections(sections)) return false;
  // The merged file is written once, as a whole, by the journal.
  shared.BeginDeferredSave();
  bool set = true;
  for (POSITION s = sections.GetHeadPosition(); s;) {
    std::wstring section;
    static_cast<CDPXScriptItem*>(sections.GetNext(s))->GetSectionName(section);
    CDPXScriptItemList keys;
    source.GetKeys(section, keys);
    for (POSITION k = keys.GetHeadPosition(); k;) {
      std::wstring key, value, old;
      static_cast<CDPXScriptItem*>(keys.GetNext(k))->GetKeyValue(key, value);
      const bool had = shared.GetValue(key, old, false, section);
      // The identifier a package carries is replaced by a new one (see below).
      const bool identifier = text::EqualNoCaseAZ(key, L"ID") && text::EqualNoCaseAZ(section, L"Button Settings");
      const std::wstring shown = identifier ? std::wstring(L"(a new identifier)") : value;
      packageSettings_.push_back({section, key, std::wstring(), shown});
      if (identifier)
        identifierChange_ = {section, key, had ? old : L"(none)", shown};
      else if (!had || old != value)
        configChanges_.push_back({section, key, had ? old : L"(none)", shown});
      set = shared.SetValue(key, value, false, section) && set;
    }
  }
  // Every import is a new set of settings to the application; a package without an
  // identifier leaves it empty. A check keeps the one there: only when everything else is as the
  // package makes it is nothing written, and then the identifier stays too.
  std::wstring id;
  if (source.GetValue(L"ID", id, false, L"Button Settings")) {
    std::wstring fresh = pass_ == Pass::Import ? NewUuidText() : (hadId ? installedId : L"(a new identifier)");
    if (!fresh.empty()) set = shared.SetValue(L"ID", fresh, false, L"Button Settings") && set;
  } else {
    set = shared.SetValue(L"ID", L"", false, L"Button Settings") && set;
  }
  // Which settings folder the import fills follows from the merged configuration, as written.
  mergedShared_.clear();
  shared.GetValue(L"Shared", mergedShared_, false, L"Button Settings");
  std::string merged;
  if (!set || !shared.SaveBytes(merged)) return false;
  return journal_.RewriteFile(sharedConfig, merged);
}

std::wstring CExtractSetting::PrepareSettingsFolder() {
  std::wstring target = SettingsTargetFolder(GetSharedSettingsFolder(model), mergedShared_);
  settingsFolder_ = fs::FolderPath();
  settingsPlaces_.Clear();
  // Without both names the path would point at the common documents folder itself.
  if (model.applicationName.empty() || model.modelName.empty()) return target;
  // The folder is replaced as a whole, or the import fails. A folder that is itself is brought
  // to the package's contents where it stands (see UpdateSettingsFile); anything else at its
  // place, a link say, is moved aside whole, and nothing of it may stay.
  settingsFolder_ = fs::FolderPath(target);
  // The import reads none of the files it writes there (the profiles, which it does read, lie
  // below another base folder): each stays open for its flush.
  journal_.KeepOpenUntilCommit(target);
  if (fs::KindOf(target) == fs::Kind::Folder && fs::IsEntryItself(target)) return target;
  if (!journal_.ReplaceTree(target) || (!journal_.Planning() && fs::KindOf(target) != fs::Kind::Missing))
    FailAt(L"Could not replace the folder", target);
  return target;
}

std::vector<CExtractSetting::EntryPlace> CExtractSetting::PlacesOfEntries(const EntryFolders& folders) {
  std::vector<EntryPlace> places;
  for (size_t i = 1; i < reader.EntryCount(); ++i) {
    std::wstring folder, fileName;
    if (!reader.EntryNames(i, folder, fileName) || IsOrderFileName(fileName) ||
        fileName.find(L'~') != std::wstring::npos)
      continue;
    folder = EntryFolderForm(folder);
    const EntryRoute route = IsProfileEntry(folder, fileName) ? EntryRoute::ProfileFile : EntryRoute::SettingsFile;
    if (route == EntryRoute::SettingsFile && settingsFolder_.IsEmpty()) continue;
    std::wstring path = EntryTarget(route, folders, folder, fileName);
    if (!path.empty()) places.push_back({i, std::move(path), fileName});
  }
  return places;
}

// Most entries land where nothing is yet: their notes are made together, before the first of
// them is written, and reach the disk with one flush instead of one each. Each folder is listed
// once for it; a short name may stand for a file of another name, and is left to its own write.
void CExtractSetting::ExpectNewFiles(const std::vector<EntryPlace>& places) {
  std::unordered_map<std::wstring, std::unordered_set<std::wstring>> listed;  // by case-folded folder
  for (const EntryPlace& place : places) {
    std::wstring dir;
    GetFolderOfPath(place.path, dir);
    if (dir.empty()) continue;
    auto names = listed.find(text::FoldNoCase(dir));
    if (names == listed.end()) {
      names = listed.emplace(text::FoldNoCase(dir), std::unordered_set<std::wstring>()).first;
      fs::ForEachEntry(fs::FolderPath(dir), [&](const fs::Entry& entry) {
        names->second.insert(text::FoldNoCase(entry.name));
        return true;
      });
    }
    if (!names->second.count(text::FoldNoCase(place.fileName))) journal_.ExpectNewFile(place.path);
  }
}

// Writes the next entry's data as the file at `path`, anew.
void CExtractSetting::WriteEntry(const std::wstring& path, bool replaceReadOnly) {
  // Where nothing was when the import began, and it made nothing since, there is nothing to look
  // at (under Wine a look for a name that is not there reads the whole folder): the write makes a
  // new file, which fails if anything has come there meanwhile.
  fs::Found found;
  if (journal_.IsExpectedNew(path))
    found.kind = fs::Kind::Missing;
  else
    found = fs::Look(path);
  // A file that already holds exactly the entry's bytes is left as it is: nothing to change. (One
  // in a folder that goes aside, spelled otherwise, is written anew.)
  if (found.kind == fs::Kind::File && !journal_.Replaces(path) && IsPlainFileWithEntryBytes(path, found)) {
    reader.SkipEntry();
    ++unchanged_;
    return;
  }
  // A check reads no more of the entry: it only notes that the file would be written.
  if (journal_.Planning()) {
    if (!journal_.WriteFileAt(path, found, [](const CChangeJournal::ByteSink&) { return true; }, replaceReadOnly))
      FailAt(L"Could not write", path, GetLastError());
    reader.SkipEntry();
    return;
  }
  const bool written = journal_.WriteFileAt(
      path, found, [this](const CChangeJournal::ByteSink& write) { return reader.ReadNextEntry(write); },
      replaceReadOnly);
  if (!written) FailAt(L"Could not write", path, GetLastError());
}

// A profile description lands with this machine's folders in it: its final bytes are worked out
// first, so that one that holds them already is left as it is, and no file is ever written twice.
void CExtractSetting::WriteDescription(const std::wstring& path, const std::string& bytes) {
  std::string expanded = bytes;
  if (!ExpandFolderTokensInBytes(path, expanded)) FailAt(L"Could not rewrite the folders of", path);
  reader.SkipEntry();
  fs::Found found;
  found.kind = fs::Kind::Missing;
  if (!journal_.IsExpectedNew(path)) found = fs::Look(path);
  if (IsPlainFileWithBytes(path, found, expanded)) {
    ++unchanged_;
    return;
  }
  if (!journal_.WriteFileAt(path, found, expanded)) FailAt(L"Could not write", path, GetLastError());
}

// In the button settings folder a file that holds exactly its entry's bytes stays as it is (a
// re-deployment mostly brings the files the folder has); whatever else is at an entry's place,
// or on the way to it, goes aside whole, read-only or not, and the entry is written anew.
void CExtractSetting::UpdateSettingsFile(const std::wstring& folder, const std::wstring& fileName) {
  const std::wstring path = settingsFolder_.Text() + folder + fileName;
  std::vector<std::wstring> newFolders;
  if (!settingsPlaces_.Take(folder, fileName, newFolders))
    FailAt(L"Two entries of the package name one place:", path);
  for (const std::wstring& way : newFolders) MakeWayFor(way.substr(0, way.size() - 1), true);
  MakeWayFor(folder + fileName, false);
  WriteEntry(path, true);
}

// Whatever stands at the place of an entry's folder or file (relative to the button settings
// folder) that is not that entry's, as the package spells it, goes aside whole: a file or a link
// where a folder goes, a folder or a link where a file goes, a folder spelled otherwise. The entry
// is then made anew under the package's own name. Where the name is the platform's short name of
// another entry of the package, the two would be one file here: the import fails.
void CExtractSetting::MakeWayFor(const std::wstring& relative, bool folder) {
  const std::wstring place = settingsFolder_.Text() + relative;
  // A file the import found missing needs no look (under Wine a look for a name that is not
  // there reads the whole folder).
  if (!folder && journal_.IsExpectedNew(place)) return;
  const fs::Kind kind = fs::KindOf(place);
  if (kind == fs::Kind::Missing) return;
  const size_t cut = relative.find_last_of(L'\\') + 1;
  const std::wstring name = relative.substr(cut);
  // Only a folder's name is looked up: a file spelled otherwise is written anew by WriteEntry, and
  // the platform's short names (which stand for other names) all have a tilde.
  std::wstring spelled = name;
  if (folder || name.find(L'~') != std::wstring::npos) {
    const std::wstring onDisk = fs::SpelledOnDisk(place);
    spelled = onDisk.substr(onDisk.find_last_of(L'\\') + 1);
  }
  const std::wstring other = relative.substr(0, cut) + spelled;
  if (!text::EqualNoCase(spelled, name) &&
      (settingsPlaces_.HasFile(other) || settingsPlaces_.HasFolder(other + L'\\')))
    FailAt(L"Two entries of the package name one file:", place + L" is " + settingsFolder_.Text() + other);
  if (kind == (folder ? fs::Kind::Folder : fs::Kind::File) && spelled == name) return;
  if (!journal_.Remove(place, true)) FailAt(L"Could not replace", place);
}

// Once every entry is in, whatever the package does not have leaves the button settings folder.
void CExtractSetting::RemoveWhatThePackageLacks() {
  if (settingsFolder_.IsEmpty() || fs::KindOf(settingsFolder_.Bare()) == fs::Kind::Missing) return;
  std::vector<std::wstring> extra, pending{std::wstring()};
  while (!pending.empty()) {
    const std::wstring relative = pending.back();
    pending.pop_back();
    const bool listed = fs::ForEachEntry(settingsFolder_.Sub(relative), [&](const fs::Entry& entry) {
      const std::wstring name = relative + entry.name;
      if (entry.IsFolder() && settingsPlaces_.HasFolder(name + L"\\"))
        pending.push_back(name + L"\\");
      else if (!entry.IsFile() || !settingsPlaces_.HasFile(name))
        extra.push_back(name);
      return true;
    });
    if (!listed) FailAt(L"Could not list", settingsFolder_.Sub(relative).Text());
  }
  for (const std::wstring& name : extra) {
    const std::wstring path = settingsFolder_.Text() + name;
    if (!journal_.Remove(path, true) || (!journal_.Planning() && fs::KindOf(path) != fs::Kind::Missing))
      FailAt(L"Could not remove", path);
  }
}

void CExtractSetting::RemoveFolder(const std::wstring& folder) {
  if (!journal_.ReplaceTree(folder) || (!journal_.Planning() && fs::KindOf(folder) != fs::Kind::Missing))
    FailAt(L"Could not remove the folder", folder);
}

// Only a plain file counts, as a freshly written one would be: nothing read-only, hidden or
// system, nothing reached through a link, and its name spelled as the entry's.
static bool OpenPlainFile(const std::wstring& path, const fs::Found& found, fs::InFile& file) {
  return found.kind == fs::Kind::File &&
         !(found.attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) &&
         path.find(L'~') == std::wstring::npos && fs::OpenFileAsNamed(path, file);
}

bool CExtractSetting::IsPlainFileWithEntryBytes(const std::wstring& path, const fs::Found& found) {
  // Compared ahead at this very place (see CompareAhead).
  if (entriesHandled_ < sameAhead_.size() && sameAhead_[entriesHandled_] >= 0 && placesAhead_[entriesHandled_] == path)
    return sameAhead_[entriesHandled_] == 1;
  fs::InFile existing;
  return OpenPlainFile(path, found, existing) && reader.NextEntryEquals(existing);
}

// A check that has found no change yet compares the files at the entries' places with the
// entries before their turns, several side by side: most of each comparison is the platform's
// opening of the file. Each entry then takes the answer found for its place (a file changed
// since is as if changed a moment after its turn). The first difference ends the comparing:
// the import is needed, and compares as it goes. A profile description is compared in its
// turn, with this machine's folders filled in.
void CExtractSetting::CompareAhead(const std::vector<EntryPlace>& places) {
  placesAhead_.assign(reader.EntryCount(), std::wstring());
  sameAhead_.assign(reader.EntryCount(), -1);
  std::atomic<bool> differs{false};
  fs::SideBySide(places.size(), kComparers, 16, [&](const auto& take) {
    fs::InFile package;
    if (!reader.OpenAgain(package)) return;
    for (size_t i; !differs && take(i);) {
      const EntryPlace& place = places[i];
      if (IsDescription(place.fileName)) continue;
      const fs::Found found = fs::Look(place.path);
      fs::InFile existing;
      const bool same = OpenPlainFile(place.path, found, existing) &&
                        reader.EntryEquals(place.index, package, existing);
      placesAhead_[place.index] = place.path;
      sameAhead_[place.index] = same ? 1 : 0;
      if (!same) differs = true;
    }
  });
}

bool CExtractSetting::IsPlainFileWithBytes(const std::wstring& path, const fs::Found& found,
                                           const std::string& bytes) {
  fs::InFile existing;
  std::string read;
  return OpenPlainFile(path, found, existing) && existing.ReadWhole(read, bytes.size()) && read == bytes;
}

void CExtractSetting::Progress(const std::wstring& fileName) {
  if (pass_ == Pass::Import) OnExtractFile(fileName);
}

void CExtractSetting::FailAt(const wchar_t* what, const std::wstring& path, DWORD error) {
  failure_ = std::wstring(what) + L" " + path;
  if (error != ERROR_SUCCESS) {
    runlog::Refused(failure_, error, path);
    failure_ += L": " + text::SystemMessage(error);
  } else {
    runlog::Line(failure_);
  }
  ThrowCDPXException();
}

void CExtractSetting::HandleEntry(const EntryFolders& folders) {
  std::wstring folder, fileName;
  reader.PeekEntryNames(folder, fileName);
  // The platform splits a path at a slash as at a backslash: so does the package check, and so
  // does every step here.
  folder = EntryFolderForm(folder);
  Progress(fileName);

  // The first profile entry fixes the profile folder for the whole package.
  if (IsProfileEntry(folder, fileName) && !profiles_) profiles_.reset(new CTwainProfile(model, folder, journal_));

  EntrySituation situation;
  situation.index = ++entriesHandled_;
  if (IsOrderFileName(fileName)) {
    // Nothing else may write the order file while the set holds a change of it.
    if (profiles_ && !profiles_->WriteHeldOrder()) ThrowCDPXException();
    // An order file outside any profile folder is judged the same way at its own place.
    const std::wstring existing =
        profiles_ ? profiles_->GetProfileOrderPath() : folders.commonAppData + folder + fileName;
    situation.machineHasOrderFile = fs::KindOf(existing) == fs::Kind::File;
  }
  const EntryRoute route = RouteEntry(folder, fileName, situation);
  const std::wstring path = EntryTarget(route, folders, folder, fileName);
  switch (route) {
    case EntryRoute::OrderFileKept:
      reader.SkipEntry();
      return;
    case EntryRoute::OrderFile:
      WriteEntry(path, false);
      return;
    case EntryRoute::SettingsFile:
      if (settingsFolder_.IsEmpty())
        WriteEntry(path, false);
      else
        UpdateSettingsFile(folder, fileName);
      return;
    case EntryRoute::ProfileFile: {
      // A profile is read from the package once: its bytes are written, or found on the disk
      // already, and tell its display name without reading the file back.
      const std::string* bytes = reader.NextEntryBytes(IsDescription(fileName) ? std::numeric_limits<size_t>::max()
                                                                                : kProfileBytesHeld);
      if (IsDescription(fileName)) {
        if (!bytes) FailAt(L"Could not read", path);
        WriteDescription(path, *bytes);
      } else {
        WriteEntry(path, false);
      }
      if (!profiles_->InstallProfileFile(path, bytes)) FailAt(L"Could not install the profile", path);
      return;
    }
    default:
      ThrowCDPXException();
  }
}
