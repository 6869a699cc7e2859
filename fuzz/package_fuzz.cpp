// A whole file checked as a settings package: where it ends, its trailer, every entry's
// sizes, texts and path. Nothing is read outside the file, a package found sound is walked
// the same way by extraction, and stored texts read back as they were written.
#include <cstring>

#include "foldertext.h"
#include "fuzz_support.h"
#include "packagewalk.h"

namespace {

class CMemoryBytes final : public CPackageBytes {
 public:
  CMemoryBytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint64_t Length() override { return size_; }
  bool ReadAt(uint64_t offset, void* buffer, size_t count) override {
    // The walk knows the file's length: asking for bytes beyond it is a fault of the walk.
    FUZZ_CHECK(offset <= size_ && count <= size_ - offset);
    std::memcpy(buffer, data_ + offset, count);
    return true;
  }

 private:
  const uint8_t* data_;
  size_t size_;
};

// Windows drops dots and spaces at the end of a path part before it opens anything.
std::wstring AsOpened(std::wstring part) {
  while (!part.empty() && (part.back() == L'.' || part.back() == L' ')) part.pop_back();
  return part;
}

// A safe entry path, put below a destination, names a place inside it.
void CheckStaysInside(const std::wstring& folder, const std::wstring& fileName) {
  std::wstring stored = folder;
  NormalizeFolder(stored);
  if (!IsSafeEntryPath(stored, fileName)) return;
  const std::wstring path = stored + fileName;
  FUZZ_CHECK(!path.empty() && path[0] != L'\\' && path[0] != L'/');
  FUZZ_CHECK(path.find(L':') == std::wstring::npos);
  FUZZ_CHECK(!fileName.empty() && fileName.find_first_of(L"\\/") == std::wstring::npos);
  size_t begin = 0;
  while (begin <= path.size()) {
    size_t end = path.find_first_of(L"\\/", begin);
    if (end == std::wstring::npos) end = path.size();
    std::wstring part = path.substr(begin, end - begin);
    if (!part.empty()) {
      std::wstring opened = AsOpened(part);
      FUZZ_CHECK(!opened.empty() && opened != L"." && opened != L"..");
    }
    begin = end + 1;
  }
}

// The writer's trailer texts agree with what the reader finds: a stored model key, written
// again, gives the same field (when the stored field is zero after the key, as written).
void CheckTrailerTexts(const PackageTrailer& stored) {
  std::wstring key;
  for (PackageUnit c : stored.modelKey) {
    if (c == 0) break;
    key += wchar_t(c);
  }
  PackageTrailer rewritten = stored;
  bool fits = key.size() <= kMaxModelKeyLength;
  FUZZ_CHECK(SetTrailerTexts(rewritten, key) == fits);
  if (!fits) return;
  FUZZ_CHECK(HasPackageMarker(rewritten));
  bool zeroAfterKey = true;
  for (size_t i = key.size(); i < sizeof(stored.modelKey) / sizeof(stored.modelKey[0]); ++i)
    zeroAfterKey = zeroAfterKey && stored.modelKey[i] == 0;
  if (zeroAfterKey) FUZZ_CHECK(std::memcmp(&rewritten, &stored, sizeof(stored)) == 0);
}

// Extraction's own walk (names without the exact-text rule, then the data skipped) over a
// package the check found sound.
void CheckSoundPackage(CMemoryBytes& bytes, const uint8_t* data, const PackageLayout& layout) {
  FUZZ_CHECK(layout.located && IsTrailerPlausible(layout.trailer, layout.entriesEnd + kTrailerSize));
  FUZZ_CHECK(layout.entriesEnd + kTrailerSize - layout.firstEntry == layout.trailer.packageSize);
  CheckTrailerTexts(layout.trailer);
  CBoundedPackageReader reader(bytes, layout.firstEntry, layout.entriesEnd);
  for (uint32_t i = 0; i < layout.trailer.entryCount; ++i) {
    uint64_t entry = reader.Position();
    PackageEntryHeader header;
    std::wstring folder, fileName;
    FUZZ_CHECK(ReadEntryNames(reader, header, folder, fileName, false));
    FUZZ_CHECK(IsSafeEntryPath(folder, fileName));
    // The stored texts are exactly what the writer makes of the texts read.
    const uint8_t* storedFolder = data + entry + sizeof(header);
    std::wstring rawFolder = EntryText(storedFolder, header.folderBytes);
    std::string folderBytes = EntryTextBytes(rawFolder), nameBytes = EntryTextBytes(fileName);
    FUZZ_CHECK(folderBytes.size() == header.folderBytes &&
               std::memcmp(folderBytes.data(), storedFolder, folderBytes.size()) == 0);
    FUZZ_CHECK(nameBytes.size() == header.nameBytes &&
               std::memcmp(nameBytes.data(), storedFolder + header.folderBytes, nameBytes.size()) == 0);
    std::wstring normalFolder = rawFolder;
    NormalizeFolder(normalFolder);
    FUZZ_CHECK(normalFolder == folder);
    CheckStaysInside(rawFolder, fileName);
    FUZZ_CHECK(reader.Skip(header.dataBytes));
  }
  FUZZ_CHECK(reader.AtEnd());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CMemoryBytes bytes(data, size);
  uint64_t end = FindPackageEnd(bytes);
  FUZZ_CHECK(end <= size);

  PackageLayout layout;
  std::wstring reason;
  PackageStatus status = CheckPackage(bytes, layout, &reason);
  FUZZ_CHECK(reason.empty() == (status == PackageStatus::Sound));
  if (status == PackageStatus::Sound) CheckSoundPackage(bytes, data, layout);
  if (status == PackageStatus::NoPackage) FUZZ_CHECK(!layout.located);

  // The same bytes as an entry path: folder and name split at the first zero unit.
  const std::wstring units = Units(data, size);
  size_t zero = units.find(L'\0');
  CheckStaysInside(units.substr(0, zero),
                   zero == std::wstring::npos ? std::wstring() : units.substr(zero + 1));
  return 0;
}
