// Reads a settings package from the end of its file: trailer, entry names, entries.
#include "packagereader.h"

#include <cstring>

#include "packagecopy.h"
#include "packagewalk.h"

CPackageReader::CPackageReader() = default;

CPackageReader::~CPackageReader() = default;

// Everything kept from an earlier package is dropped before the open, so a failed open leaves
// nothing of the previous file.
bool CPackageReader::Open(const std::wstring& path) {
  entriesEnd_ = 0;
  entries_.clear();
  next_ = 0;
  heldEntry_ = size_t(-1);
  path_ = path;
  // Others may read the package meanwhile, nobody may change it.
  return input_.Open(path, FILE_SHARE_READ);
}

bool CPackageReader::ReadTrailer(PackageTrailer& copy) {
  PackageTrailer read;
  CFilePackageBytes bytes(input_);
  const uint64_t end = FindPackageEnd(bytes);
  // Failed() also catches a read refused inside FindPackageEnd, so an end found from partial reads
  // is not trusted.
  bool found = end >= kTrailerSize && bytes.ReadAt(end - kTrailerSize, &read, sizeof(read)) &&
               !bytes.Failed() && HasPackageMarker(read);
  // A size beyond the file has no first entry to go to; Validate tells the caller.
  if (found && read.packageSize <= end) found = input_.Seek(end - read.packageSize);
  if (!found) {
    // Without a trailer nothing reads as an entry, not even what an earlier check kept.
    std::memset(&read, 0, sizeof(read));
    entries_.clear();
    next_ = 0;
    heldEntry_ = size_t(-1);
  }
  copy = read;
  // Every later entry read is bounded by this value, so none reaches into the trailer.
  entriesEnd_ = found ? end - kTrailerSize : 0;
  return found;
}

// Texts are taken up to their first zero rather than checked for an exact end. Since each read
// leaves the file just after its bytes, the file then stands at the entry's data, where
// ReadNextEntry copies from.
bool CPackageReader::ReadNamesAtPosition(PackageEntryHeader& header, std::wstring& folder,
                                         std::wstring& fileName) {
  uint64_t position = 0;
  if (!input_.Position(position)) return false;
  CFilePackageBytes bytes(input_);
  CBoundedPackageReader reader(bytes, position, entriesEnd_);
  return ReadEntryNames(reader, header, folder, fileName, false);
}

// With an entry list the names come from the list. Otherwise they are read and the file is put
// back so the entry stays next, and either failure gives false.
bool CPackageReader::PeekEntryNames(std::wstring& folder, std::wstring& fileName) {
  if (!entries_.empty()) {
    if (next_ >= entries_.size()) return false;
    folder = entries_[next_].folder;
    fileName = entries_[next_].fileName;
    return true;
  }
  uint64_t position = 0;
  if (!input_.Position(position)) return false;
  PackageEntryHeader header;
  const bool read = ReadNamesAtPosition(header, folder, fileName);
  return input_.Seek(position) && read;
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
    // Checked before next_ moves on, because heldEntry_ names the entry by its index.
    if (heldEntry_ == next_) held = &heldBytes_;
    const PackageEntryInfo& entry = entries_[next_++];
    folder = entry.folder;
    fileName = entry.fileName;
    dataBytes = entry.dataBytes;
    uint64_t position = 0;
    // Held bytes need no file position. Otherwise the file is moved only when it does not already
    // stand at the entry's data.
    const bool atData = held || (input_.Position(position) &&
                                 (position == entry.dataOffset || input_.Seek(entry.dataOffset)));
    if (!atData) return false;
  } else {
    PackageEntryHeader header;
    if (!ReadNamesAtPosition(header, folder, fileName)) return refused();
    dataBytes = header.dataBytes;
  }
  // The path is checked before any data is handed over. In the listed case next_ has already moved
  // past the entry.
  if (!IsSafeEntryPath(folder, fileName)) return refused();
  // Empty held data finish without calling consume.
  if (held) return held->empty() || consume(held->data(), held->size());
  return ReadFileBytes(input_, dataBytes, consume);
}

