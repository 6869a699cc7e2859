// Console program that lays out an installation in the Wine prefix it runs in, for program
// tests and the demo:
//   mkinstall <model key> <program folder | -> <version | -> <shared: 1 | 0 | none | nofile> [options]
// Options: --installed-version N, --onepress-dir TEXT, --settings-dir TEXT, --no-profiles,
// --no-order-file, --no-settings.
// Prints the folders it used as "name=value" lines. Exit status: 0 done, 1 failed, 2 bad arguments.
#include <windows.h>

#include <cstdio>
#include <stdexcept>
#include <string>

#include "installfixture.h"
#include "testfiles.h"

namespace {

// Prints the problem, then the usage line, and returns 2, so every check can end with return
// Usage(...).
int Usage(const char* problem) {
  fprintf(stderr, "mkinstall: %s\n", problem);
  fprintf(
      stderr,
      "usage: mkinstall <model key> <program folder|-> <version|-> <1|0|none|nofile> [--installed-version N]"
      " [--onepress-dir TEXT] [--settings-dir TEXT] [--no-profiles] [--no-order-file] [--no-settings]\n");
  return 2;
}

void Print(const char* name, const std::wstring& value) {
  printf("%s=%s\n", name, testsupport::Utf8(value).c_str());
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  using namespace testsupport;
  // Model key, program folder, version and shared setting are all required; options start at the
  // fifth argument.
  if (argc < 5) return Usage("too few arguments");
  const std::wstring key = argv[1];
  // Checked first, so GetByKey is only asked for a key the table has.
  if (!g_scannerModel->HasKey(key)) return Usage("unknown model key");
  const std::wstring programFolder = std::wstring(argv[2]) == L"-" ? L"" : argv[2];
  InstallationSpec spec = TypicalInstallation(g_scannerModel->GetByKey(key), programFolder);
  spec.applicationVersion = std::wstring(argv[3]) == L"-" ? L"" : argv[3];
  const std::wstring shared = argv[4];
  if (shared == L"1")
    spec.shared = SharedSetting::Yes;
  else if (shared == L"0")
    spec.shared = SharedSetting::No;
  else if (shared == L"none")
    spec.shared = SharedSetting::KeyAbsent;
  else if (shared == L"nofile")
    spec.shared = SharedSetting::NoConfigFile;
  else
    return Usage("shared must be 1, 0, none or nofile");

  // An option that takes a value consumes the next argument through ++i. Given as the last
  // argument, hasValue is false and it falls through to the error, e.g. a trailing
  // "--settings-dir".
  for (int i = 5; i < argc; ++i) {
    const std::wstring option = argv[i];
    const bool hasValue = i + 1 < argc;
    if (option == L"--installed-version" && hasValue) {
      // _wtoi yields 0 for text that is not a number; the version applies to every command folder.
      const int version = _wtoi(argv[++i]);
      for (CommandSpec& command : spec.commands) command.version = version;
    } else if (option == L"--onepress-dir" && hasValue) {
      spec.writeTpxIni = true;
      spec.onepressDir = argv[++i];
    } else if (option == L"--settings-dir" && hasValue) {
      spec.writeTpxIni = true;
      spec.settingsDir = argv[++i];
    } else if (option == L"--no-profiles") {
      // Without profiles there is no order file either.
      spec.profiles.clear();
      spec.writeOrderFile = false;
    } else if (option == L"--no-order-file") {
      spec.writeOrderFile = false;
    } else if (option == L"--no-settings") {
      spec.commands.clear();
      spec.settingsFiles.clear();
      spec.writeCommandsInfo = false;
    } else {
      return Usage("unknown option or missing value");
    }
  }
  // Checked after the options because --onepress-dir and --settings-dir set writeTpxIni, and both
  // files belong in the program folder.
  if ((spec.writeTpxIni || !spec.applicationVersion.empty()) && programFolder.empty())
    return Usage("TPX.ini and RUZOZI.exe need a program folder");

  try {
    const Installation installation = LayOutInstallation(spec);
    // One "name=value" line per folder, in this fixed order, for the caller to read.
    Print("program", installation.programFolder);
    Print("sharedsettings", installation.sharedSettingsFolder);
    Print("config", installation.sharedConfigPath);
    Print("settings", installation.settingsFolder);
    Print("profiles", installation.profileFolder);
    Print("order", installation.orderFilePath);
  } catch (const std::exception& e) {
    fprintf(stderr, "mkinstall: %s\n", e.what());
    return 1;
  }
  return 0;
}
