// Whether a package can be imported at all, checked before anything is asked or changed.
#include "packagecheck.h"

#include <cwchar>

#include "entryroute.h"
#include "filesystem.h"
#include "scannermodel.h"
#include "text.h"

// Fills PackageFindings in stages and returns as soon as one fails. The size is taken first,
// whatever follows. An unopenable file gets the platform's message, and an unsound package returns
// with Validate's problem. Only then are the trailer's model and the first entry's route checked,
// leaving the reader open.
PackageFindings InspectPackage(const std::wstring& path, CPackageReader& reader) {
  PackageFindings found;
  fs::FileSize(path, found.size);
  found.readable = reader.Open(path);
  if (!found.readable) {
    found.problem = text::SystemMessage(GetLastError());
    return found;
  }
  found.status = reader.Validate(&found.problem);
  if (found.status != PackageStatus::Sound) return found;
  reader.ReadTrailer(found.trailer);
  found.modelKey = TrailerModelKey(found.trailer);
  found.knownModel = g_scannerModel->HasKey(found.modelKey);
  std::wstring folder, fileName;
  found.startsWithConfig = reader.PeekEntryNames(folder, fileName) &&
                           RouteEntry(folder, fileName, EntrySituation()) == EntryRoute::Configuration;
  return found;
}
