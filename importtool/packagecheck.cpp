// Whether a package can be imported at all, checked before anything is asked or changed.
#include "packagecheck.h"

#include <cwchar>

#include "scannermodel.h"
#include "text.h"

bool IsImportablePackage(const std::wstring& path, PackageTrailer& trailer) {
  CPackageReader reader;
  if (!reader.Open(path) || reader.Validate() != PackageStatus::Sound) return false;
  reader.ReadTrailer(trailer);
  std::wstring modelKey(trailer.modelKey, wcsnlen(trailer.modelKey, kMaxModelKeyLength + 1));
  if (!g_scannerModel->HasKey(modelKey)) return false;
  std::wstring folder, fileName;
  return reader.PeekEntryNames(folder, fileName) && text::EqualNoCase(fileName, L"Config.dat");
}
