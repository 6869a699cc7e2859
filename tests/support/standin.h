// The configuration program stand-in: copies with a chosen product version, and a running instance.
#pragma once
#include <windows.h>

#include <string>

namespace testsupport {

// The stand-in as built, a Windows path.
std::wstring StandInPath();

// Copies the stand-in to folder + "RUZOZI.exe" and gives it the product version text, in the
// version resource's string table of that name (the application's own is "040904b0").
// Returns the path of the copy; throws std::runtime_error on failure.
std::wstring InstallStandIn(const std::wstring& folder, const std::wstring& productVersion,
                            const std::wstring& stringTable = L"040904b0");

// Replaces the version resource of an executable file.
void SetProductVersion(const std::wstring& executable, const std::wstring& productVersion,
                       const std::wstring& stringTable = L"040904b0");

// A VS_VERSIONINFO block with that product (and file) version in the string table given.
std::string BuildVersionInfo(const std::wstring& productVersion, const std::wstring& stringTable);

// A running stand-in process (its image name is that of the file started); ended on destruction.
class CRunningStandIn {
 public:
  explicit CRunningStandIn(const std::wstring& executable);
  ~CRunningStandIn();
  CRunningStandIn(const CRunningStandIn&) = delete;
  CRunningStandIn& operator=(const CRunningStandIn&) = delete;

  DWORD ProcessId() const { return processId_; }
  // Asks it to close, ends it when it does not, and waits for it.
  void Stop();

 private:
  HANDLE process_ = nullptr;
  DWORD processId_ = 0;
};

}  // namespace testsupport
