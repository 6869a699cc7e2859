// The change journal's rules on plain values: the manifest's lines, and where an import may change anything.
#include "journalrules.h"

#include <cwctype>

#include "codepage.h"
#include "text.h"

namespace journal {

namespace {

// The tag of the current manifest header; a header with any other first field is classified in
// ReadManifest.
const char kHeaderTag[] = "cfgunpack journal 2";
const char kFirstFormatTag[] = "cfgunpack change journal ";
// The prefix of a kept copy's name, which is five characters long; IsCopyName relies on that
// length.
const wchar_t kKeptPrefix[] = L"kept\\";

struct KindText {
  NoteKind kind;
  const wchar_t* name;
};
const KindText kKinds[] = {
    {NoteKind::NewFile, L"new-file"},
    {NoteKind::NewFolder, L"new-folder"},
    {NoteKind::Moved, L"moved"},
    {NoteKind::Copied, L"copied"},
    {NoteKind::Registry, L"registry"},
};
// The base of the one registry place, which MayChange uses to tell it apart from folders.
const wchar_t kRegistryBase[] = L"HKLM\\";

std::string Utf8(const std::wstring& text) {
  std::string bytes;
  TextToMultiByte(text.c_str(), bytes, kCodePageUtf8);
  return bytes;
}

std::wstring FromUtf8(const std::string& bytes) {
  std::wstring text;
  MultiByteToText(bytes.c_str(), text, kCodePageUtf8);
  return text;
}

// Always writes exactly eight lower-case digits, so 0x1f gives "0000001f"; Checked relies on that
// fixed width.
std::string Hex(uint32_t value) {
  static const char digits[] = "0123456789abcdef";
  std::string hex(8, '0');
  for (int i = 7; i >= 0; --i, value >>= 4) hex[size_t(i)] = digits[value & 15];
  return hex;
}

// The check of a line: over the check before it and the line's own text.
uint32_t LineCheck(uint32_t previous, const std::string& body) {
  // Chaining in the previous check makes each line's check depend on every line before it, so
  // lines that are reordered or dropped fail to verify.
  const std::string chained = Hex(previous) + "\t" + body;
  return Crc32(chained.data(), chained.size());
}

std::string Line(const std::string& body, uint32_t& check) {
  // Advances the caller's check in place. The caller must pass each line's result on to the next
  // line, beginning with HeaderLine's reset to zero.
  check = LineCheck(check, body);
  return body + "\t" + Hex(check) + "\r\n";
}

// n tabs give n + 1 fields, and an empty line gives one empty field.
std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
    fields.push_back(line.substr(start, tab - start));
  fields.push_back(line.substr(start));
  return fields;
}

// The line's text without its check, when the check is the one that follows `check`.
bool Checked(const std::string& line, uint32_t& check, std::string& body) {
  // The check is the text after the last tab and must be exactly eight characters. Because Hex
  // writes lower case, a check written in upper case fails.
  const size_t tab = line.rfind('\t');
  if (tab == std::string::npos || line.size() - tab - 1 != 8) return false;
  body = line.substr(0, tab);
  const uint32_t expected = LineCheck(check, body);
  if (line.compare(tab + 1, 8, Hex(expected)) != 0) return false;
  // The chain advances only on success, so a failed line leaves `check` as it was.
  check = expected;
  return true;
}

bool ParseKind(const std::wstring& name, NoteKind& kind) {
  for (const auto& k : kKinds)
    if (name == k.name) {
      kind = k.kind;
      return true;
    }
  return false;
}

// What follows the last complete line is what a power cut leaves of the next write: part of
// one line, then zeros (or nothing at all).
bool IsTornTail(const std::string& bytes, size_t from) {
  // A newline anywhere after `from` means the bytes there are not a torn tail. Without a zero
  // byte, the rest is taken as a part-written line. For example, "3\tnew-fi\0\0" passes, while
  // "ab\0c" fails because a non-zero byte follows a zero.
  size_t end = bytes.find('\n', from);
  if (end != std::string::npos) return false;
  size_t zeros = bytes.find('\0', from);
  if (zeros == std::string::npos) return true;
  return bytes.find_first_not_of('\0', zeros) == std::string::npos;
}

// An absolute path in the one plain form notes use: a drive, then names that are neither
// empty, "." nor "..", with no "/" and no other ":".
bool IsPlainAbsolute(const std::wstring& path) {
  if (path.size() < 3 || !iswalpha(path[0]) || path[1] != L':' || path[2] != L'\\') return false;
  size_t start = 3;
  while (start < path.size()) {
    size_t end = path.find(L'\\', start);
    if (end == std::wstring::npos) end = path.size();
    const std::wstring name = path.substr(start, end - start);
    if (name.empty() || name == L"." || name == L".." || name.find_first_of(L"/:") != std::wstring::npos)
      return false;
    start = end + 1;
  }
  return true;
}

// Whether `path` lies in `folder` (folder form), or is the folder itself with `orSame`.
bool IsInside(const std::wstring& path, const std::wstring& folder, bool orSame) {
  // Adding a backslash lets "C:\A\B" match the folder "C:\A\B\" only when orSame is set, while
  // "C:\A\B\x" matches either way.
  std::wstring p = path;
  if (p.empty() || p.back() != L'\\') p += L'\\';
  if (p.size() < folder.size() || !text::EqualNoCase(p.substr(0, folder.size()), folder)) return false;
  return orSame || p.size() > folder.size();
}

}  // namespace

