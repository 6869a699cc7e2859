// Plain checks on package bytes: trailer, entry headers, entry texts, safe entry paths, package end.
#include <cstring>

#include "packageformat.h"
#include "text.h"

// The text and its terminating zero fill 37 units, and HasPackageMarker compares all 37, the zero
// included.
const char16_t kPackageMarker[37] = u"e175b30b-1af5-439b-9090-c65d3b5a5c06";
static_assert(sizeof(kPackageMarker) == sizeof(PackageTrailer::marker), "the marker fills its field");

bool HasPackageMarker(const PackageTrailer& trailer) {
  for (size_t i = 0; i < sizeof(kPackageMarker) / sizeof(kPackageMarker[0]); ++i)
    if (char16_t(trailer.marker[i]) != kPackageMarker[i]) return false;
  return true;
}

// The length is checked before anything is written, so a key that is refused leaves the trailer as
// it was.
bool SetTrailerTexts(PackageTrailer& trailer, const std::wstring& modelKey) {
  if (modelKey.size() > kMaxModelKeyLength) return false;
  for (size_t i = 0; i < sizeof(kPackageMarker) / sizeof(kPackageMarker[0]); ++i)
    trailer.marker[i] = PackageUnit(kPackageMarker[i]);
  // Units past the key are zero, so a 7-character key leaves exactly one zero, in the last unit.
  for (size_t i = 0; i < sizeof(trailer.modelKey) / sizeof(trailer.modelKey[0]); ++i)
    trailer.modelKey[i] = i < modelKey.size() ? PackageUnit(modelKey[i]) : PackageUnit(0);
  return true;
}

std::wstring TrailerModelKey(const PackageTrailer& trailer) {
  std::wstring key;
  // Stops at the first zero or after 8 units, the field's size, even when the field holds no zero.
  for (size_t i = 0; i <= kMaxModelKeyLength && i < sizeof(trailer.modelKey) / sizeof(trailer.modelKey[0]); ++i) {
    if (trailer.modelKey[i] == 0) break;
    key += wchar_t(trailer.modelKey[i]);
  }
  return key;
}

// The model key must end with a zero inside its field. packageSize must hold at least the trailer
// and be no larger than the bytes up to the package end.
bool IsTrailerPlausible(const PackageTrailer& trailer, uint64_t fileLength) {
  if (!HasPackageMarker(trailer)) return false;
  if (trailer.packageSize < kTrailerSize || trailer.packageSize > fileLength) return false;
  for (PackageUnit c : trailer.modelKey)
    if (c == 0) return true;
  return false;
}

// Each text needs an even size of at least 2 bytes for its zero. The total is summed in 64 bits so
// three 32-bit sizes cannot wrap. For example, folder 2, name 22 and data 100 fit only when at
// least 124 bytes follow the header.
bool IsEntryHeaderSound(const PackageEntryHeader& header, uint64_t bytesAfterHeader) {
  for (uint32_t size : {header.folderBytes, header.nameBytes})
    if (size < 2 || size % 2 != 0 || size > kMaxEntryTextBytes) return false;
  uint64_t total = uint64_t(header.folderBytes) + header.nameBytes + header.dataBytes;
  return total <= bytesAfterHeader;
}

namespace {

wchar_t UnitAt(const uint8_t* bytes, size_t index) {
  return wchar_t(bytes[2 * index] | (bytes[2 * index + 1] << 8));
}

}  // namespace

// A text is sound only when its one zero unit is the last: the 4 bytes of "a" and its zero are
// sound, while 6 bytes with a zero as the second unit are not.
bool IsEntryTextSound(const uint8_t* bytes, size_t size) {
  if (size < 2 || size % 2 != 0) return false;
  size_t units = size / 2;
  for (size_t i = 0; i + 1 < units; ++i)
    if (UnitAt(bytes, i) == 0) return false;
  return UnitAt(bytes, units - 1) == 0;
}

// Reads size/2 units, so an odd last byte is ignored, and a text with no zero is taken whole.
std::wstring EntryText(const uint8_t* bytes, size_t size) {
  std::wstring text;
  for (size_t i = 0; i < size / 2; ++i) {
    wchar_t c = UnitAt(bytes, i);
    if (c == 0) break;
    text += c;
  }
  return text;
}

std::string EntryTextBytes(const std::wstring& text) {
  std::string bytes;
  bytes.reserve(2 * text.size() + 2);
  for (wchar_t c : text) {
    // The low byte goes first, and only a unit's low 16 bits are kept.
    bytes += char(unsigned(c) & 0xFF);
    bytes += char((unsigned(c) >> 8) & 0xFF);
  }
  bytes.append(2, '\0');
  return bytes;
}

