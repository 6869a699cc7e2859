// Whether a package can be imported at all, checked before anything is asked or changed.
#include "packagecheck.h"

#include <cwchar>

#include "file.h"
#include "scannermodel.h"
#include "text.h"

// Fills the findings in stages and returns at the first stage that fails, so later fields keep
// their defaults: a package that is not sound carries no trailer, model or first-entry result.
PackageFindings InspectPackage(const std::wstring& path) {
  PackageFindings found;
  CFileFind file;
  if (file.FindFile(path)) {
    file.FindNextFile();
    if (!file.IsDirectory()) found.size = file.GetLength();
  }
  CPackageReader reader;
  found.readable = reader.Open(path);
  if (!found.readable) return found;
  found.status = reader.Validate(&found.problem);
  if (found.status != PackageStatus::Sound) return found;
  reader.ReadTrailer(found.trailer);
  // The key field is scanned for its end no further than kMaxModelKeyLength + 1 characters, so a
  // field without a terminating zero still yields a bounded key.
  found.modelKey.assign(found.trailer.modelKey, wcsnlen(found.trailer.modelKey, kMaxModelKeyLength + 1));
  found.knownModel = g_scannerModel->HasKey(found.modelKey);
  std::wstring folder, fileName;
  found.startsWithConfig =
      reader.PeekEntryNames(folder, fileName) && text::EqualNoCase(fileName, L"Config.dat");
  return found;
}