// Returns "?" for a kind that is not in the table, and ParseKind never accepts "?", so such a note
// would not read back.
const wchar_t* KindName(NoteKind kind) {
  for (const auto& k : kKinds)
    if (k.kind == kind) return k.name;
  return L"?";
}

std::wstring CopyName(unsigned number) { return kKeptPrefix + std::to_wstring(number); }

bool IsCopyName(const std::wstring& copy) {
  // The name is accepted only with one to nine digits and no leading zero: "kept\12" is accepted,
  // while "kept\012" and "kept\" are refused.
  const size_t prefix = sizeof kKeptPrefix / sizeof kKeptPrefix[0] - 1;
  if (copy.size() <= prefix || copy.size() > prefix + 9 || copy.compare(0, prefix, kKeptPrefix) != 0) return false;
  for (size_t i = prefix; i < copy.size(); ++i)
    if (copy[i] < L'0' || copy[i] > L'9') return false;
  return copy[prefix] != L'0';
}

std::string HeaderLine(const std::wstring& modelKey, const std::wstring& id, uint32_t& check) {
  check = 0;
  return Line(std::string(kHeaderTag) + "\t" + Utf8(modelKey) + "\t" + Utf8(id), check);
}

std::string NoteLine(size_t number, const Note& note, uint32_t& check) {
  return Line(std::to_string(number) + "\t" + Utf8(KindName(note.kind)) + "\t" + Utf8(note.place) + "\t" +
                  Utf8(note.copy),
              check);
}

