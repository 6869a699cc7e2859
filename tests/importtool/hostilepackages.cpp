// Settings packages an import must refuse, made at test time from a small sound package.
#include "hostilepackages.h"

#include <windows.h>

#include <cstring>
#include <stdexcept>

#include "installfixture.h"
#include "package.h"
#include "testfiles.h"

namespace hostile {

namespace {

// Least significant byte first: 0x0102 becomes the bytes 02 01 00 00.
std::string U32(uint32_t value) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i) bytes[i] = char((value >> (8 * i)) & 0xFF);
  return bytes;
}

// Stored UTF-16 text without the zero that normally ends it.
std::string Unterminated(const std::wstring& text) {
  std::string bytes = EntryTextBytes(text);
  // The UTF-16 zero takes two bytes, so two are dropped.
  bytes.resize(bytes.size() - 2);
  return bytes;
}

// The struct is zeroed first so that every field not set below, padding included, is written as
// zero; a model key that SetTrailerTexts cannot fit throws rather than giving a short package.
std::string TrailerBytes(const std::wstring& modelKey, uint32_t entryCount, uint32_t packageSize,
                         int32_t version) {
  PackageTrailer trailer;
  std::memset(&trailer, 0, sizeof(trailer));
  if (!SetTrailerTexts(trailer, modelKey)) throw std::runtime_error("model key too long");
  trailer.entryCount = entryCount;
  trailer.packageSize = packageSize;
  trailer.version = version;
  return std::string(reinterpret_cast<const char*>(&trailer), sizeof(trailer));
}

// The trailer's fields, counted from the start of the trailer.
constexpr size_t kMarkerAt = 0, kModelKeyAt = 80, kEntryCountAt = 96, kPackageSizeAt = 100;

// fieldAt counts from the trailer's start, which lies kTrailerSize bytes before the package's end,
// so the package must be at least that long; it is taken by value, leaving the caller's bytes
// untouched.
std::string WithTrailerBytes(std::string package, size_t fieldAt, const std::string& bytes) {
  package.replace(package.size() - kTrailerSize + fieldAt, bytes.size(), bytes);
  return package;
}

// Read in the machine's byte order, which on Windows is the least-significant-first order U32
// writes, so values read here can be changed and written back with U32.
uint32_t TrailerField(const std::string& package, size_t fieldAt) {
  uint32_t value;
  std::memcpy(&value, package.data() + package.size() - kTrailerSize + fieldAt, 4);
  return value;
}

// The counts include each text's two-byte zero, because the stored texts carry it.
PackageEntryHeader HeaderOf(const StoredEntry& entry) {
  return {uint32_t(entry.folder.size()), uint32_t(entry.name.size()), uint32_t(entry.data.size())};
}

}  // namespace

// No header is given, so Assemble derives it from these bytes.
StoredEntry Entry(const std::wstring& folder, const std::wstring& name, const std::string& data) {
  return {EntryTextBytes(folder), EntryTextBytes(name), data, std::nullopt};
}

std::string Assemble(const std::vector<StoredEntry>& entries, const std::wstring& modelKey, int32_t version) {
  std::string body;
  for (const StoredEntry& entry : entries) {
    // A given header is written as it is while the bytes after it stay the entry's own; this is
    // how the cases make sizes that disagree with what follows.
    PackageEntryHeader header = entry.header ? *entry.header : HeaderOf(entry);
    body += U32(header.folderBytes) + U32(header.nameBytes) + U32(header.dataBytes);
    body += entry.folder + entry.name + entry.data;
  }
  // packageSize covers the entries and the trailer together, so a package with no entries measures
  // exactly kTrailerSize.
  return body +
         TrailerBytes(modelKey, uint32_t(entries.size()), uint32_t(body.size() + kTrailerSize), version);
}

std::vector<StoredEntry> SoundEntries() {
  using testsupport::ScriptFileBytes;
  return {
      Entry(L"", L"Config.dat", ScriptFileBytes({{L"Button Settings", L"Shared", L"0"}})),
      Entry(L"", L"commands.info", ScriptFileBytes({{L"BCD", L"1", L"Button01"}})),
      Entry(L"Button01\\", L"command.info", ScriptFileBytes({{L"General", L"Version", L"3"}})),
  };
}

