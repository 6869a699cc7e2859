// Writes a settings package: optional prefix, entries, trailer.
#include "packagewriter.h"

#include <cstring>

#include "filesystem.h"
#include "foldertext.h"
#include "packagecopy.h"

namespace {

const wchar_t kImportToolName[] = L"cfgunpack.dll";

void ClearTrailer(PackageTrailer& trailer) {
  std::memset(&trailer, 0, sizeof(trailer));
  trailer.packageSize = kTrailerSize;
}

}  // namespace

CPackageWriter::CPackageWriter() { ClearTrailer(trailer_); }

CPackageWriter::~CPackageWriter() = default;

void CPackageWriter::Reset() {
  output_.Close();
  ClearTrailer(trailer_);
}

// The prefix of a self-running package: never a "cfgunpack.dll" from the current folder, only
// the one beside this program. Empty, with false, when this program's folder is unknown.
static bool PrefixPath(bool selfRunning, std::wstring& path) {
  path.clear();
  if (!selfRunning) return true;
  const fs::FolderPath folder = fs::ModuleFolder();
  if (folder.IsEmpty()) return false;
  path = folder.File(kImportToolName);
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
  fs::InFile prefix;
  if (!prefixPath.empty() && !prefix.Open(prefixPath, FILE_SHARE_READ)) return false;
  if (openOutput) {
    HANDLE own = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), openOutput, GetCurrentProcess(), &own, 0, FALSE,
                         DUPLICATE_SAME_ACCESS))
      return false;
    output_.Attach(own);
  } else if (!output_.OpenAs(outputPath, GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS)) {
    return false;
  }
  if (prefixPath.empty()) return true;
  uint64_t length = 0;
  if (prefix.Size(length) && CopyFileBytes(prefix, output_, length)) return true;
  // The output was made (or emptied) for this package: a half-made one must not stay.
  output_.TruncateAt(0);
  Reset();
  if (!openOutput) fs::RemoveEntry(outputPath, false);
  return false;
}

bool CPackageWriter::AddFile(const std::wstring& sourcePath, const std::wstring& fileName,
                             const std::wstring& folder) {
  // Read and write access without sharing: a read-only file or one in use is not stored.
  return AddSource(sourcePath, GENERIC_READ | GENERIC_WRITE, 0, fileName, folder);
}

bool CPackageWriter::AddFileForReading(const std::wstring& sourcePath, const std::wstring& fileName,
                                       const std::wstring& folder) {
  // Readers may share the file, writers may not: the stored bytes cannot change under the copy.
  return AddSource(sourcePath, GENERIC_READ, FILE_SHARE_READ, fileName, folder);
}

bool CPackageWriter::AddSource(const std::wstring& sourcePath, DWORD access, DWORD share,
                               const std::wstring& fileName, const std::wstring& folder) {
  if (!output_.IsOpen()) return false;
  fs::InFile source;
  if (!source.OpenAs(sourcePath, access, share, OPEN_EXISTING)) return false;
  uint64_t length = 0;
  if (!source.Size(length)) return false;
  return AddEntry(fileName, folder, length, [&] { return CopyFileBytes(source, output_, length); });
}

bool CPackageWriter::AddData(const std::string& bytes, const std::wstring& fileName,
                             const std::wstring& folder) {
  return AddEntry(fileName, folder, bytes.size(), [&] { return output_.Write(bytes); });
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
  if (!output_.Position(start)) return false;
  uint64_t entrySize = sizeof(header) + uint64_t(header.folderBytes) + header.nameBytes + length;
  if (length > UINT32_MAX || trailer_.packageSize + entrySize > UINT32_MAX ||
      header.folderBytes > kMaxEntryTextBytes || header.nameBytes > kMaxEntryTextBytes)
    return false;
  header.dataBytes = uint32_t(length);

  // The header and both names in one write: a package holds thousands of entries.
  std::string head(reinterpret_cast<const char*>(&header), sizeof(header));
  head += folderBytes;
  head += nameBytes;
  if (!output_.Write(head) || !writeData()) {
    // Taken back, so that the package stays as it was before the entry.
    output_.TruncateAt(start);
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
  if (!output_.Position(start)) return false;
  if (output_.Write(&trailer_, sizeof(trailer_))) return true;
  output_.TruncateAt(start);
  return false;
}
