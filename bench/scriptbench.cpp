// Times loading and saving a settings file of about 1 MB against the platform's own copy
// of the same file:
//   scriptbench [repetitions]
// Prints "script bytes=<n> lines=<n> load_ms=<ms> save_ms=<ms> copy_ms=<ms> ratio=<load+save over
// copy> median_ratio=<the same of the medians> round_trip_same=<yes|no>" with the best of the
// repetitions.
// Exit status: 0 measured, 1 failed.
#include <windows.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "benchclock.h"
#include "installfixture.h"
#include "scriptfile.h"
#include "testfiles.h"

namespace {

const size_t kFileBytes = 1 << 20;
const int kKeysPerSection = 50;

// Sections of settings as an application writes them: short keys, values of all lengths.
std::string LargeScriptFile(int& lines) {
  std::vector<testsupport::ConfigValue> values;
  size_t estimate = 3;
  lines = 0;
  for (int i = 0; estimate < kFileBytes; ++i) {
    wchar_t section[32], key[32];
    swprintf(section, 32, L"Section %d", i / kKeysPerSection);
    swprintf(key, 32, L"Key%04d", i % kKeysPerSection);
    std::wstring value = L"C:\\Scans\\Destination " + std::to_wstring(i) + L"\\" +
                         std::wstring(size_t(i % 40), L'x');
    if (i % kKeysPerSection == 0) {
      estimate += wcslen(section) + 4;
      ++lines;
    }
    estimate += wcslen(key) + 3 + value.size() + 2;
    ++lines;
    values.push_back({section, key, value});
  }
  return testsupport::ScriptFileBytes(values);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const int repetitions = argc > 1 ? _wtoi(argv[1]) : 7;
  if (repetitions < 1) {
    fprintf(stderr, "usage: scriptbench [repetitions]\n");
    return 1;
  }
  try {
    testsupport::CTempFolder work;
    const std::wstring original = work / L"large.dat", saved = work / L"saved.dat", copied = work / L"copied.dat";
    int lines = 0;
    const std::string bytes = LargeScriptFile(lines);
    testsupport::WriteFileBytes(original, bytes);
    // Both end on an existing file, as a settings file that is saved again does.
    testsupport::WriteFileBytes(saved, "");
    testsupport::WriteFileBytes(copied, "");

    std::vector<double> loads, saves, copies;
    bool sameBytes = true;
    for (int r = 0; r < repetitions; ++r) {
      CDPXScriptFile file;
      bench::CStopwatch load;
      if (!file.LoadFile(original.c_str())) throw std::runtime_error("cannot load the settings file");
      loads.push_back(load.Milliseconds());
      bench::CStopwatch save;
      if (!file.Save(saved.c_str())) throw std::runtime_error("cannot save the settings file");
      saves.push_back(save.Milliseconds());

      bench::CStopwatch copy;
      if (!CopyFileW(original.c_str(), copied.c_str(), FALSE)) throw std::runtime_error("cannot copy");
      copies.push_back(copy.Milliseconds());
      sameBytes = sameBytes && testsupport::ReadFileBytes(saved) == bytes;
    }
    std::vector<double> loadAndSave;
    for (int r = 0; r < repetitions; ++r) loadAndSave.push_back(loads[r] + saves[r]);
    printf(
        "script bytes=%u lines=%d load_ms=%.2f save_ms=%.2f copy_ms=%.3f ratio=%.2f median_ratio=%.2f "
        "round_trip_same=%s\n",
        unsigned(bytes.size()), lines, bench::Best(loads), bench::Best(saves), bench::Best(copies),
        bench::Best(loadAndSave) / bench::Best(copies), bench::Median(loadAndSave) / bench::Median(copies),
        sameBytes ? "yes" : "no");
  } catch (const std::exception& e) {
    fprintf(stderr, "scriptbench: %s\n", e.what());
    return 1;
  }
  return 0;
}
