// The archive engine: collects the installation's button settings and profiles into
// one settings package and reports its progress through hooks.
//
// Errors in the export tool: the engine throws CDPXException* or the file layer's
// CFileException* inside an export; Archive catches them, removes what it made, and returns
// false; the dialog and the command line report through their fixed messages and exit status.
#pragma once
#include <string>

#include "package.h"
#include "scannermodel.h"

class CDPXScriptFile;

// The package is written first to "cfgXXXX.tmp" beside its output (the platform's temporary name).
constexpr wchar_t kPackageTemporaryPrefix[] = L"cfg";

class CArchiveSetting {
 public:
  CArchiveSetting() = default;
  virtual ~CArchiveSetting() = default;
  CArchiveSetting(const CArchiveSetting&) = delete;
  CArchiveSetting& operator=(const CArchiveSetting&) = delete;

  // Writes the button options into the configuration file after "Shared" was set.
  virtual bool WriteButtonConfiguration(CDPXScriptFile& file) = 0;
  virtual void OnArchiveBegin() = 0;
  virtual void OnArchiveEnd() = 0;
  virtual void OnArchiveFile(const std::wstring& fileName) = 0;
  // How many files the package will hold, told once before the first OnArchiveFile.
  virtual void OnArchiveTotal(int files) { (void)files; }

  // True when the package at outputPath was written completely. It is written beside
  // outputPath first: otherwise a file already at outputPath stays as it was, and no
  // other file is left behind. Nothing else is written anywhere: what the export changes on
  // the way (the configuration, the command files' annotation, the profiles' folder tokens)
  // it makes in memory, so that even a killed export leaves nothing in the temporary folder.
  bool Archive(const std::wstring& outputPath, ScannerModelRow row, bool selfRunning, bool allUsersShare,
               bool includeCurrentSettings);

 protected:
  using FileOperation = bool (CArchiveSetting::*)(const std::wstring& path, const std::wstring& fileName,
                                                  const std::wstring& folder);

  bool AddConfiguration(bool allUsersShare);
  bool AddFolderFiles(std::wstring root, std::wstring relativeFolder, FileOperation operation);
  bool AddPlainFile(const std::wstring& path, const std::wstring& fileName, const std::wstring& folder);
  bool AddProfileFile(const std::wstring& path, const std::wstring& fileName, const std::wstring& folder);

  CPackageWriter writer;
  ScannerModelRow model;
};
