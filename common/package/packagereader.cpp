// Reads a settings package from the end of its file: trailer, entry names, entries.
#include "packagereader.h"

#include <cstring>

#include "foldertext.h"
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

CPackageReader::CPackageReader() = default;

CPackageReader::~CPackageReader() { input_.Abort(); }

bool CPackageReader::Open(const std::wstring& path) {
  entriesEnd_ = 0;
  entries_.clear();
  next_ = 0;
  heldEntry_ = size_t(-1);
  path_ = path;
  return input_.Open(path.c_str(), CFile::modeRead | CFile::shareDenyWrite);
}

bool CPackageReader::OpenOwnExecutable() {
  std::wstring path;
  GetModulePath(nullptr, path);
  return !path.empty() && Open(path);
}

bool CPackageReader::ReadTrailer(PackageTrailer& copy) {
  PackageTrailer read;
  uint64_t end = 0;
  const bool found = Succeeds([&] {
    CFilePackageBytes bytes(input_);
    end = FindPackageEnd(bytes);
    if (end < kTrailerSize || !bytes.ReadAt(end - kTrailerSize, &read, sizeof(read)) ||
        !HasPackageMarker(read))
      return false;
    // A size beyond the file has no first entry to go to; Validate tells the caller.
    if (read.packageSize <= end) input_.Seek(LONGLONG(end - read.packageSize), CFile::begin);
    return true;
  });
  if (!found) {
    // Without a trailer nothing reads as an entry, not even what an earlier check kept.
    std::memset(&read, 0, sizeof(read));
    entries_.clear();
    next_ = 0;
    heldEntry_ = size_t(-1);
  }
  copy = read;
  entriesEnd_ = found ? end - kTrailerSize : 0;
  return found;
}

bool CPackageReader::ReadNamesAtPosition(PackageEntryHeader& header, std::wstring& folder,
                                         std::wstring& fileName) {
  return Succeeds([&] {
    CFilePackageBytes bytes(input_);
    CBoundedPackageReader reader(bytes, input_.GetPosition(), entriesEnd_);
    return ReadEntryNames(reader, header, folder, fileName, false);
  });
}

bool CPackageReader::PeekEntryNames(std::wstring& folder, std::wstring& fileName) {
  if (!entries_.empty()) {
    if (next_ >= entries_.size()) return false;
    folder = entries_[next_].folder;
    fileName = entries_[next_].fileName;
    return true;
  }
  return Succeeds([&] {
    uint64_t position = input_.GetPosition();
    PackageEntryHeader header;
    bool read = ReadNamesAtPosition(header, folder, fileName);
    input_.Seek(LONGLONG(position), CFile::begin);
    return read;
  });
}

bool CPackageReader::EntryNames(size_t index, std::wstring& folder, std::wstring& fileName) const {
  if (index >= entries_.size()) return false;
  folder = entries_[index].folder;
  fileName = entries_[index].fileName;
  return true;
}

bool CPackageReader::ReadNextEntry(const ByteSink& consume) {
  std::wstring folder, fileName;
  uint32_t dataBytes = 0;
  const std::string* held = nullptr;
  // A refusal of the entry itself, not of the platform.
  const auto refused = [] {
    SetLastError(ERROR_INVALID_DATA);
    return false;
  };
  if (!entries_.empty()) {
    if (next_ >= entries_.size()) return refused();
    if (heldEntry_ == next_) held = &heldBytes_;
    const PackageEntryInfo& entry = entries_[next_++];
    folder = entry.folder;
    fileName = entry.fileName;
    dataBytes = entry.dataBytes;
    const bool atData = held || Succeeds([&] {
      if (input_.GetPosition() != entry.dataOffset) input_.Seek(LONGLONG(entry.dataOffset), CFile::begin);
    });
    if (!atData) return false;
  } else {
    PackageEntryHeader header;
    if (!ReadNamesAtPosition(header, folder, fileName)) return refused();
    dataBytes = header.dataBytes;
  }
  if (!IsSafeEntryPath(folder, fileName)) return refused();
  if (held) return held->empty() || consume(held->data(), held->size());
  return ReadFileBytes(input_, dataBytes, consume);
}

bool CPackageReader::NextEntryEquals(CFile& existing) {
  if (entries_.empty() || next_ >= entries_.size() || !existing.IsOpen()) return false;
  const PackageEntryInfo& entry = entries_[next_];
  return Succeeds([&] {
    if (existing.GetLength() != entry.dataBytes) return false;
    if (heldEntry_ == next_) {
      std::string bytes(heldBytes_.size(), '\0');
      return (bytes.empty() || existing.Read(&bytes[0], UINT(bytes.size())) == bytes.size()) &&
             bytes == heldBytes_;
    }
    input_.Seek(LONGLONG(entry.dataOffset), CFile::begin);
    return SameFileBytes(input_, existing, entry.dataBytes);
  });
}

const std::string* CPackageReader::NextEntryBytes(size_t limit) {
  if (entries_.empty() || next_ >= entries_.size()) return nullptr;
  if (heldEntry_ == next_) return &heldBytes_;
  const PackageEntryInfo& entry = entries_[next_];
  if (entry.dataBytes > limit) return nullptr;
  heldEntry_ = size_t(-1);
  heldBytes_.assign(entry.dataBytes, '\0');
  const bool read = Succeeds([&] {
    input_.Seek(LONGLONG(entry.dataOffset), CFile::begin);
    return heldBytes_.empty() || input_.Read(&heldBytes_[0], UINT(heldBytes_.size())) == heldBytes_.size();
  });
  if (!read) return nullptr;
  heldEntry_ = next_;
  return &heldBytes_;
}

bool CPackageReader::SkipEntry() {
  if (!entries_.empty()) {
    if (next_ >= entries_.size()) return false;
    ++next_;
    return true;
  }
  return Succeeds([&] {
    PackageEntryHeader header;
    std::wstring folder, fileName;
    CFilePackageBytes bytes(input_);
    const uint64_t position = input_.GetPosition();
    CBoundedPackageReader reader(bytes, position, entriesEnd_);
    const bool skipped =
        ReadEntryNames(reader, header, folder, fileName, false) && reader.Skip(header.dataBytes);
    input_.Seek(LONGLONG(skipped ? reader.Position() : position), CFile::begin);
    return skipped;
  });
}

bool CPackageReader::Rewind(const std::wstring& path) {
  if (entries_.empty() || !input_.IsOpen() || path != path_) return false;
  next_ = 0;
  return true;
}

PackageStatus CPackageReader::Validate(std::wstring* reason) {
  if (!input_.IsOpen()) {
    if (reason) *reason = L"no file is open";
    return PackageStatus::NoPackage;
  }
  entries_.clear();
  next_ = 0;
  heldEntry_ = size_t(-1);
  PackageStatus status = PackageStatus::Damaged;
  const bool read = Succeeds([&] {
    CFilePackageBytes bytes(input_);
    PackageLayout layout;
    status = CheckPackage(bytes, layout, reason, true);
    if (layout.located) input_.Seek(LONGLONG(layout.firstEntry), CFile::begin);
    if (status == PackageStatus::Sound) {
      entriesEnd_ = layout.entriesEnd;
      entries_ = std::move(layout.entries);
    }
  });
  if (read) return status;
  if (reason) *reason = L"the file cannot be read";
  return PackageStatus::Damaged;
}
