// The profile set of one package: installs its scanner profiles into the driver's
// profile folder and keeps the order file in step.
#pragma once
#include <memory>
#include <string>

#include "profileoperation.h"
#include "scannermodel.h"

class CChangeJournal;

class CTwainProfile {
 public:
  // entryFolder: the folder of a package entry, relative to the common application
  // data folder. Every change of a file goes through the import's journal.
  CTwainProfile(const ScannerModelRow& modelRow, const std::wstring& entryFolder, CChangeJournal& journal);
  virtual ~CTwainProfile() = default;

  std::wstring GetProfileOrderPath();
  // Takes one extracted file of a profile entry; only ".profile" files are installed.
  // `bytes`, when given, are the file's (its display name is then taken from them).
  // False when the profile could not be written, or an existing order file could not be
  // read or written.
  bool InstallProfileFile(const std::wstring& path, const std::string* bytes = nullptr);
  // Lists the identifier in an existing order file unless it occurs there already.
  // False only when an existing order file could not be read or written.
  bool AddToProfileOrder(const std::wstring& id);
  // The order file is read once and written at once at its first change, which is where
  // a file that cannot be written fails the import; later changes are held back until
  // this writes the last of them. It also forgets what was read, for whatever writes the
  // order file next: call it before anything else does, and when the set is complete.
  // False when the held text could not be written.
  bool WriteHeldOrder();

 private:
  enum class OrderText { Read, Absent, Unreadable };
  OrderText ReadOrder(const std::wstring& orderPath, std::wstring& text);
  void NoteWritten(const std::wstring& path);
  bool WriteOrder(const std::wstring& orderPath, const std::wstring& text);
  void ForgetOrder();

  std::wstring profileFolder;
  ScannerModelRow model;
  std::shared_ptr<IProfileOperation> operation;
  profile::CDisplayNames names_;  // of the profile folder, for the whole set
  CChangeJournal& journal_;

  // The order file's text as reading the file would give it now, once it has been read.
  bool orderRead_ = false;
  bool orderWritten_ = false;  // by this set, since it was last read
  bool orderHeld_ = false;     // the last change is not in the file yet
  std::wstring orderText_;
  std::wstring heldText_;  // that change: the text it writes
};
