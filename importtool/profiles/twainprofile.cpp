// The profile set of one package: installs profiles and keeps the order file in step.
#include "twainprofile.h"

#include "changejournal.h"
#include "files.h"
#include "filesystem.h"
#include "installation.h"
#include "foldertext.h"
#include "foldertree.h"
#include "profileorder.h"
#include "text.h"

// The last part of a path, as the platform names the file.
static std::wstring FileNameOf(const std::wstring& path) {
  return path.substr(path.find_last_of(L"\\/") + 1);
}

static std::shared_ptr<IProfileOperation> MakeOperation(const ScannerModelRow& row) {
  if (row.olderProfileLayout != 0) return std::shared_ptr<IProfileOperation>(new CProfileOperationV1);
  return std::shared_ptr<IProfileOperation>(new CProfileOperationV2);
}

CTwainProfile::CTwainProfile(const ScannerModelRow& modelRow, const std::wstring& entryFolder,
                             CChangeJournal& journal)
    : profileFolder(GetCommonAppDataFolder() + entryFolder),
      model(modelRow),
      operation(MakeOperation(modelRow)),
      journal_(journal) {
  NormalizeFolder(profileFolder);
}

std::wstring CTwainProfile::GetProfileOrderPath() { return operation->ProfileOrderPath(profileFolder); }

// Encoding 0: UTF-8 without a byte-order mark, the form the driver reads.
const int kOrderEncoding = 0;

bool CTwainProfile::WriteOrder(const std::wstring& orderPath, const std::wstring& text) {
  // Every change leaves the text that reading the file back would give (written in UTF-8,
  // the file is read as ANSI), so the result is that of writing and reading each time.
  std::wstring readBack;
  if (!TextReadBack(text, kOrderEncoding, readBack)) return false;
  if (orderWritten_) {
    heldText_ = text;
    orderText_ = readBack;
    orderHeld_ = true;
    return true;
  }
  std::string bytes;
  if (!TextFileBytes(text, kOrderEncoding, bytes) || !journal_.RewriteFile(orderPath, bytes)) return false;
  orderWritten_ = true;
  orderText_ = readBack;
  return true;
}

bool CTwainProfile::WriteHeldOrder() {
  bool written = true;
  if (orderHeld_) {
    std::wstring orderPath = GetProfileOrderPath();
    std::string bytes;
    written = TextFileBytes(heldText_, kOrderEncoding, bytes) && journal_.RewriteFile(orderPath, bytes);
  }
  ForgetOrder();
  return written;
}

void CTwainProfile::ForgetOrder() {
  orderRead_ = orderWritten_ = orderHeld_ = false;
  orderText_.clear();
  heldText_.clear();
}

CTwainProfile::OrderText CTwainProfile::ReadOrder(const std::wstring& orderPath, std::wstring& text) {
  if (orderRead_) {
    text = orderText_;
    return OrderText::Read;
  }
  if (ReadTextFile(orderPath.c_str(), text)) {
    orderRead_ = true;
    orderText_ = text;
    return OrderText::Read;
  }
  // No order file means the driver lists the folder itself; none is created here. One that is
  // there but cannot be read (another program holds it) would miss the change: a failure.
  return FileExists(orderPath) ? OrderText::Unreadable : OrderText::Absent;
}

bool CTwainProfile::AddToProfileOrder(const std::wstring& id) {
  std::wstring orderPath = GetProfileOrderPath();
  std::wstring text;
  OrderText order = ReadOrder(orderPath, text);
  if (order != OrderText::Read) return order == OrderText::Absent;
  if (!profileorder::AddId(text, id)) return true;
  return WriteOrder(orderPath, text);
}

// The engine wrote `path` before handing it over. When that file lies in the profile folder,
// it may be a profile under a name other than the one it is installed under (which loses
// surrounding spaces), or a short name that stands for a profile.
void CTwainProfile::NoteWritten(const std::wstring& path) {
  std::wstring name = FileNameOf(path);
  bool profileName = profile::HasProfileExtension(name);
  if (!profileName && !profile::MayBeShortProfileName(name)) return;
  if (fs::KindOf(profileFolder + name) != fs::Kind::File) return;
  if (profileName)
    names_.Written(name);
  else
    names_.Reset();  // which profile it stands for is unknown: all are listed and read again
}

bool CTwainProfile::InstallProfileFile(const std::wstring& path, const std::string* bytes) {
  NoteWritten(path);
  // A short name may stand for the order file: the entry's bytes then replaced a held change,
  // as they would have replaced it written.
  if (orderRead_ && FileNameOf(path).find(L'~') != std::wstring::npos && fs::SameEntry(path, GetProfileOrderPath()))
    ForgetOrder();
  std::wstring drive, folder, baseName, extension;
  SplitPath(path, drive, folder, baseName, extension);
  if (!text::EqualNoCase(extension, L".profile")) return true;

  std::wstring target = profileFolder + baseName + extension;
  if (!text::EqualNoCase(target, path)) {
    // The profile goes in under the name it is installed under, with the bytes just written.
    std::string copied;
    if (bytes)
      copied = *bytes;
    else if (!fs::ReadWholeFile(path, copied))
      return false;
    if (!journal_.WriteFileAt(target, copied)) return false;
  }
  // Copied in or just extracted in place: either way the file there may be new.
  names_.Written(baseName + extension);

  std::wstring existingBaseName;
  if (!operation->FindSameNamedProfile(profileFolder, baseName, existingBaseName, names_, bytes))
    return AddToProfileOrder(baseName);

  // The new profile takes the old one's place in the order.
  std::wstring orderPath = GetProfileOrderPath();
  std::wstring text;
  OrderText order = ReadOrder(orderPath, text);
  if (order == OrderText::Unreadable) return false;
  if (order == OrderText::Read) {
    bool written = text::Contains(text, existingBaseName)
                       ? WriteOrder(orderPath, text::ReplaceAll(text, existingBaseName, baseName))
                       : AddToProfileOrder(baseName);
    if (!written) return false;
  }
  // An older profile may lack its companion file; that is not a reason to keep the other one.
  // A read-only profile stays, and so does one reached through a link: the import fails.
  for (const auto& file : operation->ProfileFiles(profileFolder, existingBaseName))
    if (!journal_.Remove(file, false)) CFileException::ThrowOsError(GetLastError(), file);
  for (const auto& file : operation->ProfileFiles(profileFolder, existingBaseName))
    names_.Removed(FileNameOf(file));
  return true;
}
