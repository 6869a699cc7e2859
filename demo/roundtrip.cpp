// pkgdemo: packs a small sample tree into a plain and a self-running package, checks both,
// unpacks them into fresh folders and compares every file with what went in.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "file.h"
#include "package.h"
#include "paths.h"

namespace {

// One file of the sample tree: its folder, ending in a backslash or empty for the top, its name
// and its exact bytes.
struct Sample {
  std::wstring folder, name;
  std::string data;
};

// Built afresh on each call with the same contents, so writing, packing and comparing all see one
// tree.
std::vector<Sample> SampleTree() {
  std::string binary(150 * 1024 + 3, '\0');
  // Byte i is (i*37 + i/251) & 0xff; for i = 251 that is (9287 + 1) & 0xff = 72.
  for (size_t i = 0; i < binary.size(); ++i) binary[i] = char((i * 37 + i / 251) & 0xff);
  return {
      {L"", L"config.dat", "\xef\xbb\xbf[Button Settings]\r\nShared=1\r\n"},
      {L"", L"commands.info", "[Commands]\r\n1=B1\r\n"},
      {L"B1\\", L"command.info", "[Destination]\r\nLocation=C:\\Scans\r\n"},
      {L"B1\\", L"empty.txt", ""},
      {L"Vendor\\profiles\\", L"scan.xml", "<profile><driver><%systemdir%>twain_32</driver></profile>"},
      {L"Vendor\\profiles\\", L"picture.bin", binary},
  };
}

// Writes the bytes as the whole file at path; false only when it cannot be opened.
bool WriteWhole(const std::wstring& path, const std::string& bytes) {
  CFile file;
  if (!file.Open(path.c_str(), CFile::modeCreate | CFile::modeReadWrite)) return false;
  file.Write(bytes.data(), UINT(bytes.size()));
  return true;
}

// found tells an unopenable file from an empty one, since both give no bytes; Read runs only when
// there is something to read.
std::string ReadWhole(const std::wstring& path, bool& found) {
  CFile file;
  found = file.Open(path.c_str(), CFile::modeRead);
  if (!found) return std::string();
  std::string bytes(size_t(file.GetLength()), '\0');
  if (!bytes.empty()) file.Read(&bytes[0], UINT(bytes.size()));
  return bytes;
}

// The 64-bit size from its two 32-bit halves; 0 when the attributes cannot be read.
ULONGLONG FileSize(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return 0;
  return (ULONGLONG(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

const wchar_t* StatusText(PackageStatus status) {
  switch (status) {
    case PackageStatus::Sound:
      return L"sound";
    case PackageStatus::NoPackage:
      return L"no package";
    default:
      return L"damaged";
  }
}

// Packs every sample from under source with its tree folder and name, then writes the trailer; any
// failure before the trailer returns at once, skipping the second Reset.
bool WritePackage(const std::wstring& source, const std::wstring& output, bool selfRunning) {
  CPackageWriter writer;
  writer.Reset();
  if (!writer.Create(output, selfRunning)) {
    wprintf(L"  cannot create %ls\n", output.c_str());
    return false;
  }
  for (const auto& file : SampleTree()) {
    if (!writer.AddFile(source + file.folder + file.name, file.name, file.folder)) {
      wprintf(L"  cannot add %ls%ls\n", file.folder.c_str(), file.name.c_str());
      return false;
    }
  }
  bool written = writer.WriteTrailer(L"DEMO", 3);
  writer.Reset();
  return written;
}

// Checks and unpacks one package; true when every file came out as it went in.
bool Unpack(const std::wstring& package, const std::wstring& destination) {
  CPackageReader reader;
  if (!reader.Open(package)) {
    wprintf(L"  cannot open %ls\n", package.c_str());
    return false;
  }
  std::wstring reason;
  // Only a Sound package is unpacked; the reason is printed only when there is one.
  PackageStatus status = reader.Validate(&reason);
  wprintf(L"  check: %ls%ls%ls\n", StatusText(status), reason.empty() ? L"" : L", ", reason.c_str());
  if (status != PackageStatus::Sound) return false;
  PackageTrailer trailer{};
  reader.ReadTrailer(trailer);
  // The bytes before the package are what is left of the file's size after the trailer's
  // packageSize.
  ULONGLONG size = FileSize(package);
  wprintf(
      L"  file %llu bytes = %llu bytes before the package + %lu bytes of package; model key \"%ls\", "
      L"version %ld, %lu entries\n",
      size, size - trailer.packageSize, (unsigned long)trailer.packageSize, trailer.modelKey,
      (long)trailer.version, (unsigned long)trailer.entryCount);
  auto samples = SampleTree();
  // Entries are taken in the order the samples were added, each compared with the sample at the
  // same position.
  bool allMatch = trailer.entryCount == samples.size();
  for (const auto& sample : samples) {
    std::wstring folder, name, target = destination;
    // One entry that cannot be named or extracted ends the check at once, listing no more.
    if (!reader.PeekEntryNames(folder, name) || !reader.ExtractEntry(target)) {
      wprintf(L"  entry %ls%ls could not be extracted\n", sample.folder.c_str(), sample.name.c_str());
      return false;
    }
    bool found = false;
    // The extracted file is found by the names the reader reported, so a wrong folder or name
    // shows as a mismatch.
    std::string out = ReadWhole(destination + folder + name, found);
    bool match = found && folder == sample.folder && name == sample.name && out == sample.data;
    allMatch = allMatch && match;
    wprintf(L"  %-24ls %-16ls in %7u  out %7u  %ls\n", folder.empty() ? L"(top)" : folder.c_str(),
            name.c_str(), unsigned(sample.data.size()), unsigned(out.size()),
            match ? L"same bytes" : L"MISMATCH");
  }
  return allMatch;
}

// A self-running package starts with the import tool, byte for byte.
bool PrefixIsTheImportTool(const std::wstring& package, const std::wstring& tool) {
  bool foundPackage = false, foundTool = false;
  std::string packageBytes = ReadWhole(package, foundPackage), toolBytes = ReadWhole(tool, foundTool);
  // A package shorter than the tool compares unequal, and a missing file of either kind gives
  // false.
  bool same = foundPackage && foundTool && packageBytes.compare(0, toolBytes.size(), toolBytes) == 0;
  wprintf(L"  first %u bytes: %ls\n", unsigned(toolBytes.size()),
          same ? L"same bytes as cfgunpack.dll" : L"NOT the bytes of cfgunpack.dll");
  return same;
}

int Run(const std::wstring& work) {
  // Each sample is written under work\sample\, its folders made first; a failure returns 1 before
  // any package is made.
  std::wstring source = work + L"sample\\";
  wprintf(L"Sample tree in %ls\n", source.c_str());
  for (const auto& file : SampleTree()) {
    if (!CreateDirectoryTree(source + file.folder, true) ||
        !WriteWhole(source + file.folder + file.name, file.data)) {
      wprintf(L"  cannot write the sample file %ls%ls\n", file.folder.c_str(), file.name.c_str());
      return 1;
    }
    wprintf(L"  %ls%ls (%u bytes)\n", file.folder.c_str(), file.name.c_str(), unsigned(file.data.size()));
  }
  bool ok = true;
  struct {
    const wchar_t* title;
    std::wstring package, destination;
    bool selfRunning;
  } runs[] = {
      {L"Plain package", work + L"package.dat", work + L"out-plain\\", false},
      {L"Self-running package (cfgunpack.dll in front)", work + L"package.exe", work + L"out-self\\", true},
  };
  // Both runs take place even when the first fails; the prefix check follows only a successful
  // self-running round trip.
  for (const auto& run : runs) {
    wprintf(L"\n%ls: %ls\n", run.title, run.package.c_str());
    bool good = WritePackage(source, run.package, run.selfRunning) && Unpack(run.package, run.destination);
    if (good && run.selfRunning) good = PrefixIsTheImportTool(run.package, work + L"cfgunpack.dll");
    wprintf(L"  %ls\n", good ? L"round trip: all files identical" : L"round trip: FAILED");
    ok = ok && good;
  }
  return ok ? 0 : 1;
}

// The writer takes the import tool from beside the running program, and the build
// folder is not ours to write: run a copy of this program from a temporary folder
// with a copy of itself named "cfgunpack.dll" beside it.
int RelaunchFromTemporaryFolder() {
  // Returns the child's exit code, or 1 when the folder or process cannot be prepared.
  std::wstring temp, self;
  GetTempFolder(temp);
  GetModulePath(nullptr, self);
  if (temp.empty() || self.empty()) return 1;
  std::wstring folder = temp + L"pkgdemo\\";
  DeleteTree(folder.c_str());
  std::wstring copy = folder + L"pkgdemo.exe";
  if (!CreateDirectoryTree(folder, true) || !CopyFileW(self.c_str(), copy.c_str(), FALSE) ||
      !CopyFileW(self.c_str(), (folder + L"cfgunpack.dll").c_str(), FALSE)) {
    wprintf(L"cannot prepare %ls\n", folder.c_str());
    return 1;
  }
  // Flushed so this process's buffered output appears before the child's.
  fflush(stdout);
  // The path is quoted in case it holds spaces; --run makes the copy do the work rather than
  // relaunch.
  std::wstring command = L"\"" + copy + L"\" --run";
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(copy.c_str(), &command[0], nullptr, nullptr, TRUE, 0, nullptr, folder.c_str(), &startup,
                      &process)) {
    wprintf(L"cannot start %ls\n", copy.c_str());
    return 1;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return int(code);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  // Without --run first, the program only relaunches itself; the copy works in its own folder,
  // beside cfgunpack.dll.
  if (argc < 2 || std::wstring(argv[1]) != L"--run") return RelaunchFromTemporaryFolder();
  std::wstring folder;
  GetModuleFolder(nullptr, folder);
  int code = 1;
  try {
    code = Run(folder);
  } catch (CException* e) {
    std::wstring message;
    e->GetErrorMessage(message);
    wprintf(L"file error: %ls\n", message.c_str());
    e->Delete();
  }
  wprintf(L"\n%ls\n", code == 0 ? L"pkgdemo: every file came back byte for byte" : L"pkgdemo: FAILED");
  return code;
}
