// Settings packages an import must refuse, made at test time: every truncation of a small
// sound package, trailer fields at their limits, entries whose sizes or texts cannot be
// trusted, entries that try to leave their destination, a first entry that is not the
// configuration file.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "packageformat.h"

namespace hostile {

// One entry as stored: its texts' bytes exactly as they appear in the file, so that a case
// may store a text without its zero or with an odd length. The header normally follows
// from the byte counts; `header` replaces it.
struct StoredEntry {
  std::string folder;
  std::string name;
  std::string data;
  std::optional<PackageEntryHeader> header;
};

// An entry with well-formed texts (each ended by its zero).
StoredEntry Entry(const std::wstring& folder, const std::wstring& name, const std::string& data);

// Entries back to back and a trailer that counts them and measures them.
std::string Assemble(const std::vector<StoredEntry>& entries, const std::wstring& modelKey, int32_t version);

// The small sound package every case starts from: the configuration file, a settings file
// and one in a sub-folder.
std::vector<StoredEntry> SoundEntries();
constexpr wchar_t kSoundModel[] = L"s220";
constexpr int32_t kSoundVersion = 3;

struct Case {
  std::string name;  // fit for a file name
  std::string bytes;
};

// SoundEntries() written by the package writer, through source files in `workFolder`;
// throws std::runtime_error when the writer fails.
std::string WriteSoundPackage(const std::wstring& workFolder);

// The refused set, built from `sound`, the bytes of SoundEntries() as a package.
std::vector<Case> HostilePackages(const std::string& sound);

}  // namespace hostile
