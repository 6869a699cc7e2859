// The extraction engine: installs one settings package on this machine and reports
// its progress through hooks that the program implements.
#pragma once
#include <memory>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "changejournal.h"
#include "entrynames.h"
#include "entryroute.h"
#include "importstate.h"
#include "package.h"
#include "scannermodel.h"

class CTwainProfile;

// A configuration key as the package sets it, and as this machine has it.
struct ConfigurationKey {
  std::wstring section;
  std::wstring key;
  std::wstring installed;  // "(none)" when the machine has no such key
  std::wstring value;      // the package's
};

// What an import of a package would do on this machine, worked out without changing anything.
struct ImportPlan {
  bool current = false;  // nothing would change: the machine holds what the package makes
  std::vector<ConfigurationKey> packageSettings;  // every key the package sets
  std::vector<ConfigurationKey> configuration;    // the keys whose value would change
  std::vector<CChangeJournal::Change> changes;    // files written ('W') and removed ('R')
  size_t unchanged = 0;                           // files that hold their entry's bytes already
};

class CExtractSetting {
 public:
  CExtractSetting();
  virtual ~CExtractSetting();
  CExtractSetting(const CExtractSetting&) = delete;
  CExtractSetting& operator=(const CExtractSetting&) = delete;

  // Installs the package at packagePath (this program itself for a self-running package). True when every entry was handled. On any failure the machine is
  // put back as it was before, and the result is false.
  bool Extract(const std::wstring& packagePath);
  // After a failed Extract: true when not everything could be put back. The copies that
  // were not put back then stay in KeptFolder().
  bool RestoreIncomplete() const { return restoreIncomplete_; }
  const std::wstring& KeptFolder() const { return keptFolder_; }

  // What the import would do, without changing anything (an import that was ended half-way is
  // not put back: see CChangeJournal::FindPending). False when the plan cannot be worked out
  // (an import would fail there too): PlanFailure() then says where, when the engine knows.
  bool PlanImport(const std::wstring& packagePath, ImportPlan& plan);
  const std::wstring& PlanFailure() const { return failure_; }
  // The package's SHA-256 (for the detection marker), when the caller knows it already; otherwise
  // Extract works it out beside the import.
  void SetPackageDigest(const std::wstring& digest) { knownDigest_ = digest; }
  // After Extract: whether the machine held the package's result already (nothing was written).
  bool AlreadyCurrent() const { return alreadyCurrent_; }
  // What the last Extract did: files written, left as they were, removed, and put back.
  struct Counts {
    size_t written = 0;
    size_t unchanged = 0;
    size_t removed = 0;
    size_t putBack = 0;
  };
  Counts CountsOfTheRun() const;
  // What the last Extract waited for the disk.
  const CChangeJournal::DiskWait& DiskWaitOfTheRun() const { return journal_.Waited(); }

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
  // The passes over a package: a check (nothing changed; it stops at the first change), a full
  // plan for a report (nothing changed, nothing put back), and the import itself.
  enum class Pass { Check, Verify, Import };
  void Run(const std::wstring& packagePath, Pass pass);
  void ExtractAll(const std::wstring& packagePath);
  void Progress(const std::wstring& fileName);
  void WriteMarker(const std::wstring& packageDigest);
  void PutBack();
  // Notes in the run's log what could not be done, and fails the import.
  // `error`: the platform's reason, when the failure was the platform's.
  [[noreturn]] void FailAt(const wchar_t* what, const std::wstring& path, DWORD error = ERROR_SUCCESS);
  void HandleEntry(const EntryFolders& folders);
  bool IsPlainFileWithEntryBytes(const std::wstring& path, const fs::Found& found);
  static bool IsPlainFileWithBytes(const std::wstring& path, const fs::Found& found, const std::string& bytes);
  void UpdateSettingsFile(const std::wstring& folder, const std::wstring& fileName);
  void MakeWayFor(const std::wstring& relative, bool folder);
  void RemoveWhatThePackageLacks();
  // Where the package's settings and profile files land, as far as can be told before their
  // turns (the order file and short names are left to theirs).
  struct EntryPlace {
    size_t index;  // the entry's number in the package
    std::wstring path;
    std::wstring fileName;
  };
  std::vector<EntryPlace> PlacesOfEntries(const EntryFolders& folders);
  void ExpectNewFiles(const std::vector<EntryPlace>& places);
  void CompareAhead(const std::vector<EntryPlace>& places);
  void WriteEntry(const std::wstring& path, bool replaceReadOnly);
  void WriteDescription(const std::wstring& path, const std::string& bytes);

  CChangeJournal journal_;
  std::unique_ptr<CTwainProfile> profiles_;
  // The button settings folder the import brings to the package's contents, and the folders
  // and files the package has in it.
  fs::FolderPath settingsFolder_;
  CSettingsPlaces settingsPlaces_;
  size_t entriesHandled_ = 0;
  // What CompareAhead found, by entry number: the place compared, and 1 when the file there held
  // exactly the entry's bytes, 0 when not, -1 when it was not compared.
  std::vector<std::wstring> placesAhead_;
  std::vector<signed char> sameAhead_;
  Pass pass_ = Pass::Import;
  size_t unchanged_ = 0;
  int32_t packageVersion_ = -1;
  std::wstring mergedShared_;  // "Shared" of the merged configuration
  std::wstring failure_;       // what the last FailAt noted, with the platform's reason
  std::wstring knownDigest_;
  std::vector<ConfigurationKey> configChanges_, packageSettings_;
  ConfigurationKey identifierChange_;  // the package's identifier, as the import would change it
  bool alreadyCurrent_ = false;
  bool restoreIncomplete_ = false;
  std::wstring keptFolder_;
};

// The folders an import of the model may change on this machine.
journal::Places ImportPlaces(const ScannerModelRow& row);

// A package's SHA-256, worked out on a thread of its own from the start; empty when it cannot be.
class CDigestOnTheSide {
 public:
  // With a digest known already, nothing is worked out.
  CDigestOnTheSide(const std::wstring& packagePath, const std::wstring& known);
  ~CDigestOnTheSide();
  CDigestOnTheSide(const CDigestOnTheSide&) = delete;
  CDigestOnTheSide& operator=(const CDigestOnTheSide&) = delete;
  const std::wstring& Text();  // waits for it

 private:
  std::wstring text_;
  std::thread worker_;
};

// The button settings folder an import fills: "settings" when all users share one
// set ("Shared" is "1"), otherwise "specified settings"; no trailing backslash.
std::wstring SettingsTargetFolder(const std::wstring& sharedSettingsFolder, const std::wstring& sharedValue);
