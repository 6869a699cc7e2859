// Where an import sends each entry of a package, decided on plain values; the engine only
// carries the decision out.
#pragma once
#include <string>

enum class EntryRoute {
  Configuration,  // the package's first entry, merged into the shared configuration
  SettingsFile,   // into the button settings folder the import fills
  ProfileFile,    // below the common application data folder, for the profile set
  OrderFile,      // the profile order file, written only where the machine has none
  OrderFileKept,  // the profile order file, skipped: the machine's own wins
  Refused,        // a first entry that is not the configuration: the package is not imported
};

struct EntrySituation {
  size_t index = 0;                // of the entry in the package, from 0
  bool machineHasOrderFile = false;  // where an order file of this entry would go
};

EntryRoute RouteEntry(const std::wstring& folder, const std::wstring& fileName, const EntrySituation& situation);

// The folders entries land in, in folder form.
struct EntryFolders {
  std::wstring settingsFolder;  // the button settings folder the import fills
  std::wstring commonAppData;   // profiles and the order file lie below it
};
// The full path an entry routed `route` is written to; empty for the routes that write no file
// of the entry's own (the configuration is merged, a kept order file and a refused entry skipped).
std::wstring EntryTarget(EntryRoute route, const EntryFolders& folders, const std::wstring& folder,
                         const std::wstring& fileName);

// Whether an entry's folder and name are a profile's: the driver's folder is "profiles"
// (case-sensitive on purpose: a "Profiles" folder belongs to the button settings).
bool IsProfileEntry(const std::wstring& folder, const std::wstring& fileName);
// The order file's name, or a short (8.3) name the platform may give it, such as
// "PROFIL~1.XML" on Windows or "PROF~1CL.XML" on Wine.
bool IsOrderFileName(const std::wstring& fileName);

extern const wchar_t kOrderFileName[];
