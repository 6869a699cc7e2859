// The detection marker in the registry: its values, and keeping and putting back what was there.
#include "detectionmarker.h"

#include <cstdlib>

#include "codepage.h"
#include "text.h"

namespace {

// The 64-bit view where there is one: the same key for every deployment tool that reads it.
constexpr REGSAM kView = KEY_WOW64_64KEY;

// Returns the string's wide characters as raw bytes together with their terminating zero, so "ab"
// gives six bytes on Windows, where wchar_t is two bytes wide.
std::string BytesOfText(const std::wstring& text) {
  // With its terminating zero, as the registry keeps a string.
  return std::string(reinterpret_cast<const char*>(text.c_str()), (text.size() + 1) * sizeof(wchar_t));
}

// Gives two lower-case digits per byte, high nibble first: byte 0x3a gives "3a", and empty input
// gives an empty string.
std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : bytes) {
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  return hex;
}

// Reverses Hex, but accepts only lower-case digits, so "3A" is refused. Odd lengths fail before
// anything is written, and a bad pair fails with the bytes read so far left in `bytes`.
bool FromHex(const std::string& hex, std::string& bytes) {
  if (hex.size() % 2) return false;
  bytes.clear();
  auto nibble = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1; };
  for (size_t i = 0; i < hex.size(); i += 2) {
    const int high = nibble(hex[i]), low = nibble(hex[i + 1]);
    if (high < 0 || low < 0) return false;
    bytes += char(high * 16 + low);
  }
  return true;
}

// Closes the key on every return path of the functions below, including their early failures.
struct ScopedKey {
  HKEY key = nullptr;
  ~ScopedKey() {
    if (key) RegCloseKey(key);
  }
};

}  // namespace

// The path is relative to HKEY_LOCAL_MACHINE; modelKey is appended as it stands, so any backslash
// in it names a deeper subkey.
std::wstring MarkerKeyPath(const std::wstring& modelKey) { return L"SOFTWARE\\cfgunpack\\" + modelKey; }

std::vector<RegistryValue> MarkerValues(const std::wstring& packageSha256, int32_t settingsVersion,
                                        const SYSTEMTIME& importedAtUtc, DWORD status) {
  // The time is zero-padded field by field and has no milliseconds, for example
  // 2026-03-05T07:08:09Z.
  const std::wstring at = text::Format(L"%04d-%02d-%02dT%02d:%02d:%02dZ", importedAtUtc.wYear, importedAtUtc.wMonth,
                                       importedAtUtc.wDay, importedAtUtc.wHour, importedAtUtc.wMinute,
                                       importedAtUtc.wSecond);
  // A negative version wraps, so -1 is stored as 0xFFFFFFFF; both DWORDs are stored as their four
  // bytes in memory order, which is what REG_DWORD holds on Windows.
  const DWORD version = DWORD(settingsVersion);
  return {
      {L"Package", REG_SZ, BytesOfText(packageSha256)},
      {L"SettingsVersion", REG_DWORD, std::string(reinterpret_cast<const char*>(&version), sizeof version)},
      {L"ImportedAt", REG_SZ, BytesOfText(at)},
      {L"Status", REG_DWORD, std::string(reinterpret_cast<const char*>(&status), sizeof status)},
  };
}

// Matches names without regard to case, and the last value of a name in each list wins. A name
// missing from either list, or a differing type or byte, gives false: a found SettingsVersion of 3
// against a wanted 4 fails even when Package is equal.
bool NamesSamePackage(const std::vector<RegistryValue>& found, const std::vector<RegistryValue>& wanted) {
  for (const wchar_t* name : {L"Package", L"SettingsVersion"}) {
    const RegistryValue* have = nullptr;
    const RegistryValue* want = nullptr;
    for (const RegistryValue& value : found)
      if (text::EqualNoCase(value.name, name)) have = &value;
    for (const RegistryValue& value : wanted)
      if (text::EqualNoCase(value.name, name)) want = &value;
    if (!have || !want || have->type != want->type || have->data != want->data) return false;
  }
  return true;
}

std::string SerializeValues(bool keyExists, const std::vector<RegistryValue>& values) {
  // Names and data are written as hex so that tabs or line breaks inside them cannot split a line.
  // A value "A" of type REG_DWORD (4) with data 01 00 00 00 gives "41\t4\t01000000\r\n".
  std::string bytes = keyExists ? "key\r\n" : "no key\r\n";
  for (const RegistryValue& value : values) {
    std::string name;
    TextToMultiByte(value.name.c_str(), name, kCodePageUtf8);
    bytes += Hex(name) + "\t" + std::to_string(value.type) + "\t" + Hex(value.data) + "\r\n";
  }
  return bytes;
}

