// Whether a package can be imported at all, checked before anything is asked or changed.
#pragma once
#include <cstdint>
#include <string>

#include "package.h"

// What a look at a package file found, before anything trusts it.
struct PackageFindings {
  bool readable = false;  // the file could be opened
  uint64_t size = 0;      // of the whole file, in bytes
  PackageStatus status = PackageStatus::NoPackage;
  std::wstring problem;           // why the package is not sound, or why the file cannot be read
  PackageTrailer trailer{};       // read only from a sound package
  std::wstring modelKey;          // the trailer's, up to its end
  bool knownModel = false;        // a model this program knows
  bool startsWithConfig = false;  // the first entry is the configuration file

  // Sound, of a known model, and starting with the configuration file.
  bool IsImportable() const {
    return readable && status == PackageStatus::Sound && knownModel && startsWithConfig;
  }
};

// Checks the package file whole (every entry inside the file and naming a safe place); reads
// the model and the first entry's name only from a sound package. The reader is left on it,
// open: an import that follows reads it without checking it again.
PackageFindings InspectPackage(const std::wstring& path, CPackageReader& reader);
