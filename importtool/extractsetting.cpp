// The extraction engine: installs one settings package on this machine.
#include "extractsetting.h"

#include <cwchar>
#include <cwctype>
#include <limits>

#include "entryroute.h"
#include "files.h"
#include "filesystem.h"
#include "handle.h"
#include "importstate.h"
#include "installation.h"
#include "paths.h"
#include "runlog.h"
#include "scriptfile.h"
#include "text.h"
#include "twainprofile.h"
#include "uuidtext.h"

namespace {

// The installed file the package's configuration is merged into, as its progress shows it.
const wchar_t kSharedConfigName[] = L"Config.dat";

// Profiles are a few kilobytes; one larger than this is copied through as any other file.
constexpr size_t kProfileBytesHeld = 1 << 20;

}  // namespace

CExtractSetting::CExtractSetting() = default;
CExtractSetting::~CExtractSetting() = default;

std::wstring SettingsTargetFolder(const std::wstring& sharedSettingsFolder, const std::wstring& sharedValue) {
  return sharedSettingsFolder + (IsSharedSetting(sharedValue) ? L"settings" : L"specified settings");
}

bool CExtractSetting::Extract(const wchar_t* packagePath) {
  restoreIncomplete_ = false;
  keptFolder_.clear();
  OnExtractBegin();
  try {
    ExtractAll(packagePath);
    OnExtractEnd();
    // The folders the import replaced must go whole, or the import is not complete.
    if (!journal_.RemovableWhenComplete()) FailAt(L"Could not remove all of the replaced", L"folders");
    profiles_.reset();
    journal_.Discard();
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

void CExtractSetting::PutBack() {
  profiles_.reset();
  if (journal_.RestoreAll()) {
    journal_.Discard();
    return;
  }
  // The copies that could not be put back are all that is left of those files: they stay.
  restoreIncomplete_ = true;
  keptFolder_ = journal_.StoreFolder();
  journal_.Abandon();
}

bool CExtractSetting::RecoverInterrupted(const std::wstring& modelKey) {
  const fs::FolderPath home = ImportJournalHome(modelKey);
  return home.IsEmpty() || CChangeJournal::Recover(home);
}

void CExtractSetting::ExtractAll(const wchar_t* packagePath) {
  bool opened = packagePath ? reader.Open(packagePath) : reader.OpenOwnExecutable();
  // Nothing is written for a package that cannot be trusted whole.
  if (!opened || reader.Validate() != PackageStatus::Sound) ThrowCDPXException();
  PackageTrailer trailer;
  reader.ReadTrailer(trailer);
  model = g_scannerModel->GetByKey(TrailerModelKey(trailer));

  // An import of the model that was ended half-way is put back before this one begins.
  const fs::FolderPath home = ImportJournalHome(TrailerModelKey(trailer));
  if (home.IsEmpty()) ThrowCDPXException();
  if (!CChangeJournal::Recover(home)) {
    restoreIncomplete_ = true;
    keptFolder_ = home.Text();
    ThrowCDPXException();
  }
  journal_.SetHome(home);
  // The temporary files of safe rewrites are noted too: an ended import leaves none behind.
  struct MakerScope {
    TemporaryFileMaker previous;
    ~MakerScope() { SetTemporaryFileMaker(std::move(previous)); }
  } makerScope{SetTemporaryFileMaker([this](const fs::FolderPath& folder) {
    return journal_.NewTemporaryFile(folder);
  })};

  OnExtractFile(kSharedConfigName);
  if (!InstallConfiguration()) FailAt(L"Could not merge the configuration into", GetSharedConfigPath(model));
  if (trailer.entryCount <= 1) return;

  entriesHandled_ = 0;
  std::wstring targetFolder = PrepareSettingsFolder();
  std::wstring commonAppData = GetCommonAppDataFolder();
  for (uint32_t i = 1; i < trailer.entryCount; ++i) HandleEntry(targetFolder, commonAppData);
  RemoveWhatThePackageLacks();
  if (profiles_ && !profiles_->WriteHeldOrder()) FailAt(L"Could not write", profiles_->GetProfileOrderPath());
}

bool CExtractSetting::InstallConfiguration() {
  std::wstring folder, fileName;
  if (!reader.PeekEntryNames(folder, fileName) ||
      RouteEntry(folder, fileName, EntrySituation()) != EntryRoute::Configuration)
    return false;

  std::wstring sharedFolder = GetSharedSettingsFolder(model);
  if (!journal_.KeepFolder(sharedFolder)) return false;
  CreateDirectoryTree(sharedFolder, false);

  // The package's file is read where it stands, in the package: it never needs a file of its own.
  const std::string* bytes = reader.NextEntryBytes(std::numeric_limits<size_t>::max());
  CDPXScriptFile source, shared;
  if (!bytes) return false;
  source.LoadBytes(*bytes);
  if (!reader.SkipEntry()) return false;
  std::wstring sharedConfig = GetSharedConfigPath(model);
  if (!journal_.Keep(sharedConfig)) return false;
  // A configuration that is there but cannot be read would lose every key only this
  // machine has if it were merged as empty.
  if (!shared.LoadFile(sharedConfig.c_str()) && fs::KindOf(sharedConfig) != fs::Kind::Missing) return false;

  CDPXScriptItemList sections;
  if (!source.GetSections(sections)) return false;
  // One write of the merged file instead of one per key; the bytes are the same.
  shared.BeginDeferredSave();
  bool set = true;
  for (POSITION s = sections.GetHeadPosition(); s;) {
    std::wstring section;
    static_cast<CDPXScriptItem*>(sections.GetNext(s))->GetSectionName(section);
    CDPXScriptItemList keys;
    source.GetKeys(section, keys);
    for (POSITION k = keys.GetHeadPosition(); k;) {
      std::wstring key, value;
      static_cast<CDPXScriptItem*>(keys.GetNext(k))->GetKeyValue(key, value);
      set = shared.SetValue(key, value, false, section) && set;
    }
  }
  // Every import is a new set of settings to the application; a package without an
  // identifier leaves it empty.
  std::wstring id;
  if (source.GetValue(L"ID", id, false, L"Button Settings")) {
    std::wstring fresh = NewUuidText();
    if (!fresh.empty()) set = shared.SetValue(L"ID", fresh, false, L"Button Settings") && set;
  } else {
    set = shared.SetValue(L"ID", L"", false, L"Button Settings") && set;
  }
  return shared.EndDeferredSave() && set;
}

std::wstring CExtractSetting::PrepareSettingsFolder() {
  CDPXScriptFile shared;
  shared.LoadFile(GetSharedConfigPath(model).c_str());
  std::wstring value;
  shared.GetValue(L"Shared", value, false, L"Button Settings");
  std::wstring target = SettingsTargetFolder(GetSharedSettingsFolder(model), value);
  settingsFolder_ = fs::FolderPath();
  settingsFolders_.clear();
  settingsFiles_.clear();
  // Without both names the path would point at the common documents folder itself.
  if (model.applicationName.empty() || model.modelName.empty()) return target;
  // The folder is replaced as a whole, or the import fails. A folder that is itself is brought
  // to the package's contents where it stands (see UpdateSettingsFile); anything else at its
  // place, a link say, is moved aside whole, and nothing of it may stay.
  settingsFolder_ = fs::FolderPath(target);
  if (fs::KindOf(target) == fs::Kind::Folder && fs::IsEntryItself(target)) return target;
  if (!journal_.KeepTree(target) || fs::KindOf(target) != fs::Kind::Missing)
    FailAt(L"Could not replace the folder", target);
  return target;
}

// In the button settings folder a file that holds exactly its entry's bytes stays as it is (a
// re-deployment mostly brings the files the folder has); whatever else is at an entry's place,
// or on the way to it, goes aside whole, read-only or not, and the entry is written anew.
void CExtractSetting::UpdateSettingsFile(const std::wstring& folder, const std::wstring& fileName) {
  const std::wstring path = settingsFolder_.Text() + folder + fileName;
  if (journal_.IsInsideHome(path)) FailAt(L"Could not replace", path);
  // A file where the entry needs a folder goes; a link there goes as a link.
  for (size_t end = folder.find(L'\\'); end != std::wstring::npos; end = folder.find(L'\\', end + 1)) {
    if (!settingsFolders_.insert(text::FoldNoCase(folder.substr(0, end + 1))).second) continue;
    const std::wstring place = settingsFolder_.Text() + folder.substr(0, end);
    const fs::Kind kind = fs::KindOf(place);
    if (kind != fs::Kind::Folder && kind != fs::Kind::Missing && !journal_.KeepRemoved(place))
      FailAt(L"Could not replace", place);
  }
  settingsFiles_.insert(text::FoldNoCase(folder + fileName));
  const fs::Found found = fs::Look(path);
  if (IsPlainFileWithEntryBytes(path, found)) {
    reader.SkipEntry();
    return;
  }
  const bool missing = found.kind == fs::Kind::Missing;
  if (!missing && !journal_.KeepRemoved(path)) FailAt(L"Could not replace", path);
  bool createNew = false;
  if (!journal_.KeepForReplacing(path, &createNew, missing ? &found : nullptr)) FailAt(L"Could not replace", path);
  std::wstring root = settingsFolder_.Text();
  if (!reader.ExtractEntry(root, createNew)) FailAt(L"Could not write", path, GetLastError());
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
      if (entry.IsFolder() && settingsFolders_.count(text::FoldNoCase(name + L"\\")))
        pending.push_back(name + L"\\");
      else if (!entry.IsFile() || !settingsFiles_.count(text::FoldNoCase(name)))
        extra.push_back(name);
      return true;
    });
    if (!listed) FailAt(L"Could not list", settingsFolder_.Sub(relative).Text());
  }
  for (const std::wstring& name : extra) {
    const std::wstring path = settingsFolder_.Text() + name;
    if (!journal_.KeepRemoved(path) || fs::KindOf(path) != fs::Kind::Missing) FailAt(L"Could not remove", path);
  }
}

