// Reads a settings package from the end of its file: trailer, entry names, entries.
#include "packagereader.h"

#include <cstring>

#include "foldertext.h"
#include "foldertree.h"
#include "modulefolders.h"
#include "packagecopy.h"
#include "packagewalk.h"
#include "text.h"

namespace {

// The package walk reads the file by offset; each read leaves the file's position just
// after the bytes read, where extraction goes on copying.
class CFilePackageBytes final : public CPackageBytes {
 public:
  explicit CFilePackageBytes(CFile& file) : file_(file) {}
  uint64_t Length() override { return file_.GetLength(); }
  bool ReadAt(uint64_t offset, void* buffer, size_t count) override {
    file_.Seek(LONGLONG(offset), CFile::begin);
    return file_.Read(buffer, UINT(count)) == count;
  }

 private:
  CFile& file_;
};

}  // namespace

CPackageReader::CPackageReader() { std::memset(&trailer_, 0, sizeof(trailer_)); }

// Abort, not Close: it closes without throwing, as a destructor must.
CPackageReader::~CPackageReader() { input_.Abort(); }

// Clears the kept entries and entry limit a previous file left, so they never apply to this one.
bool CPackageReader::Open(const std::wstring& path) {
  entriesEnd_ = 0;
  entries_.clear();
  next_ = 0;
  lastFolder_.clear();
  return input_.Open(path.c_str(), CFile::modeRead | CFile::shareDenyWrite);
}

bool CPackageReader::OpenOwnExecutable() {
  std::wstring path;
  GetModulePath(nullptr, path);
  return !path.empty() && Open(path);
}

void CPackageReader::ReadTrailer(PackageTrailer& copy) {
  try {
    CFilePackageBytes bytes(input_);
    uint64_t end = FindPackageEnd(bytes);
    // A file too short for a trailer, or an unreadable one, leaves copy and trailer_ unchanged.
    if (end < kTrailerSize) return;
    PackageTrailer read;
    if (!bytes.ReadAt(end - kTrailerSize, &read, sizeof(read))) return;
    trailer_ = read;
    copy = read;
    // packageSize counts the trailer too. With end 1000 and packageSize 300, the first entry
    // starts at 700, and entries stop where the trailer begins.
    entriesEnd_ = end - kTrailerSize;
    // A size beyond the file has no first entry to go to; Validate tells the caller.
    if (read.packageSize <= end) input_.Seek(LONGLONG(end - read.packageSize), CFile::begin);
  } catch (CException* e) {
    e->Delete();
  }
}

bool CPackageReader::ReadNamesAtPosition(PackageEntryHeader& header, std::wstring& folder,
                                         std::wstring& fileName) {
  CFilePackageBytes bytes(input_);
  // Bounded by entriesEnd_, so a header claiming names that reach into the trailer fails instead
  // of reading it. Afterwards the file sits at the entry's data.
  CBoundedPackageReader reader(bytes, input_.GetPosition(), entriesEnd_);
  return ReadEntryNames(reader, header, folder, fileName, false);
}

bool CPackageReader::PeekEntryNames(std::wstring& folder, std::wstring& fileName) {
  if (!entries_.empty()) {
    if (next_ >= entries_.size()) return false;
    folder = entries_[next_].folder;
    fileName = entries_[next_].fileName;
    return true;
  }
  try {
    // Without a kept list, the names are read from the file and the position restored, so the next
    // ExtractEntry or SkipEntry starts at the same header.
    uint64_t position = input_.GetPosition();
    PackageEntryHeader header;
    bool read = ReadNamesAtPosition(header, folder, fileName);
    input_.Seek(LONGLONG(position), CFile::begin);
    return read;
  } catch (CException* e) {
    e->Delete();
    return false;
  }
}

bool CPackageReader::ExtractEntry(std::wstring& destinationFolder) {
  NormalizeFolder(destinationFolder);
  std::wstring path;
  CFile output;
  try {
    std::wstring folder, fileName;
    uint32_t dataBytes = 0;
    if (!entries_.empty()) {
      if (next_ >= entries_.size()) return false;
      const PackageEntryInfo& entry = entries_[next_++];
      folder = entry.folder;
      fileName = entry.fileName;
      dataBytes = entry.dataBytes;
      // Kept entries know where their data lies, so their header and names are never read again.
      if (input_.GetPosition() != entry.dataOffset) input_.Seek(LONGLONG(entry.dataOffset), CFile::begin);
    } else {
      PackageEntryHeader header;
      if (!ReadNamesAtPosition(header, folder, fileName)) return false;
      dataBytes = header.dataBytes;
    }
    // Checked again even for kept entries, before any folder is made.
    if (!IsSafeEntryPath(folder, fileName)) return false;
    const std::wstring target = destinationFolder + folder;
    // The folder test is skipped while entries share the previous folder, compared without case.
    if (!text::EqualNoCase(target, lastFolder_) && !DirectoryExists(target)) CreateDirectoryTree(target, false);
    lastFolder_ = target;
    path = target + fileName;
    if (!output.Open(path.c_str(), CFile::modeCreate | CFile::modeReadWrite)) return false;
    if (CopyFileBytes(input_, output, dataBytes)) {
      output.Close();
      return true;
    }
  } catch (CException* e) {
    e->Delete();
  }
  // The entry could not be written whole: leave no truncated file behind.
  if (output.IsOpen()) {
    output.Abort();
    DeleteFileW(path.c_str());
  }
  return false;
}

void CPackageReader::SkipEntry() {
  if (!entries_.empty()) {
    if (next_ < entries_.size()) ++next_;
    return;
  }
  try {
    PackageEntryHeader header;
    if (input_.Read(&header, sizeof(header)) != sizeof(header)) return;
    // Summed in 64 bits, so three 32-bit sizes cannot wrap. The seek passes folder, name and data
    // to the next header.
    uint64_t size = uint64_t(header.folderBytes) + header.nameBytes + header.dataBytes;
    input_.Seek(LONGLONG(size), CFile::current);
  } catch (CException* e) {
    e->Delete();
  }
}

PackageStatus CPackageReader::Validate(std::wstring* reason) {
  if (!input_.IsOpen()) {
    if (reason) *reason = L"no file is open";
    return PackageStatus::NoPackage;
  }
  try {
    CFilePackageBytes bytes(input_);
    PackageLayout layout;
    // true keeps the entries so extraction need not read headers twice. Past kMaxKeptEntryText the
    // list still comes back empty, and the methods then read from the file.
    PackageStatus status = CheckPackage(bytes, layout, reason, true);
    // Positioned at the first entry whenever a trailer was found, even for a package that is not
    // sound.
    if (layout.located) input_.Seek(LONGLONG(layout.firstEntry), CFile::begin);
    entries_.clear();
    next_ = 0;
    lastFolder_.clear();
    // The trailer, entry limit and kept list change only for a sound package; otherwise the list
    // stays empty.
    if (status == PackageStatus::Sound) {
      trailer_ = layout.trailer;
      entriesEnd_ = layout.entriesEnd;
      entries_ = std::move(layout.entries);
    }
    return status;
  } catch (CException* e) {
    e->Delete();
    if (reason) *reason = L"the file cannot be read";
    return PackageStatus::Damaged;
  }
}