// The writer adds files from disk, so each entry's data goes through a numbered source file
// (source1, source2, …) that is deleted once added; workFolder is joined by plain concatenation
// and must end with its separator.
std::string WriteSoundPackage(const std::wstring& workFolder) {
  const std::wstring package = workFolder + L"sound.dat";
  CPackageWriter writer;
  if (!writer.Create(package, false)) throw std::runtime_error("cannot create the sound package");
  int sources = 0;
  for (const StoredEntry& entry : SoundEntries()) {
    const std::wstring source = workFolder + L"source" + std::to_wstring(++sources);
    testsupport::WriteFileBytes(source, entry.data);
    // The stored texts are turned back into strings, because AddFile takes the folder and name as
    // text.
    const std::wstring folder =
        EntryText(reinterpret_cast<const uint8_t*>(entry.folder.data()), entry.folder.size());
    const std::wstring name =
        EntryText(reinterpret_cast<const uint8_t*>(entry.name.data()), entry.name.size());
    if (!writer.AddFile(source, name, folder)) throw std::runtime_error("cannot add an entry");
    DeleteFileW(source.c_str());
  }
  if (!writer.WriteTrailer(kSoundModel, kSoundVersion)) throw std::runtime_error("cannot write the trailer");
  writer.Reset();
  // The package is read back and then deleted, so only its bytes leave this function.
  std::string bytes = testsupport::ReadFileBytes(package);
  DeleteFileW(package.c_str());
  return bytes;
}

