// Lays out a typical installation with many scanner profiles, for the benchmark:
//   benchinstall <model key> <program folder> <number of profiles>
// The profiles are named "bench0001" and on, each with a display name of its own, and all
// listed in the order file. Prints the folders it used as "name=value" lines, like mkinstall.
// Exit status: 0 done, 1 failed, 2 bad arguments.
#include <windows.h>

#include <cstdio>
#include <stdexcept>
#include <string>

#include "installfixture.h"
#include "testfiles.h"

int wmain(int argc, wchar_t** argv) {
  using namespace testsupport;
  if (argc != 4 || !g_scannerModel->HasKey(argv[1]) || _wtoi(argv[3]) < 0) {
    fprintf(stderr, "usage: benchinstall <model key> <program folder> <number of profiles>\n");
    return 2;
  }
  InstallationSpec spec = TypicalInstallation(g_scannerModel->GetByKey(argv[1]), argv[2]);
  const int count = _wtoi(argv[3]);
  for (int i = 1; i <= count; ++i) {
    wchar_t id[16];
    swprintf(id, 16, L"bench%04d", i);
    spec.profiles.push_back({id, std::wstring(L"Benchmark profile ") + (id + 5)});
  }
  try {
    const Installation installation = LayOutInstallation(spec);
    printf("program=%s\n", Utf8(installation.programFolder).c_str());
    printf("settings=%s\n", Utf8(installation.settingsFolder).c_str());
    printf("profiles=%s\n", Utf8(installation.profileFolder).c_str());
    printf("config=%s\n", Utf8(installation.sharedConfigPath).c_str());
  } catch (const std::exception& e) {
    fprintf(stderr, "benchinstall: %s\n", e.what());
    return 1;
  }
  return 0;
}