bool ParseValues(const std::string& bytes, bool& keyExists, std::vector<RegistryValue>& values) {
  values.clear();
  // The first line must be exactly "key" or "no key", and without any line break the bytes are
  // refused.
  size_t end = bytes.find("\r\n");
  if (end == std::string::npos) return false;
  const std::string first = bytes.substr(0, end);
  if (first != "key" && first != "no key") return false;
  keyExists = first == "key";
  // Each line must end in CRLF, so bytes left after the last CRLF make the whole parse fail.
  for (size_t at = end + 2; at < bytes.size(); at = end + 2) {
    end = bytes.find("\r\n", at);
    if (end == std::string::npos) return false;
    const std::string line = bytes.substr(at, end - at);
    // A line without two tabs is refused. A third tab ends up inside the data hex, where FromHex
    // then rejects it.
    const size_t tab1 = line.find('\t'), tab2 = line.find('\t', tab1 == std::string::npos ? 0 : tab1 + 1);
    if (tab2 == std::string::npos) return false;
    RegistryValue value;
    std::string name;
    if (!FromHex(line.substr(0, tab1), name) || !FromHex(line.substr(tab2 + 1), value.data)) return false;
    MultiByteToText(name.c_str(), value.name, kCodePageUtf8);
    const std::string type = line.substr(tab1 + 1, tab2 - tab1 - 1);
    // Keeping the type to nine digits keeps it below 10^9, so strtoul cannot overflow a DWORD.
    if (type.empty() || type.size() > 9 || type.find_first_not_of("0123456789") != std::string::npos) return false;
    value.type = DWORD(std::strtoul(type.c_str(), nullptr, 10));
    values.push_back(value);
  }
  return true;
}

bool ReadRegistryValues(const std::wstring& keyPath, bool& keyExists, std::vector<RegistryValue>& values) {
  values.clear();
  ScopedKey key;
  // A missing key counts as success with keyExists false and no values, while any other failure to
  // open returns false.
  const LONG opened = RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, KEY_READ | kView, &key.key);
  keyExists = opened == ERROR_SUCCESS;
  if (!keyExists) return opened == ERROR_FILE_NOT_FOUND;
  // Each index is read twice: first for the data size only, then for the data into a buffer of
  // that size. The 16384-character buffer holds the registry's longest value name plus its zero.
  for (DWORD index = 0;; ++index) {
    wchar_t name[16384];
    DWORD nameLength = 16384, type = 0, size = 0;
    LONG read = RegEnumValueW(key.key, index, name, &nameLength, nullptr, &type, nullptr, &size);
    if (read == ERROR_NO_MORE_ITEMS) return true;
    if (read != ERROR_SUCCESS) return false;
    RegistryValue value;
    value.name.assign(name, nameLength);
    value.type = type;
    value.data.assign(size, '\0');
    // The first call overwrote nameLength with the name's length, so it must be reset to the
    // buffer size before the second call.
    nameLength = 16384;
    read = RegEnumValueW(key.key, index, name, &nameLength, nullptr, &type,
                         size ? reinterpret_cast<BYTE*>(&value.data[0]) : nullptr, &size);
    if (read != ERROR_SUCCESS) return false;
    // The second call reports the size it actually wrote, which is the length kept.
    value.data.resize(size);
    values.push_back(value);
  }
}

bool WriteRegistryValues(const std::wstring& keyPath, const std::vector<RegistryValue>& values) {
  ScopedKey key;
  // Creates the key when it is missing. If a value fails to be set, the values already set stay in
  // place, and the failure code is left in GetLastError.
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, nullptr, 0, KEY_READ | KEY_WRITE | kView, nullptr,
                      &key.key, nullptr) != ERROR_SUCCESS)
    return false;
  for (const RegistryValue& value : values) {
    const LONG set = RegSetValueExW(key.key, value.name.c_str(), 0, value.type,
                                    reinterpret_cast<const BYTE*>(value.data.data()), DWORD(value.data.size()));
    if (set != ERROR_SUCCESS) {
      SetLastError(DWORD(set));
      return false;
    }
  }
  // Success also requires the key to be flushed, so the values are on the disk before this
  // returns.
  return RegFlushKey(key.key) == ERROR_SUCCESS;
}

bool RestoreRegistryValues(const std::wstring& keyPath, bool keyExists, const std::vector<RegistryValue>& values) {
  if (!keyExists) {
    // A key that was absent before is deleted again, and a key that is already gone counts as
    // success.
    const LONG deleted = RegDeleteKeyExW(HKEY_LOCAL_MACHINE, keyPath.c_str(), kView, 0);
    return deleted == ERROR_SUCCESS || deleted == ERROR_FILE_NOT_FOUND;
  }
  bool existsNow = false;
  std::vector<RegistryValue> now;
  // The current values are read first so that those written since the values were kept can be
  // found and removed.
  if (!ReadRegistryValues(keyPath, existsNow, now)) return false;
  ScopedKey key;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, nullptr, 0, KEY_READ | KEY_WRITE | kView, nullptr,
                      &key.key, nullptr) != ERROR_SUCCESS)
    return false;
  // Values made since go; those kept come back.
  for (const RegistryValue& value : now) {
    bool kept = false;
    // Names are compared without regard to case. Each value found now whose name is not among the
    // kept values is deleted; the kept values are then rewritten as they were, so keyExists with
    // an empty list leaves the key in place but empty.
    for (const RegistryValue& old : values) kept = kept || text::EqualNoCase(old.name, value.name);
    if (!kept && RegDeleteValueW(key.key, value.name.c_str()) != ERROR_SUCCESS) return false;
  }
  return WriteRegistryValues(keyPath, values);
}
