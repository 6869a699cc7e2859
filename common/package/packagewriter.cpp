// Writes a settings package: optional prefix, entries, trailer.
#include "packagewriter.h"

#include <cstring>

#include "foldertext.h"
#include "modulefolders.h"
#include "packagecopy.h"

namespace {

const wchar_t kImportToolName[] = L"cfgunpack.dll";

void ClearTrailer(PackageTrailer& trailer) {
  std::memset(&trailer, 0, sizeof(trailer));
  trailer.packageSize = kTrailerSize;
}

// Takes back a half-written entry or trailer so that the package stays as it was before it.
void TruncateAt(CFile& file, uint64_t position) {
  Succeeds([&] {
    file.Seek(LONGLONG(position), CFile::begin);
    SetEndOfFile(file.GetHandle());
  });
}

}  // namespace

CPackageWriter::CPackageWriter() { ClearTrailer(trailer_); }

CPackageWriter::~CPackageWriter() { output_.Abort(); }

void CPackageWriter::Reset() {
  output_.Abort();
  ClearTrailer(trailer_);
}

// The prefix of a self-running package: never a "cfgunpack.dll" from the current folder, only
// the one beside this program. Empty, with false, when this program's folder is unknown.
static bool PrefixPath(bool selfRunning, std::wstring& path) {
  path.clear();
  if (!selfRunning) return true;
  std::wstring folder;
  GetModuleFolder(nullptr, folder);
  if (folder.empty()) return false;
  path = folder + kImportToolName;
  return true;
}

bool CPackageWriter::Create(const std::wstring& outputPath, bool selfRunning) {
  std::wstring prefix;
  return PrefixPath(selfRunning, prefix) && CreateWithPrefix(outputPath, prefix);
}

bool CPackageWriter::CreateIn(HANDLE output, const std::wstring& outputPath, bool selfRunning) {
  std::wstring prefix;
  return PrefixPath(selfRunning, prefix) && Begin(outputPath, prefix, output);
}

bool CPackageWriter::CreateWithPrefix(const std::wstring& outputPath, const std::wstring& prefixPath) {
  return Begin(outputPath, prefixPath, nullptr);
}

bool CPackageWriter::Begin(const std::wstring& outputPath, const std::wstring& prefixPath, HANDLE openOutput) {
  Reset();
  // The prefix is opened first, for reading: a missing prefix then leaves a file already at
  // outputPath alone. Other readers may keep it open (another export, a virus scanner), but
  // nobody may change it while it is copied, and so the output can never be the prefix itself.
  CFile prefix;
  if (!prefixPath.empty() && !prefix.Open(prefixPath.c_str(), CFile::modeRead | CFile::shareDenyWrite))
    return false;
  if (openOutput) {
    HANDLE own = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), openOutput, GetCurrentProcess(), &own, 0, FALSE,
                         DUPLICATE_SAME_ACCESS))
      return false;
    output_.Attach(own, outputPath);
  } else if (!output_.Open(outputPath.c_str(), CFile::modeCreate | CFile::modeReadWrite)) {
    return false;
  }
  if (prefixPath.empty()) return true;
  uint64_t length = 0;
  if (Succeeds([&] { length = prefix.GetLength(); }) && CopyFileBytes(prefix, output_, length)) return true;
  // The output was made (or emptied) for this package: a half-made one must not stay.
  TruncateAt(output_, 0);
  Reset();
  if (!openOutput) DeleteFileW(outputPath.c_str());
  return false;
}

bool CPackageWriter::AddFile(const std::wstring& sourcePath, const std::wstring& fileName,
                             const std::wstring& folder) {
  // Read and write access without sharing: a read-only file or one in use is not stored.
  return AddSource(sourcePath, CFile::modeReadWrite, fileName, folder);
}

bool CPackageWriter::AddFileForReading(const std::wstring& sourcePath, const std::wstring& fileName,
                                       const std::wstring& folder) {
  // Readers may share the file, writers may not: the stored bytes cannot change under the copy.
  return AddSource(sourcePath, CFile::modeRead | CFile::shareDenyWrite, fileName, folder);
}

bool CPackageWriter::AddSource(const std::wstring& sourcePath, unsigned openFlags,
                               const std::wstring& fileName, const std::wstring& folder) {
  if (!output_.IsOpen()) return false;
  CFile source;
  if (!source.Open(sourcePath.c_str(), openFlags)) return false;
  uint64_t length = 0;
  if (!Succeeds([&] { length = source.GetLength(); })) return false;
  return AddEntry(fileName, folder, length, [&] { return CopyFileBytes(source, output_, length); });
}

bool CPackageWriter::AddData(const std::string& bytes, const std::wstring& fileName,
                             const std::wstring& folder) {
  return AddEntry(fileName, folder, bytes.size(), [&] {
    output_.Write(bytes.data(), UINT(bytes.size()));
    return true;
  });
}

bool CPackageWriter::AddEntry(const std::wstring& fileName, const std::wstring& folder, uint64_t length,
                              const std::function<bool()>& writeData) {
  std::wstring storedFolder = folder;
  NormalizeFolder(storedFolder);
  if (!output_.IsOpen() || !IsSafeEntryPath(storedFolder, fileName)) return false;
  const std::string folderBytes = EntryTextBytes(folder), nameBytes = EntryTextBytes(fileName);
  PackageEntryHeader header;
  header.folderBytes = uint32_t(folderBytes.size());
  header.nameBytes = uint32_t(nameBytes.size());
  uint64_t start = 0;
  if (!Succeeds([&] { start = output_.GetPosition(); })) return false;
  uint64_t entrySize = sizeof(header) + uint64_t(header.folderBytes) + header.nameBytes + length;
  if (length > UINT32_MAX || trailer_.packageSize + entrySize > UINT32_MAX ||
      header.folderBytes > kMaxEntryTextBytes || header.nameBytes > kMaxEntryTextBytes)
    return false;
  header.dataBytes = uint32_t(length);

  // The header and both names in one write: a package holds thousands of entries.
  std::string head(reinterpret_cast<const char*>(&header), sizeof(header));
  head += folderBytes;
  head += nameBytes;
  const bool written = Succeeds([&] {
    output_.Write(head.data(), UINT(head.size()));
    return writeData();
  });
  if (!written) {
    TruncateAt(output_, start);
    return false;
  }
  trailer_.entryCount += 1;
  trailer_.packageSize += uint32_t(entrySize);
  return true;
}

bool CPackageWriter::WriteTrailer(const std::wstring& modelKey, int32_t version) {
  if (!output_.IsOpen() || !SetTrailerTexts(trailer_, modelKey)) return false;
  trailer_.version = version;
  uint64_t start = 0;
  if (!Succeeds([&] { start = output_.GetPosition(); })) return false;
  if (Succeeds([&] { output_.Write(&trailer_, sizeof(trailer_)); })) return true;
  TruncateAt(output_, start);
  return false;
}
