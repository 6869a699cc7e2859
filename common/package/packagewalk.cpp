// Walking a settings package through a random-access source of its file's bytes.
#include "packagewalk.h"

#include <vector>

#include "foldertext.h"

namespace {

// Enough of the file's start to reach an executable's data directories.
constexpr size_t kHeadSize = 4096;

// The reason is written only when the caller asked for one.
PackageStatus Report(std::wstring* reason, PackageStatus status, const std::wstring& why) {
  if (reason) *reason = why;
  return status;
}

}  // namespace

// A count past the bound is refused without reading or moving, and a zero count reads nothing.
bool CBoundedPackageReader::Read(void* buffer, uint64_t count) {
  if (count > Remaining()) return false;
  if (count > 0 && !bytes_.ReadAt(position_, buffer, size_t(count))) return false;
  position_ += count;
  return true;
}

// Moves only the position, without reading the skipped bytes.
bool CBoundedPackageReader::Skip(uint64_t count) {
  if (count > Remaining()) return false;
  position_ += count;
  return true;
}

bool ReadEntryNames(CBoundedPackageReader& reader, PackageEntryHeader& header, std::wstring& folder,
                    std::wstring& fileName, bool requireExactTexts) {
  if (!reader.Read(&header, sizeof(header))) return false;
  // The sizes are checked before the buffers below are allocated. This caps each text at
  // kMaxEntryTextBytes and keeps the whole entry before the bound.
  if (!IsEntryHeaderSound(header, reader.Remaining())) return false;
  std::vector<uint8_t> folderBytes(header.folderBytes), nameBytes(header.nameBytes);
  if (!reader.Read(folderBytes.data(), folderBytes.size()) ||
      !reader.Read(nameBytes.data(), nameBytes.size()))
    return false;
  // The strict check refuses a text with an inner zero or none at its end, while the lenient path
  // takes each text up to its first zero.
  if (requireExactTexts && (!IsEntryTextSound(folderBytes.data(), folderBytes.size()) ||
                            !IsEntryTextSound(nameBytes.data(), nameBytes.size())))
    return false;
  folder = EntryText(folderBytes.data(), folderBytes.size());
  NormalizeFolder(folder);
  fileName = EntryText(nameBytes.data(), nameBytes.size());
  return true;
}

uint64_t FindPackageEnd(CPackageBytes& bytes) {
  uint64_t length = bytes.Length();
  uint8_t head[kHeadSize];
  // A file shorter than 4096 bytes is read whole, and a refused read leaves the whole length as
  // the end.
  size_t headSize = length < kHeadSize ? size_t(length) : kHeadSize;
  if (!bytes.ReadAt(0, head, headSize)) return length;
  uint64_t end = PackageEndOfFile(head, headSize, length);
  // Only a certificate table at the file's end makes the bytes before it worth reading.
  if (end == length) return end;
  uint8_t tail[kTrailerSize + kMaxCertificatePadding];
  // Up to 115 bytes just before the table are read: a trailer and at most 7 bytes of padding.
  size_t tailSize = end < sizeof(tail) ? size_t(end) : sizeof(tail);
  if (!bytes.ReadAt(end - tailSize, tail, tailSize)) return end;
  int padding = TrailerPaddingBeforeCertificates(tail, tailSize);
  // A result of 0 or -1 keeps the table's start as the end.
  return padding > 0 ? end - uint64_t(padding) : end;
}

PackageStatus CheckPackage(CPackageBytes& bytes, PackageLayout& layout, std::wstring* reason, bool keepEntries) {
  using S = PackageStatus;
  // Reset so that no early return leaves a previous walk's layout.
  layout = PackageLayout();
  uint64_t end = FindPackageEnd(bytes);
  if (end < kTrailerSize) return Report(reason, S::NoPackage, L"the file is shorter than a package trailer");
  PackageTrailer read;
  if (!bytes.ReadAt(end - kTrailerSize, &read, sizeof(read)))
    return Report(reason, S::Damaged, L"the trailer cannot be read");
  if (!HasPackageMarker(read))
    return Report(reason, S::NoPackage, L"no package marker at the end of the file");
  if (!IsTrailerPlausible(read, end))
    return Report(reason, S::Damaged, L"the trailer's package size or model key does not fit the file");

  layout.trailer = read;
  layout.located = true;
  // IsTrailerPlausible keeps packageSize no larger than end, so this offset cannot wrap below
  // zero.
  layout.firstEntry = end - read.packageSize;
  layout.entriesEnd = end - kTrailerSize;
  CBoundedPackageReader reader(bytes, layout.firstEntry, layout.entriesEnd);
  uint32_t count = 0;
  size_t keptText = 0;
  std::wstring problem;
  // The walk stops at the first problem found.
  while (problem.empty() && !reader.AtEnd()) {
    PackageEntryHeader header;
    std::wstring folder, fileName;
    std::wstring which = L"entry " + std::to_wstring(count + 1) + L": ";
    if (!ReadEntryNames(reader, header, folder, fileName, true)) {
      problem = which + L"its sizes or texts run past the package";
    } else if (!IsSafeEntryPath(folder, fileName)) {
      problem = which + L"\"" + folder + fileName + L"\" would leave the destination";
    } else {
      const uint64_t dataOffset = reader.Position();
      // The count is checked as entries go, so the first entry over the trailer's count ends the
      // walk. Entries are kept while the sum of their folder and name lengths stays within
      // kMaxKeptEntryText, and after that none are kept.
      if (!reader.Skip(header.dataBytes))
        problem = which + L"its data run past the package";
      else if (++count > read.entryCount)
        problem = L"more entries than the trailer counts";
      else if (keepEntries && (keptText += folder.size() + fileName.size()) <= kMaxKeptEntryText)
        layout.entries.push_back({folder, fileName, dataOffset, header.dataBytes});
    }
  }
  if (problem.empty() && count != read.entryCount) problem = L"fewer entries than the trailer counts";
  // A list over that limit is dropped whole even for a sound package, so readers fall back to
  // reading each entry where the file stands.
  if (keptText > kMaxKeptEntryText || !problem.empty()) layout.entries.clear();
  if (!problem.empty()) return Report(reason, S::Damaged, problem);
  return Report(reason, S::Sound, L"");
}