namespace {

bool IsDeviceDigit(wchar_t c) {
  // The superscript digits one, two and three count alongside 0 to 9, so COM followed by a
  // superscript one is a device.
  return (c >= L'0' && c <= L'9') || c == L'\u00b9' || c == L'\u00b2' || c == L'\u00b3';
}

bool EqualsUpper(const std::wstring& s, const wchar_t* upper) { return text::EqualNoCaseAZ(s, upper); }

// The platform opens a device instead of a file for these names, whatever the extension.
bool IsReservedDeviceName(const std::wstring& part) {
  // A name is judged by the part before its first dot, with trailing spaces removed: "nul .txt"
  // reduces to "nul" and is refused.
  std::wstring base = part.substr(0, part.find(L'.'));
  while (!base.empty() && base.back() == L' ') base.pop_back();
  for (const wchar_t* device : {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"})
    if (EqualsUpper(base, device)) return true;
  if (base.size() == 4 && IsDeviceDigit(base[3])) {
    std::wstring stem = base.substr(0, 3);
    if (EqualsUpper(stem, L"COM") || EqualsUpper(stem, L"LPT")) return true;
  }
  return false;
}

// One folder or file name: no separators, drive or stream colons, wildcards or control
// characters, nothing the platform would strip (a trailing dot or space), no device.
bool IsSafePart(const std::wstring& part) {
  if (part.empty()) return false;
  for (wchar_t c : part) {
    // Every code below 32 is a control character, zero included.
    if (c < 32) return false;
    if (std::wcschr(L"\\/:*?\"<>|", c)) return false;
  }
  // This also refuses "." and "..", so no part can step out of the destination.
  if (part.back() == L'.' || part.back() == L' ') return false;
  return !IsReservedDeviceName(part);
}

}  // namespace

bool IsSafeEntryPath(const std::wstring& folder, const std::wstring& fileName) {
  // The file name is checked as a single part, so any separator inside it is refused.
  if (!IsSafePart(fileName)) return false;
  // Rooted, UNC and drive paths start with a separator or carry a colon.
  if (!folder.empty() && (folder[0] == L'\\' || folder[0] == L'/')) return false;
  for (const std::wstring& part : EntryFolderParts(folder))
    if (!IsSafePart(part)) return false;
  return true;
}

// Empty runs between separators are dropped: "a", two backslashes, "b" and a slash give "a" and
// "b", and an empty folder gives no parts.
std::vector<std::wstring> EntryFolderParts(const std::wstring& folder) {
  std::vector<std::wstring> parts;
  for (size_t begin = 0; begin < folder.size();) {
    size_t end = folder.find_first_of(L"\\/", begin);
    if (end == std::wstring::npos) end = folder.size();
    if (end > begin) parts.push_back(folder.substr(begin, end - begin));
    begin = end + 1;
  }
  return parts;
}

std::wstring EntryFolderForm(const std::wstring& folder) {
  std::wstring form;
  // "a/b" becomes "a\b\", with each name followed by a backslash.
  for (const std::wstring& part : EntryFolderParts(folder)) form += part + L'\\';
  return form;
}

namespace {

uint32_t U32At(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t U16At(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

}  // namespace

uint64_t PackageEndOfFile(const uint8_t* head, size_t headSize, uint64_t fileLength) {
  // DOS header -> "PE\0\0" -> file header (20 bytes) -> optional header, whose data
  // directories hold, at index 4, the certificate table as a file offset and a size.
  constexpr size_t kNewHeaderOffset = 0x3c, kFileHeaderSize = 20, kSecurityIndex = 4;
  // Any file that is not a well-formed PE32 or PE32+ image whose certificate table reaches exactly
  // to the file's end keeps the whole length as the package end.
  if (!head || headSize < kNewHeaderOffset + 4 || head[0] != 'M' || head[1] != 'Z') return fileLength;
  // The offset of the PE signature is held in 64 bits so the sums below cannot wrap.
  uint64_t pe = U32At(head + kNewHeaderOffset);
  if (pe + 4 + kFileHeaderSize > headSize || std::memcmp(head + pe, "PE\0\0", 4) != 0) return fileLength;
  const uint8_t* fileHeader = head + pe + 4;
  uint64_t optional = pe + 4 + kFileHeaderSize;
  // Offset 16 of the file header holds the optional header's declared size, which must cover the
  // directory entry read below.
  uint16_t optionalSize = U16At(fileHeader + 16);
  if (optional + 2 > headSize) return fileLength;
  uint16_t magic = U16At(head + optional);
  uint64_t countOffset, directories;
  // 0x10b marks PE32 and 0x20b marks PE32+. The directory count sits at 92 or 108, and the
  // directories start at 96 or 112.
  if (magic == 0x10b) {
    countOffset = 92, directories = 96;
  } else if (magic == 0x20b) {
    countOffset = 108, directories = 112;
  } else {
    return fileLength;
  }
  uint64_t entryEnd = directories + 8 * (kSecurityIndex + 1);
  if (entryEnd > optionalSize || optional + entryEnd > headSize) return fileLength;
  // With five directories or fewer there is no certificate entry to read.
  if (U32At(head + optional + countOffset) <= kSecurityIndex) return fileLength;
  const uint8_t* security = head + optional + directories + 8 * kSecurityIndex;
  uint64_t offset = U32At(security), size = U32At(security + 4);
  // The certificate entry holds a file offset. In a 10000-byte file, a table at 9000 of 1000 bytes
  // makes 9000 the end, while a table at 9000 of 900 bytes does not count.
  if (offset == 0 || size == 0 || offset + size != fileLength) return fileLength;
  return offset;
}

int TrailerPaddingBeforeCertificates(const uint8_t* tail, size_t tailSize) {
  // Tries 0 to 7 bytes of padding, each added byte counted from the end and required to be zero.
  // It returns the first count at which a marker sits just before them, so three zeros after a
  // trailer give 3.
  for (size_t padding = 0; padding <= kMaxCertificatePadding && padding + kTrailerSize <= tailSize;
       ++padding) {
    if (padding > 0 && tail[tailSize - padding] != 0) break;
    PackageTrailer trailer;
    std::memcpy(&trailer, tail + tailSize - padding - kTrailerSize, sizeof(trailer));
    if (HasPackageMarker(trailer)) return int(padding);
  }
  return -1;
}