// Case names are built distinct from one another, so each case can be told apart in a trace.
std::vector<Case> HostilePackages(const std::string& sound) {
  std::vector<Case> cases;
  auto add = [&cases](const std::string& name, const std::string& bytes) { cases.push_back({name, bytes}); };

  // Cut short anywhere: nothing of a package may be trusted without its end.
  for (size_t length = 0; length < sound.size(); ++length)
    add("truncated-" + std::to_string(length), sound.substr(0, length));

  // The trailer's fields at and beyond their limits.
  const uint32_t size = TrailerField(sound, kPackageSizeAt), count = TrailerField(sound, kEntryCountAt);
  const struct {
    const char* name;
    size_t at;
    uint32_t value;
  } fields[] = {
      {"package-size-0", kPackageSizeAt, 0},
      {"package-size-107", kPackageSizeAt, kTrailerSize - 1},
      {"package-size-108", kPackageSizeAt, kTrailerSize},
      {"package-size-one-less", kPackageSizeAt, size - 1},
      {"package-size-file-length-plus-1", kPackageSizeAt, uint32_t(sound.size() + 1)},
      {"package-size-ffffffff", kPackageSizeAt, 0xFFFFFFFFu},
      {"entry-count-0", kEntryCountAt, 0},
      {"entry-count-one-less", kEntryCountAt, count - 1},
      {"entry-count-one-more", kEntryCountAt, count + 1},
      {"entry-count-ffffffff", kEntryCountAt, 0xFFFFFFFFu},
  };
  // Each field is overwritten with its four bytes as U32 writes them; the 107 and 108 names stand
  // for kTrailerSize−1 and kTrailerSize.
  for (const auto& field : fields) add(field.name, WithTrailerBytes(sound, field.at, U32(field.value)));
  // Only the marker's first two-byte unit changes, to 'f'; the rest of the marker stays as
  // written.
  add("marker-wrong", WithTrailerBytes(sound, kMarkerAt, EntryTextBytes(L"f").substr(0, 2)));
  add("marker-without-zero", WithTrailerBytes(sound, kMarkerAt + 72, EntryTextBytes(L"x").substr(0, 2)));
  // The model key field spans bytes 80 to 95, sixteen bytes or eight UTF-16 units, and "s220s220"
  // fills all eight with no room for a zero.
  add("model-key-without-zero", WithTrailerBytes(sound, kModelKeyAt, Unterminated(L"s220s220")));
  add("model-key-unknown", WithTrailerBytes(sound, kModelKeyAt, EntryTextBytes(L"zz9")));
  // A bare trailer with no entries at all, counted and measured correctly.
  add("no-entries", TrailerBytes(kSoundModel, 0, kTrailerSize, kSoundVersion));

  // One entry whose sizes or texts cannot be trusted; the others stay sound.
  const std::vector<StoredEntry> soundEntries = SoundEntries();
  // Copies the sound entries, swaps in one changed entry and reassembles with a trailer that
  // counts and measures correctly, so only that entry is wrong.
  auto withEntry = [&](size_t index, const StoredEntry& entry) {
    std::vector<StoredEntry> entries = soundEntries;
    entries[index] = entry;
    return Assemble(entries, kSoundModel, kSoundVersion);
  };
  const StoredEntry last = soundEntries.back();
  const PackageEntryHeader lastHeader = HeaderOf(last);
  // Keeps the last entry's bytes but stores the given header in front of them.
  auto withLastHeader = [&](uint32_t folderBytes, uint32_t nameBytes, uint32_t dataBytes) {
    StoredEntry entry = last;
    entry.header = PackageEntryHeader{folderBytes, nameBytes, dataBytes};
    return withEntry(soundEntries.size() - 1, entry);
  };
  // One byte more than is stored, so the data reaches into the trailer's first byte.
  add("data-into-the-trailer",
      withLastHeader(lastHeader.folderBytes, lastHeader.nameBytes, lastHeader.dataBytes + 1));
  add("data-ffffffff", withLastHeader(lastHeader.folderBytes, lastHeader.nameBytes, 0xFFFFFFFFu));
  add("folder-size-ffffffff", withLastHeader(0xFFFFFFFFu, lastHeader.nameBytes, lastHeader.dataBytes));
  // The name claims its own bytes, the data's and two more while the data claims none, so the name
  // runs over the data and ends two bytes into the trailer.
  add("name-size-into-the-trailer",
      withLastHeader(lastHeader.folderBytes, lastHeader.nameBytes + lastHeader.dataBytes + 2, 0));
  add("name-size-7ffffff0", withLastHeader(lastHeader.folderBytes, 0x7FFFFFF0u, lastHeader.dataBytes));
  add("folder-size-0", withLastHeader(0, lastHeader.nameBytes, lastHeader.dataBytes));

  StoredEntry odd = last;
  // One extra byte gives a length no UTF-16 text can have; HeaderOf counts the byte, so the header
  // agrees with the stored bytes.
  odd.folder += 'x';
  add("folder-size-odd", withEntry(soundEntries.size() - 1, odd));
  odd = last;
  odd.name += 'x';
  add("name-size-odd", withEntry(soundEntries.size() - 1, odd));

  StoredEntry text = last;
  text.folder = Unterminated(L"Button01\\");
  add("folder-without-zero", withEntry(soundEntries.size() - 1, text));
  text = last;
  text.name = Unterminated(L"command.info");
  add("name-without-zero", withEntry(soundEntries.size() - 1, text));
  text = last;
  // Two terminated texts back to back, so the name holds a zero before its final one.
  text.name = EntryTextBytes(L"command") + EntryTextBytes(L".info");
  add("name-with-a-zero-inside", withEntry(soundEntries.size() - 1, text));
  text = last;
  text.folder = EntryTextBytes(L"Button01") + EntryTextBytes(L"\\");
  add("folder-with-a-zero-inside", withEntry(soundEntries.size() - 1, text));
  // The same fault, this time in the configuration entry that comes first.
  text = soundEntries.front();
  text.name = Unterminated(L"Config.dat");
  add("config-name-without-zero", withEntry(0, text));

  // Folders and names that would place a file outside the destination, or somewhere else
  // than the name says.
  const struct {
    const char* name;
    const wchar_t* folder;
    const wchar_t* fileName;
  } places[] = {
      {"folder-parent", L"..\\", L"evil.txt"},
      {"folder-up-twice-inside", L"a\\..\\..\\x\\", L"evil.txt"},
      {"folder-deep-parent", L"..\\..\\..\\..\\..\\..\\x\\", L"evil.txt"},
      {"folder-drive", L"C:\\x\\", L"evil.txt"},
      {"folder-drive-relative", L"C:x\\", L"evil.txt"},
      {"folder-unc", L"\\\\server\\share\\x\\", L"evil.txt"},
      {"folder-rooted", L"\\x\\", L"evil.txt"},
      {"folder-rooted-slash", L"/x/", L"evil.txt"},
      {"folder-parent-slash", L"a/../../x/", L"evil.txt"},
      {"folder-device", L"CON\\", L"evil.txt"},
      {"folder-ending-in-a-dot", L"x.\\", L"evil.txt"},
      {"folder-ending-in-a-space", L"x \\", L"evil.txt"},
      {"name-parent", L"", L".."},
      {"name-dot", L"", L"."},
      {"name-empty", L"", L""},
      {"name-with-backslash", L"", L"..\\evil.txt"},
      {"name-with-slash", L"", L"a/evil.txt"},
      {"name-with-a-drive", L"", L"C:evil.txt"},
      {"name-with-a-stream", L"", L"commands.info:evil"},
      {"name-con", L"", L"CON"},
      {"name-nul", L"", L"nul"},
      {"name-com1", L"", L"COM1"},
      {"name-lpt1", L"", L"LPT1"},
      {"name-con-with-extension", L"", L"con.txt"},
      {"name-nul-with-extension", L"", L"NUL.info"},
      {"name-com1-with-extension", L"", L"com1.log"},
      {"name-lpt1-with-extension", L"", L"Lpt1.dat"},
      {"name-ending-in-a-dot", L"", L"evil."},
      {"name-ending-in-a-space", L"", L"evil "},
  };
  // Each case replaces the second entry, commands.info, with a well-formed entry holding "evil",
  // so the folder or name is the only fault.
  for (const auto& place : places) add(place.name, withEntry(1, Entry(place.folder, place.fileName, "evil")));
  // Profile entries go below the common application data folder: the same escape from there.
  add("profile-folder-parent",
      withEntry(1, Entry(L"vsc_norvik\\profiles\\..\\..\\..\\x\\", L"evil.profile", "evil")));

  // The configuration file must come first, under its name.
  std::vector<StoredEntry> reordered = {soundEntries[1], soundEntries[0], soundEntries[2]};
  add("first-entry-not-config", Assemble(reordered, kSoundModel, kSoundVersion));
  // The name only gains a suffix; its data stays that of the configuration file.
  add("config-name-differs", withEntry(0, Entry(L"", L"Config.dat.txt", soundEntries[0].data)));
  return cases;
}

}  // namespace hostile