Manifest ReadManifest(const std::string& bytes) {
  Manifest manifest;
  size_t end = bytes.find("\r\n");
  // The header is incomplete when there is no CRLF, or when a bare LF comes before the first CRLF.
  // It is counted as torn only if it begins with as much of the tag as there is, or is empty, or
  // begins with a zero, and only if the rest of it is torn as well.
  if (end == std::string::npos || bytes.find('\n') < end) {
    const std::string tag = kHeaderTag;
    const bool ours = bytes.compare(0, std::min(bytes.size(), tag.size()), tag, 0,
                                    std::min(bytes.size(), tag.size())) == 0 ||
                      bytes.empty() || bytes[0] == '\0';
    if (ours && IsTornTail(bytes, 0)) {
      manifest.state = ManifestState::TornHeader;
      return manifest;
    }
    manifest.problem = L"the manifest has no header";
    return manifest;
  }
  const std::string header = bytes.substr(0, end);
  uint32_t check = 0;
  std::string body;
  const std::vector<std::string> head = SplitTabs(header);
  if (head[0] != kHeaderTag) {
    // A header from an earlier format of this program is classified as OtherFormat, and any other
    // unknown header as Damaged.
    manifest.state = header.compare(0, sizeof kFirstFormatTag - 1, kFirstFormatTag) == 0 ||
                             header.compare(0, 10, "cfgunpack ") == 0
                         ? ManifestState::OtherFormat
                         : ManifestState::Damaged;
    manifest.problem = L"the manifest's header is not this program's: " + FromUtf8(head[0]);
    return manifest;
  }
  // The four fields are the tag, the model key, the id and the check, and the check chain starts
  // from zero as in HeaderLine.
  if (head.size() != 4 || !Checked(header, check, body)) {
    manifest.problem = L"the manifest's header does not check out";
    return manifest;
  }
  manifest.modelKey = FromUtf8(head[1]);
  manifest.id = FromUtf8(head[2]);
  size_t at = end + 2;
  while (at < bytes.size()) {
    end = bytes.find("\r\n", at);
    const size_t number = manifest.notes.size() + 1;
    const std::string line = end == std::string::npos ? std::string() : bytes.substr(at, end - at);
    const std::vector<std::string> fields = SplitTabs(line);
    Note note;
    // A note needs CRLF, no bare LF, five fields, a number equal to its position counted from one,
    // a known kind, and a check that follows on from the line before it. A failing line followed
    // only by a torn tail yields TornTail, keeping the notes read so far.
    const bool sound = end != std::string::npos && line.find('\n') == std::string::npos && fields.size() == 5 &&
                       fields[0] == std::to_string(number) && ParseKind(FromUtf8(fields[1]), note.kind) &&
                       Checked(line, check, body);
    if (!sound) {
      if (IsTornTail(bytes, at)) {
        manifest.state = ManifestState::TornTail;
        return manifest;
      }
      manifest.problem = L"note " + std::to_wstring(number) + L" of the manifest does not check out";
      return manifest;
    }
    note.place = FromUtf8(fields[2]);
    note.copy = FromUtf8(fields[3]);
    manifest.notes.push_back(note);
    at = end + 2;
  }
  manifest.state = ManifestState::Complete;
  return manifest;
}

Places PlacesOf(const ScannerModelRow& row, const std::wstring& commonDocuments, const std::wstring& commonAppData,
                const std::wstring& markerKey) {
  Places places;
  // Skips a place whose base is empty or whose names are not all given, and puts every folder kept
  // into folder form with a trailing backslash.
  auto add = [&](const std::wstring& base, const std::wstring& below, bool namesGiven) {
    std::wstring folder = base + below;
    if (base.empty() || !namesGiven) return;
    if (folder.back() != L'\\') folder += L'\\';
    places.push_back({base, folder});
  };
  const bool models = !row.applicationName.empty() && !row.modelName.empty();
  add(commonDocuments, row.applicationName + L"\\" + row.modelName, models);
  add(commonAppData, row.driverFolder + L"\\profiles", !row.driverFolder.empty());
  add(commonAppData, row.applicationName + L"\\" + row.modelName, models);
  if (!markerKey.empty()) places.push_back({kRegistryBase, kRegistryBase + markerKey + L"\\"});
  return places;
}

bool MayChange(const Places& places, NoteKind kind, const std::wstring& place) {
  // The registry key of the marker itself, and nothing else there.
  if (kind == NoteKind::Registry) {
    for (const Place& p : places)
      if (p.base == kRegistryBase && text::EqualNoCase(place + L"\\", p.folder)) return true;
    return false;
  }
  if (!IsPlainAbsolute(place)) return false;
  for (const Place& p : places) {
    if (p.base == kRegistryBase) continue;
    // A new file must lie strictly inside a place, while the other kinds may also name the place's
    // folder itself.
    if (IsInside(place, p.folder, kind != NoteKind::NewFile)) return true;
    // A new folder on the way to a place: made by the import, removed with all in it.
    if (kind == NoteKind::NewFolder && IsInside(place, p.base, false) && IsInside(p.folder, place, true))
      return true;
  }
  return false;
}

uint32_t Crc32(const void* data, size_t size, uint32_t crc) {
  // The table is built on the first call from the reflected CRC-32 polynomial. Because the value
  // is inverted both on entry and on return, passing a previous result as `crc` continues the
  // checksum over the following bytes.
  static uint32_t table[256];
  static bool made = false;
  if (!made) {
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
      table[n] = c;
    }
    made = true;
  }
  crc = ~crc;
  const auto* bytes = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < size; ++i) crc = table[(crc ^ bytes[i]) & 0xff] ^ (crc >> 8);
  return ~crc;
}

}  // namespace journal
