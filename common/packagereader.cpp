// Reads a settings package from the end of its file: trailer, entry names, entries.
#include <cstring>
#include <vector>

#include "package.h"
#include "packagecopy.h"
#include "paths.h"

namespace {

// Enough of the file's start to reach an executable's data directories.
constexpr size_t kHeadSize = 4096;

// Reads bytes only between a start and a limit of the file; any request for more than
// remains is refused before anything is read.
class CBoundedReader {
 public:
  CBoundedReader(CFile& file, uint64_t position, uint64_t limit)
      : file_(file), position_(position), limit_(limit) {}
  uint64_t Remaining() const { return position_ < limit_ ? limit_ - position_ : 0; }
  bool AtEnd() const { return position_ == limit_; }
  bool Read(void* buffer, uint64_t count) {
    if (count > Remaining()) return false;
    file_.Seek(LONGLONG(position_), CFile::begin);
    if (file_.Read(buffer, UINT(count)) != count) return false;
    position_ += count;
    return true;
  }
  bool Skip(uint64_t count) {
    if (count > Remaining()) return false;
    position_ += count;
    return true;
  }

 private:
  CFile& file_;
  uint64_t position_;
  uint64_t limit_;
};

// Header, folder and name of the entry at the reader's position, checked against the
// bytes that remain. The folder comes back in folder form, the name as stored.
bool ReadCheckedNames(CBoundedReader& reader, PackageEntryHeader& header, std::wstring& folder,
                      std::wstring& fileName, bool requireExactTexts) {
  if (!reader.Read(&header, sizeof(header))) return false;
  if (!IsEntryHeaderSound(header, reader.Remaining())) return false;
  std::vector<uint8_t> folderBytes(header.folderBytes), nameBytes(header.nameBytes);
  if (!reader.Read(folderBytes.data(), folderBytes.size()) ||
      !reader.Read(nameBytes.data(), nameBytes.size()))
    return false;
  if (requireExactTexts && (!IsEntryTextSound(folderBytes.data(), folderBytes.size()) ||
                            !IsEntryTextSound(nameBytes.data(), nameBytes.size())))
    return false;
  folder = EntryText(folderBytes.data(), folderBytes.size());
  NormalizeFolder(folder);
  fileName = EntryText(nameBytes.data(), nameBytes.size());
  return true;
}

PackageStatus Report(std::wstring* reason, PackageStatus status, const std::wstring& why) {
  if (reason) *reason = why;
  return status;
}

}  // namespace

CPackageReader::CPackageReader() { std::memset(&trailer_, 0, sizeof(trailer_)); }

CPackageReader::~CPackageReader() { input_.Abort(); }

bool CPackageReader::Open(const std::wstring& path) {
  entriesEnd_ = 0;
  return input_.Open(path.c_str(), CFile::modeRead | CFile::shareDenyWrite);
}

bool CPackageReader::OpenOwnExecutable() {
  std::wstring path;
  GetModulePath(nullptr, path);
  return !path.empty() && Open(path);
}

// The file's end, or in a signed executable the end of what precedes its certificates.
uint64_t CPackageReader::PackageEnd() {
  uint64_t length = input_.GetLength();
  uint8_t head[kHeadSize];
  input_.Seek(0, CFile::begin);
  UINT got = input_.Read(head, UINT(length < kHeadSize ? length : kHeadSize));
  uint64_t end = PackageEndOfFile(head, got, length);
  if (end == length) return end;
  uint8_t tail[kTrailerSize + kMaxCertificatePadding];
  uint64_t tailSize = end < sizeof(tail) ? end : sizeof(tail);
  input_.Seek(LONGLONG(end - tailSize), CFile::begin);
  if (input_.Read(tail, UINT(tailSize)) != tailSize) return end;
  int padding = TrailerPaddingBeforeCertificates(tail, size_t(tailSize));
  return padding > 0 ? end - uint64_t(padding) : end;
}

