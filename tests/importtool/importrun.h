// The import program's own procedure run in this process on a package file, with what a
// user would see recorded, and the parts of the machine an import may touch.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "importlock.h"
#include "installfixture.h"
#include "runcontext.h"
#include "testfiles.h"

struct ImportOutcome {
  int status = -1;                      // the program's exit status
  std::vector<std::wstring> boxes;      // message box texts, in order
  std::vector<std::wstring> questions;  // the confirmation dialog's text, each time it showed
  std::vector<std::wstring> files;      // the engine's progress: one name per entry handled
};

// As the program runs it for its own file. When the confirmation dialog shows, `answer` is
// pressed: IDOK ("Yes") or IDCANCEL ("No"). Message boxes are answered with OK.
// `lockWait`: how long the import waits for another import of the model.
ImportOutcome RunImport(const std::wstring& packagePath, bool silent, int answer = IDCANCEL,
                        DWORD lockWait = kImportWaitMilliseconds);
// The whole run of the program's command line (`arguments` after the program's name) on the
// package, recorded as above; the status is the exit code. `station`: the window station the
// run finds itself on, the real one when null.
ImportOutcome RunCommandLineOf(const std::vector<std::wstring>& arguments, const std::wstring& packagePath,
                               int answer = IDCANCEL, const WindowStation* station = nullptr);

// Everything an import may touch, by full path: the common documents and application data
// folders, the installation's settings folder, the temporary folder (without `except`, a
// folder of the test's own in it), and the names at the top of the system drive.
testsupport::TreeListing MachineListing(const testsupport::Installation& installation,
                                        const std::wstring& except = L"");
// Only the temporary folder, without `except`.
testsupport::TreeListing TempListing(const std::wstring& except = L"");
