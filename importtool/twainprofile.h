// The profile set of one package: installs its scanner profiles into the driver's
// profile folder and keeps the order file in step.
#pragma once
#include <boost/shared_ptr.hpp>
#include <string>

#include "profileoperation.h"
#include "scannermodel.h"

class CChangeJournal;

class CTwainProfile {
 public:
  // entryFolder: the folder of a package entry, relative to the common application
  // data folder. With a journal, every file is kept there before it is changed.
  CTwainProfile(const ScannerModelRow& modelRow, const std::wstring& entryFolder,
                CChangeJournal* journal = nullptr);
  virtual ~CTwainProfile() = default;

  std::wstring GetProfileOrderPath();
  // Takes one extracted file of a profile entry; only ".profile" files are installed.
  // False when the profile could not be written, or an existing order file could not be
  // read or written.
  bool InstallProfileFile(const std::wstring& path);
  // Lists the identifier in an existing order file unless it occurs there already.
  // False only when an existing order file could not be read or written.
  bool AddToProfileOrder(const std::wstring& id);

  const std::wstring& ProfileFolder() const { return profileFolder; }

 private:
  enum class OrderText { Read, Absent, Unreadable };
  static OrderText ReadOrder(const std::wstring& orderPath, std::wstring& text);
  bool KeepBefore(const std::wstring& path);
  void NoteWritten(const std::wstring& path);
  bool WriteOrder(const std::wstring& orderPath, const std::wstring& text);

  std::wstring profileFolder;
  ScannerModelRow model;
  boost::shared_ptr<IProfileOperation> operation;
  profile::CDisplayNames names_;  // of the profile folder, for the whole set
  CChangeJournal* journal_;
};
