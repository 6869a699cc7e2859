// The detection marker a successful import leaves in the registry, so that a deployment system
// can tell which package a PC holds: the values, and how the values found before are kept.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

struct RegistryValue {
  std::wstring name;
  DWORD type = REG_SZ;
  std::string data;  // as the registry stores it
};

// Below HKEY_LOCAL_MACHINE (its 64-bit view on 64-bit Windows): SOFTWARE\cfgunpack\<model key>.
std::wstring MarkerKeyPath(const std::wstring& modelKey);
// Package: the SHA-256 of the package's payload (lower-case hex); SettingsVersion; ImportedAt:
// UTC, ISO 8601 ("2026-12-13T15:04:05Z"); Status: the import's exit status.
std::vector<RegistryValue> MarkerValues(const std::wstring& packageSha256, int32_t settingsVersion,
                                        const SYSTEMTIME& importedAtUtc, DWORD status);

// Whether the values found say what `wanted` says of the package a PC holds (its Package and
// SettingsVersion); the time and status of the import do not count.
bool NamesSamePackage(const std::vector<RegistryValue>& found, const std::vector<RegistryValue>& wanted);

// The values found at the key before, as the journal keeps them: whether the key was there, and
// each value (one line each). Parse is false for bytes Serialize did not make.
std::string SerializeValues(bool keyExists, const std::vector<RegistryValue>& values);
bool ParseValues(const std::string& bytes, bool& keyExists, std::vector<RegistryValue>& values);

// The platform's side: reads every value of the key; sets the values given (making the key);
// puts the key back as it was (every value as kept, none other; the key gone when it was not there).
bool ReadRegistryValues(const std::wstring& keyPath, bool& keyExists, std::vector<RegistryValue>& values);
bool WriteRegistryValues(const std::wstring& keyPath, const std::vector<RegistryValue>& values);
bool RestoreRegistryValues(const std::wstring& keyPath, bool keyExists, const std::vector<RegistryValue>& values);