void CExtractSetting::RemoveFolder(const std::wstring& folder) {
  if (!journal_.KeepTree(folder) || fs::KindOf(folder) != fs::Kind::Missing)
    FailAt(L"Could not remove the folder", folder);
}

void CExtractSetting::ExtractInto(const std::wstring& destination, const std::wstring& folder,
                                  const std::wstring& fileName) {
  std::wstring root = destination;
  NormalizeFolder(root);
  // The journal's own folder is no place for an entry, wherever the package says it goes.
  const std::wstring path = root + folder + fileName;
  if (journal_.IsInsideHome(path)) FailAt(L"Could not replace", path);
  // A file that already holds exactly the entry's bytes is left as it is: nothing to change.
  const fs::Found found = fs::Look(path);
  if (IsPlainFileWithEntryBytes(path, found)) {
    reader.SkipEntry();
    return;
  }
  bool createNew = false;
  if (!journal_.KeepForReplacing(path, &createNew, &found)) FailAt(L"Could not replace", path);
  if (!reader.ExtractEntry(root, createNew)) FailAt(L"Could not write", path, GetLastError());
}

// Only a plain file counts, as a freshly written one would be: nothing read-only, hidden or
// system, nothing reached through a link, and its name spelled as the entry's.
bool CExtractSetting::IsPlainFileWithEntryBytes(const std::wstring& path, const fs::Found& found) {
  if (found.kind != fs::Kind::File ||
      (found.attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) ||
      path.find(L'~') != std::wstring::npos)
    return false;
  CScopedHandle handle;
  if (!fs::OpenFileAsNamed(path, handle)) return false;
  CFile existing;
  existing.Attach(handle.Release(), path);
  return reader.NextEntryEquals(existing);
}