bool CPackageReader::NextEntryEquals(fs::InFile& existing) {
  if (entries_.empty() || next_ >= entries_.size() || !existing.IsOpen()) return false;
  const PackageEntryInfo& entry = entries_[next_];
  uint64_t length = 0;
  // Lengths are compared first, so a file of another length fails without either being read.
  if (!existing.Size(length) || length != entry.dataBytes) return false;
  if (heldEntry_ == next_) {
    std::string bytes(heldBytes_.size(), '\0');
    return existing.ReadFull(&bytes[0], bytes.size()) && bytes == heldBytes_;
  }
  // This moves the package's own position, and ReadNextEntry seeks to an entry's data itself when
  // the position does not match.
  return input_.Seek(entry.dataOffset) && SameFileBytes(input_, existing, entry.dataBytes);
}

bool CPackageReader::EntryEquals(size_t index, fs::InFile& package, fs::InFile& existing) const {
  if (index >= entries_.size() || !existing.IsOpen()) return false;
  const PackageEntryInfo& entry = entries_[index];
  uint64_t length = 0;
  return existing.Size(length) && length == entry.dataBytes && package.Seek(entry.dataOffset) &&
         SameFileBytes(package, existing, entry.dataBytes);
}

// Returns false while no entry list is kept, because EntryEquals works only from that list.
bool CPackageReader::OpenAgain(fs::InFile& package) const {
  return !entries_.empty() && package.Open(path_, FILE_SHARE_READ);
}

const std::string* CPackageReader::NextEntryBytes(size_t limit) {
  if (entries_.empty() || next_ >= entries_.size()) return nullptr;
  if (heldEntry_ == next_) return &heldBytes_;
  const PackageEntryInfo& entry = entries_[next_];
  if (entry.dataBytes > limit) return nullptr;
  // The claim on the held bytes is dropped before the read, so a failed read leaves no entry
  // marked as held.
  heldEntry_ = size_t(-1);
  heldBytes_.assign(entry.dataBytes, '\0');
  if (!input_.ReadAt(entry.dataOffset, &heldBytes_[0], heldBytes_.size())) return nullptr;
  heldEntry_ = next_;
  return &heldBytes_;
}

bool CPackageReader::SkipEntry() {
  if (!entries_.empty()) {
    if (next_ >= entries_.size()) return false;
    ++next_;
    return true;
  }
  PackageEntryHeader header;
  std::wstring folder, fileName;
  CFilePackageBytes bytes(input_);
  uint64_t position = 0;
  if (!input_.Position(position)) return false;
  CBoundedPackageReader reader(bytes, position, entriesEnd_);
  // Skip moves only the bounded reader's position, so the file is then moved to it. On failure the
  // file goes back to where the entry started.
  const bool skipped =
      ReadEntryNames(reader, header, folder, fileName, false) && reader.Skip(header.dataBytes);
  return input_.Seek(skipped ? reader.Position() : position) && skipped;
}

bool CPackageReader::Rewind(const std::wstring& path) {
  if (entries_.empty() || !input_.IsOpen() || path != path_) return false;
  // Only the index goes back, and the held bytes stay valid for the entry they name.
  next_ = 0;
  return true;
}

PackageStatus CPackageReader::Validate(std::wstring* reason) {
  if (!input_.IsOpen()) {
    if (reason) *reason = L"no file is open";
    return PackageStatus::NoPackage;
  }
  // The list is dropped first, so after a Damaged or unreadable result entries are read where the
  // file stands.
  entries_.clear();
  next_ = 0;
  heldEntry_ = size_t(-1);
  CFilePackageBytes bytes(input_);
  PackageLayout layout;
  const PackageStatus status = CheckPackage(bytes, layout, reason, true);
  // A read refused anywhere during the check, or a failed seek to the first entry, makes the
  // result Damaged whatever the check found.
  if (!bytes.Failed() && (!layout.located || input_.Seek(layout.firstEntry))) {
    if (status == PackageStatus::Sound) {
      // Only a sound package's bound and list are kept, and otherwise entriesEnd_ keeps its
      // earlier value.
      entriesEnd_ = layout.entriesEnd;
      entries_ = std::move(layout.entries);
    }
    return status;
  }
  if (reason) *reason = L"the file cannot be read";
  return PackageStatus::Damaged;
}
