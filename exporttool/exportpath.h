// Choosing and checking the path of the package file: the default name, the folder
// and the extension rules that the dialog and the command line share.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "outputguard.h"

// ".exe" for a self-running package, ".dat" for a plain one.
std::wstring RequiredExportExtension(bool selfRunning);

// "OPSettings_" + yyyymmdd + extension.
std::wstring DefaultExportFileName(int year, int month, int day, bool selfRunning);

// Completes a missing extension (or a bare dot) with the required one and accepts the
// required one in any case. False with the message the user sees otherwise.
bool CheckExportExtension(std::wstring& path, bool selfRunning, std::wstring& message);

enum class FolderState { Usable, Missing, Invalid };

// Whether folder is an absolute folder in normal form (no relative part, no "." or
// "..", no doubled separator, below 260 characters) and whether it exists. `folder`
// comes back trimmed and ending with a backslash.
FolderState ExamineExportFolder(std::wstring& folder);

// The question asked before a missing folder is created.
std::wstring CreateFolderQuestion(const std::wstring& folder);

// A usable folder passes; a missing one is created when `confirmCreate` agrees
// (whether or not creating works, as the package creation reports that later).
bool ValidateExportFolder(const std::wstring& folder,
                          const std::function<bool(const std::wstring& question)>& confirmCreate);

// Whether a package path is longer than the export can write: the path itself, or its
// folder with the name of the temporary file the package is first written to.
bool IsExportPathTooLong(const std::wstring& path);

// Every check the export makes on a chosen path before anything is written, in the
// dialog's order; path may be completed. An output at a guarded place is refused before
// a missing folder is created for it. False with the message to show.
bool PrepareExportPath(std::wstring& path, bool selfRunning, const std::vector<GuardedPlace>& guarded,
                       const std::function<bool(const std::wstring& question)>& confirmCreate,
                       std::wstring& message);
