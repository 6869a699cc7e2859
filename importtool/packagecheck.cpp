// Whether a package can be imported at all, checked before anything is asked or changed.
#include "packagecheck.h"

#include <cwchar>

#include "scannermodel.h"
#include "text.h"

bool IsImportablePackage(const std::wstring& path, PackageTrailer& trailer) {
  CPackageReader reader;
  if (!reader.Open(path) || reader.Validate() != PackageStatus::Sound) return false;
  reader.ReadTrailer(trailer);
  const std::wstring modelKey = TrailerModelKey(trailer);
  if (!g_scannerModel->HasKey(modelKey)) return false;
  std::wstring folder, fileName;
  return reader.PeekEntryNames(folder, fileName) && text::EqualNoCase(fileName, L"Config.dat");
}
