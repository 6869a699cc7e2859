// The configuration program stand-in: copies with a chosen product version, and a running instance.
#include "standin.h"

#include <cstdint>
#include <cwchar>
#include <stdexcept>
#include <vector>

#include "standinlocation.h"
#include "testfiles.h"

namespace testsupport {

namespace {

// Reads GetLastError while composing the message, so the code calls it right after the failing
// call.
[[noreturn]] void Fail(const std::string& what, const std::wstring& path) {
  throw std::runtime_error(what + " " + Utf8(path) + " (error " + std::to_string(GetLastError()) + ")");
}

// One node of a version resource: length, value length, type, key, then the value and the
// children, each starting on a 32-bit boundary of the block.
class VersionNode {
 public:
  // The first 6 bytes hold length, value length and type, which Bytes fills in; the key follows as
  // UTF-16 with terminator.
  VersionNode(const std::wstring& key, uint16_t type) : type_(type) {
    bytes_.resize(6);
    AppendText(key);
  }
  VersionNode& Value(const void* data, size_t size, uint16_t valueLength) {
    // Padding is relative to this node's start: the root key "VS_VERSION_INFO" ends at byte 38, so
    // the fixed info starts at 40.
    Align();
    bytes_.append(static_cast<const char*>(data), size);
    valueLength_ = valueLength;
    return *this;
  }
  VersionNode& Text(const std::wstring& text) {
    Align();
    AppendText(text);
    valueLength_ = static_cast<uint16_t>(text.size() + 1);  // in characters, terminator included
    return *this;
  }
  VersionNode& Child(const VersionNode& child) {
    Align();
    // The child's bytes already carry its own filled-in lengths when appended.
    bytes_ += child.Bytes();
    return *this;
  }
  std::string Bytes() const {
    std::string bytes = bytes_;
    // The length covers the node with its children, without padding after the last one.
    Put(bytes, 0, static_cast<uint16_t>(bytes.size()));
    Put(bytes, 2, valueLength_);
    Put(bytes, 4, type_);
    return bytes;
  }

 private:
  static void Put(std::string& bytes, size_t at, uint16_t value) {
    bytes[at] = static_cast<char>(value & 0xFF);
    bytes[at + 1] = static_cast<char>(value >> 8);
  }
  void Align() {
    while (bytes_.size() % 4) bytes_ += '\0';
  }
  void AppendText(const std::wstring& text) {
    for (wchar_t c : text) {
      bytes_ += static_cast<char>(c & 0xFF);
      bytes_ += static_cast<char>(c >> 8);
    }
    bytes_.append(2, '\0');
  }

  std::string bytes_;
  uint16_t valueLength_ = 0;
  uint16_t type_;
};

// Type 1 marks text data.
VersionNode StringValue(const std::wstring& key, const std::wstring& value) {
  VersionNode node(key, 1);
  node.Text(value);
  return node;
}

VS_FIXEDFILEINFO FixedInfo(const std::wstring& version) {
  unsigned parts[4] = {};
  // Parts missing from the text stay 0: "1.6" reads as 1.6.0.0.
  swscanf(version.c_str(), L"%u.%u.%u.%u", &parts[0], &parts[1], &parts[2], &parts[3]);
  VS_FIXEDFILEINFO info = {};
  info.dwSignature = 0xFEEF04BD;
  info.dwStrucVersion = 0x00010000;
  info.dwFileVersionMS = info.dwProductVersionMS = MAKELONG(parts[1], parts[0]);
  info.dwFileVersionLS = info.dwProductVersionLS = MAKELONG(parts[3], parts[2]);
  info.dwFileFlagsMask = 0x3F;
  info.dwFileOS = VOS_NT_WINDOWS32;
  info.dwFileType = VFT_APP;
  return info;
}

// Turns a path of the build machine into the path Wine shows for it.
std::wstring DosPathOfUnixPath(const char* unixPath) {
  using Convert = WCHAR* (*)(const char*);
  // Looked up at run time, so the conversion is used only when Wine's kernel32 exports it.
  auto convert = reinterpret_cast<Convert>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_dos_file_name")));
  if (convert) {
    if (WCHAR* dos = convert(unixPath)) {
      std::wstring path = dos;
      // The converted name is freed from the process heap once copied.
      HeapFree(GetProcessHeap(), 0, dos);
      return path;
    }
  }
  // Otherwise Wine's Z: drive is assumed: "/build/x.exe" becomes "Z:\build\x.exe".
  std::wstring path = L"Z:" + FromUtf8(unixPath);
  for (wchar_t& c : path)
    if (c == L'/') c = L'\\';
  return path;
}

struct CloseSearch {
  DWORD processId;
  bool posted;
};

// Returns TRUE to keep enumerating, so every top-level window of the process gets WM_CLOSE; posted
// records that at least one post succeeded.
BOOL CALLBACK PostCloseToProcessWindows(HWND window, LPARAM context) {
  auto* search = reinterpret_cast<CloseSearch*>(context);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner == search->processId && PostMessageW(window, WM_CLOSE, 0, 0)) search->posted = true;
  return TRUE;
}

}  // namespace

