// What the export knows of the import tool on this machine: where an import of a model keeps
// its journal while it works, the lock a running import holds, and whether either is there.
#pragma once
#include <string>

#include "filesystem.h"

// One import at a time on the machine, whatever its model: two models can share a profile
// folder, and each import rewrites the profile order there.
constexpr wchar_t kImportLockName[] = L"Global\\cfgunpack-import";

// The folder that holds the journals of imports (one per model): below the common application
// data folder, outside everything an import changes, the same for every administrator. Empty
// when that folder is unknown.
fs::FolderPath ImportJournalsFolder();
// Where the journal of an import of the model lives while the import works; empty as above.
fs::FolderPath ImportJournalHome(const std::wstring& modelKey);
// The name of that journal's folder: the key's letters and digits, anything else a dash (the key
// comes from a package).
std::wstring ImportJournalName(const std::wstring& modelKey);

enum class ImportActivity {
  None,
  Pending,  // an import was ended half-way: its journal waits for the next import to put it back
  Running,
};

// What the machine's import lock says.
enum class ImportLockState {
  Absent,   // nobody has the lock open
  Free,     // it exists, and nobody holds it
  Held,     // an import holds it
  Unknown,  // it exists, but the platform will not let this program look
};

// The decision on what was found. journalHome: what is at the model's journal home (Unknown
// also when there is no home to look at). Anything but a confirmed absence of the journal
// counts as pending; a lock that may be held counts as a running import.
ImportActivity JudgeImportActivity(fs::Kind journalHome, ImportLockState lock);

// The edge: looks at the lock (without keeping it) and the model's journal home.
ImportLockState ProbeImportLock();
ImportActivity ImportPendingOrRunning(const std::wstring& modelKey);