void CPackageReader::ReadTrailer(PackageTrailer& copy) {
  try {
    uint64_t end = PackageEnd();
    if (end < kTrailerSize) return;
    PackageTrailer read;
    input_.Seek(LONGLONG(end - kTrailerSize), CFile::begin);
    if (input_.Read(&read, sizeof(read)) != sizeof(read)) return;
    trailer_ = read;
    copy = read;
    entriesEnd_ = end - kTrailerSize;
    // A size beyond the file has no first entry to go to; Validate tells the caller.
    if (read.packageSize <= end) input_.Seek(LONGLONG(end - read.packageSize), CFile::begin);
  } catch (CException* e) {
    e->Delete();
  }
}

bool CPackageReader::ReadEntryNames(PackageEntryHeader& header, std::wstring& folder,
                                    std::wstring& fileName) {
  CBoundedReader reader(input_, input_.GetPosition(), entriesEnd_);
  return ReadCheckedNames(reader, header, folder, fileName, false);
}

bool CPackageReader::PeekEntryNames(std::wstring& folder, std::wstring& fileName) {
  try {
    uint64_t position = input_.GetPosition();
    PackageEntryHeader header;
    bool read = ReadEntryNames(header, folder, fileName);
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
    PackageEntryHeader header;
    std::wstring folder, fileName;
    if (!ReadEntryNames(header, folder, fileName) || !IsSafeEntryPath(folder, fileName)) return false;
    if (!DirectoryExists(destinationFolder + folder)) CreateDirectoryTree(destinationFolder + folder, false);
    path = destinationFolder + folder + fileName;
    if (!output.Open(path.c_str(), CFile::modeCreate | CFile::modeReadWrite)) return false;
    if (CopyFileBytes(input_, output, header.dataBytes)) {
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
  try {
    PackageEntryHeader header;
    if (input_.Read(&header, sizeof(header)) != sizeof(header)) return;
    uint64_t size = uint64_t(header.folderBytes) + header.nameBytes + header.dataBytes;
    input_.Seek(LONGLONG(size), CFile::current);
  } catch (CException* e) {
    e->Delete();
  }
}

PackageStatus CPackageReader::Validate(std::wstring* reason) {
  using S = PackageStatus;
  if (!input_.IsOpen()) return Report(reason, S::NoPackage, L"no file is open");
  try {
    uint64_t end = PackageEnd();
    if (end < kTrailerSize)
      return Report(reason, S::NoPackage, L"the file is shorter than a package trailer");
    PackageTrailer read;
    input_.Seek(LONGLONG(end - kTrailerSize), CFile::begin);
    if (input_.Read(&read, sizeof(read)) != sizeof(read))
      return Report(reason, S::Damaged, L"the trailer cannot be read");
    if (!HasPackageMarker(read))
      return Report(reason, S::NoPackage, L"no package marker at the end of the file");
    if (!IsTrailerPlausible(read, end))
      return Report(reason, S::Damaged, L"the trailer's package size or model key does not fit the file");

    uint64_t start = end - read.packageSize, limit = end - kTrailerSize;
    CBoundedReader reader(input_, start, limit);
    uint32_t count = 0;
    std::wstring problem;
    while (problem.empty() && !reader.AtEnd()) {
      PackageEntryHeader header;
      std::wstring folder, fileName;
      std::wstring which = L"entry " + std::to_wstring(count + 1) + L": ";
      if (!ReadCheckedNames(reader, header, folder, fileName, true))
        problem = which + L"its sizes or texts run past the package";
      else if (!IsSafeEntryPath(folder, fileName))
        problem = which + L"\"" + folder + fileName + L"\" would leave the destination";
      else if (!reader.Skip(header.dataBytes))
        problem = which + L"its data run past the package";
      else if (++count > read.entryCount)
        problem = L"more entries than the trailer counts";
    }
    if (problem.empty() && count != read.entryCount) problem = L"fewer entries than the trailer counts";
    input_.Seek(LONGLONG(start), CFile::begin);
    if (!problem.empty()) return Report(reason, S::Damaged, problem);
    trailer_ = read;
    entriesEnd_ = limit;
    return Report(reason, S::Sound, L"");
  } catch (CException* e) {
    e->Delete();
    return Report(reason, S::Damaged, L"the file cannot be read");
  }
}
