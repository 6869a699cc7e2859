// The extraction engine: installs one settings package on this machine and reports
// its progress through hooks that the program implements.
#pragma once
#include <memory>
#include <string>
#include <unordered_set>

#include "changejournal.h"
#include "entryroute.h"
#include "importstate.h"
#include "package.h"
#include "scannermodel.h"

class CTwainProfile;

class CExtractSetting {
 public:
  CExtractSetting();
  virtual ~CExtractSetting();
  CExtractSetting(const CExtractSetting&) = delete;
  CExtractSetting& operator=(const CExtractSetting&) = delete;

  // Installs the package at packagePath, or the one appended to this program when
  // there is none. True when every entry was handled. On any failure the machine is
  // put back as it was before, and the result is false.
  bool Extract(const wchar_t* packagePath = nullptr);
  // After a failed Extract: true when not everything could be put back. The copies that
  // were not put back then stay in KeptFolder().
  bool RestoreIncomplete() const { return restoreIncomplete_; }
  const std::wstring& KeptFolder() const { return keptFolder_; }

  // Puts back every import that was ended before it could finish (it is also done at the start
  // of every Extract). `kept` names the journal that stays, or the home that was refused.
  static CChangeJournal::Recovery RecoverInterrupted(std::wstring* kept = nullptr);

 protected:
  virtual void OnExtractBegin() = 0;
  virtual void OnExtractEnd() = 0;  // only after a successful extraction
  virtual void OnExtractFile(const std::wstring& fileName) = 0;

  bool InstallConfiguration();
  // Removes a folder with everything in it as a change of the import: put back if it fails.
  void RemoveFolder(const std::wstring& folder);
  std::wstring PrepareSettingsFolder();  // no trailing backslash

  CPackageReader reader;
  ScannerModelRow model;

 private:
  void ExtractAll(const wchar_t* packagePath);
  void PutBack();
  // Notes in the run's log what could not be done, and fails the import.
  // `error`: the platform's reason, when the failure was the platform's.
  [[noreturn]] static void FailAt(const wchar_t* what, const std::wstring& path, DWORD error = ERROR_SUCCESS);
  void HandleEntry(const EntryFolders& folders);
  bool IsPlainFileWithEntryBytes(const std::wstring& path, const fs::Found& found);
  static bool IsPlainFileWithBytes(const std::wstring& path, const fs::Found& found, const std::string& bytes);
  void UpdateSettingsFile(const std::wstring& folder, const std::wstring& fileName);
  void RemoveWhatThePackageLacks();
  void ExpectNewFiles(const EntryFolders& folders);
  void WriteEntry(const std::wstring& path, bool replaceReadOnly);
  void WriteDescription(const std::wstring& path, const std::string& bytes);

  CChangeJournal journal_;
  std::unique_ptr<CTwainProfile> profiles_;
  // The button settings folder the import brings to the package's contents, and the folders
  // and files (relative, case-folded) the package has in it.
  fs::FolderPath settingsFolder_;
  std::unordered_set<std::wstring> settingsFolders_, settingsFiles_;
  size_t entriesHandled_ = 0;
  bool restoreIncomplete_ = false;
  std::wstring keptFolder_;
};

// The folders an import of the model may change on this machine.
journal::Places ImportPlaces(const ScannerModelRow& row);

// The button settings folder an import fills: "settings" when all users share one
// set ("Shared" is "1"), otherwise "specified settings"; no trailing backslash.
std::wstring SettingsTargetFolder(const std::wstring& sharedSettingsFolder, const std::wstring& sharedValue);