void CExtractSetting::FailAt(const wchar_t* what, const std::wstring& path, DWORD error) {
  if (error != ERROR_SUCCESS)
    runlog::Refused(std::wstring(what) + L" " + path, error);
  else
    runlog::Line(std::wstring(what) + L" " + path);
  ThrowCDPXException();
}

void CExtractSetting::HandleEntry(const std::wstring& targetFolder, const std::wstring& commonAppData) {
  std::wstring folder, fileName;
  reader.PeekEntryNames(folder, fileName);
  OnExtractFile(fileName);

  // The first profile entry fixes the profile folder for the whole package.
  if (IsProfileEntry(folder, fileName) && !profiles_) profiles_.reset(new CTwainProfile(model, folder, &journal_));

  EntrySituation situation;
  situation.index = ++entriesHandled_;
  if (IsOrderFileName(fileName)) {
    // Nothing else may write the order file while the set holds a change of it.
    if (profiles_ && !profiles_->WriteHeldOrder()) ThrowCDPXException();
    // An order file outside any profile folder is judged the same way at its own place.
    const std::wstring existing = profiles_ ? profiles_->GetProfileOrderPath() : commonAppData + folder + fileName;
    situation.machineHasOrderFile = fs::KindOf(existing) == fs::Kind::File;
  }
  switch (RouteEntry(folder, fileName, situation)) {
    case EntryRoute::OrderFileKept:
      reader.SkipEntry();
      return;
    case EntryRoute::OrderFile:
      ExtractInto(commonAppData, folder, fileName);
      return;
    case EntryRoute::SettingsFile:
      if (settingsFolder_.IsEmpty())
        ExtractInto(targetFolder, folder, fileName);
      else
        UpdateSettingsFile(folder, fileName);
      return;
    case EntryRoute::ProfileFile: {
      // A profile is read from the package once: its bytes are written, or found on the disk
      // already, and tell its display name without reading the file back.
      const std::string* bytes = reader.NextEntryBytes(kProfileBytesHeld);
      ExtractInto(commonAppData, folder, fileName);
      const std::wstring path = commonAppData + folder + fileName;
      if (!profiles_->InstallProfileFile(path, bytes)) FailAt(L"Could not install the profile", path);
      if (!ExpandFolderTokens(path)) FailAt(L"Could not rewrite the folders of", path);
      return;
    }
    default:
      ThrowCDPXException();
  }
}
