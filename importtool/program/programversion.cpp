// The running program's own version, as its version resource gives it.
#include "programversion.h"

#include <windows.h>
// after windows.h: the version resource's layout
#include <winver.h>

#include <cstring>

std::wstring ProgramVersionText() {
  // Read straight from the resource: the version functions would have to be loaded from a
  // DLL, and a self-running package must load as few as it can.
  HMODULE self = GetModuleHandleW(nullptr);
  HRSRC found = FindResourceW(self, MAKEINTRESOURCEW(VS_VERSION_INFO), RT_VERSION);
  HGLOBAL loaded = found ? LoadResource(self, found) : nullptr;
  const auto* block = loaded ? static_cast<const unsigned char*>(LockResource(loaded)) : nullptr;
  // The block starts with its three sizes and the key "VS_VERSION_INFO", padded to four bytes;
  // the fixed part follows.
  const size_t offset = (6 + sizeof(L"VS_VERSION_INFO") + 3) & ~size_t(3);
  if (!block || SizeofResource(self, found) < offset + sizeof(VS_FIXEDFILEINFO)) return std::wstring();
  VS_FIXEDFILEINFO info;
  std::memcpy(&info, block + offset, sizeof(info));
  if (info.dwSignature != 0xFEEF04BD) return std::wstring();
  return std::to_wstring(HIWORD(info.dwFileVersionMS)) + L"." +
         std::to_wstring(LOWORD(info.dwFileVersionMS)) + L"." +
         std::to_wstring(HIWORD(info.dwFileVersionLS)) + L"." + std::to_wstring(LOWORD(info.dwFileVersionLS));
}