std::string BuildVersionInfo(const std::wstring& productVersion, const std::wstring& stringTable) {
  const VS_FIXEDFILEINFO fixed = FixedInfo(productVersion);
  VersionNode table(stringTable, 1);
  table.Child(StringValue(L"FileDescription", L"Configuration program stand-in for tests"))
      .Child(StringValue(L"FileVersion", productVersion))
      .Child(StringValue(L"ProductVersion", productVersion));
  VersionNode strings(L"StringFileInfo", 1);
  strings.Child(table);

  // The translation names the table's language and code page.
  const unsigned long tableId = wcstoul(stringTable.c_str(), nullptr, 16);
  // The table name is read as hex: "040904B0" gives language 0x0409 and code page 0x04B0.
  const uint16_t translation[2] = {static_cast<uint16_t>(tableId >> 16),
                                   static_cast<uint16_t>(tableId & 0xFFFF)};
  VersionNode var(L"Translation", 0);
  // A binary value, so its length is in bytes: 4.
  var.Value(translation, sizeof translation, sizeof translation);
  VersionNode vars(L"VarFileInfo", 1);
  vars.Child(var);

  VersionNode root(L"VS_VERSION_INFO", 0);
  // The fixed info comes first, then StringFileInfo and VarFileInfo as children.
  root.Value(&fixed, sizeof fixed, sizeof fixed).Child(strings).Child(vars);
  return root.Bytes();
}

void SetProductVersion(const std::wstring& executable, const std::wstring& productVersion,
                       const std::wstring& stringTable) {
  std::string block = BuildVersionInfo(productVersion, stringTable);
  HANDLE update = BeginUpdateResourceW(executable.c_str(), FALSE);
  if (!update) Fail("cannot open the resources of", executable);
  // Same type, name and language as the resource script's: the block is replaced, not added.
  const WORD language = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
  if (!UpdateResourceW(update, RT_VERSION, MAKEINTRESOURCEW(VS_VERSION_INFO), language, &block[0],
                       static_cast<DWORD>(block.size()))) {
    // TRUE discards the pending update, so the file stays unchanged.
    EndUpdateResourceW(update, TRUE);
    Fail("cannot replace the version of", executable);
  }
  if (!EndUpdateResourceW(update, FALSE)) Fail("cannot write the resources of", executable);
}

std::wstring StandInPath() { return DosPathOfUnixPath(kStandInUnixPath); }

std::wstring InstallStandIn(const std::wstring& folder, const std::wstring& productVersion,
                            const std::wstring& stringTable) {
  std::wstring target = folder;
  if (!target.empty() && target.back() != L'\\') target += L'\\';
  MakeFolders(target);
  target += L"RUZOZI.exe";
  if (!CopyFileW(StandInPath().c_str(), target.c_str(), FALSE)) Fail("cannot copy the stand-in to", target);
  // The build tree is read-only for tests: the copy must not keep that attribute.
  SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
  SetProductVersion(target, productVersion, stringTable);
  return target;
}

CRunningStandIn::CRunningStandIn(const std::wstring& executable) {
  // CreateProcessW may write into the command line, so it gets a modifiable copy; the path is
  // quoted for spaces.
  std::wstring commandLine = L"\"" + executable + L"\"";
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info = {};
  if (!CreateProcessW(executable.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &info))
    Fail("cannot start", executable);
  // Only the process handle is kept.
  CloseHandle(info.hThread);
  process_ = info.hProcess;
  processId_ = info.dwProcessId;
  // Waits up to 20 seconds for the program to go idle, so its windows exist when Stop looks for
  // them.
  WaitForInputIdle(process_, 20000);
}

CRunningStandIn::~CRunningStandIn() { Stop(); }

void CRunningStandIn::Stop() {
  // process_ is null after a Stop, so the destructor does nothing after an explicit Stop.
  if (!process_) return;
  CloseSearch search = {processId_, false};
  EnumWindows(PostCloseToProcessWindows, reinterpret_cast<LPARAM>(&search));
  // Falls back to TerminateProcess when no window took WM_CLOSE or the process is still running
  // after 10 seconds.
  if (!search.posted || WaitForSingleObject(process_, 10000) != WAIT_OBJECT_0) {
    TerminateProcess(process_, 1);
    WaitForSingleObject(process_, 10000);
  }
  CloseHandle(process_);
  process_ = nullptr;
}

}  // namespace testsupport
