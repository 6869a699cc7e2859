// Times the import's configuration merge for 100 and for 1,000 keys, and checks that the
// merge, which saves once, writes what saving after every key writes:
//   mergebench [repetitions]
// Prints "merge keys=<n> best_ms=<ms> median_ms=<ms> eager_ms=<ms> same_as_eager=<yes|no>" per
// size and "merge ratio=<1000 over 100, best times>". Exit status: 0 measured, 1 failed.
#include <windows.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "benchclock.h"
#include "exception.h"
#include "extractsetting.h"
#include "installation.h"
#include "package.h"
#include "scriptfile.h"
#include "testfiles.h"

namespace {

using testsupport::CTempFolder;

const wchar_t kModelKey[] = L"s220";
const int kKeysPerSection = 20;

struct Setting {
  std::wstring section, key, value;
};

// The import's own merge of a package's configuration into this machine's shared one.
class CConfigurationMerge : public CExtractSetting {
 public:
  bool Merge(const std::wstring& packagePath) {
    if (!reader.Open(packagePath) || reader.Validate() != PackageStatus::Sound) return false;
    PackageTrailer trailer;
    reader.ReadTrailer(trailer);
    model = g_scannerModel->GetByKey(kModelKey);
    return InstallConfiguration();
  }

 protected:
  void OnExtractBegin() override {}
  void OnExtractEnd() override {}
  void OnExtractFile(const std::wstring&) override {}
};

std::wstring Name(const wchar_t* stem, int number) {
  wchar_t text[32];
  swprintf(text, 32, L"%ls%04d", stem, number);
  return text;
}

// The package's configuration: every key of every section, in file order.
std::vector<Setting> SourceSettings(int keys) {
  std::vector<Setting> settings;
  for (int i = 0; i < keys; ++i) {
    const std::wstring section = Name(L"Section", i / kKeysPerSection), key = Name(L"Key", i % kKeysPerSection);
    settings.push_back({section, key, L"new value of " + section + L" " + key});
  }
  return settings;
}

// The machine's configuration: the first half of the sections with every other key, so
// that the merge changes some keys, adds others and appends whole sections.
std::vector<Setting> DestinationSettings(int keys) {
  std::vector<Setting> settings = {{L"Button Settings", L"Shared", L"0"}};
  for (const Setting& s : SourceSettings(keys / 2))
    if (s.key.back() % 2 == 0) settings.push_back({s.section, s.key, L"old value"});
  return settings;
}

// Applies the settings to the file in order; with `eager`, the file is saved after each.
bool Apply(CDPXScriptFile& file, const std::vector<Setting>& settings, bool eager) {
  if (!eager) file.BeginDeferredSave();
  bool set = true;
  for (const Setting& s : settings) set = file.SetValue(s.key, s.value, false, s.section) && set;
  return (eager || file.EndDeferredSave()) && set;
}

std::string MakeScriptFile(const std::wstring& path, const std::vector<Setting>& settings) {
  DeleteFileW(path.c_str());
  CDPXScriptFile file;
  file.fileName = path;
  if (!Apply(file, settings, false)) throw std::runtime_error("cannot write " + testsupport::Utf8(path));
  return testsupport::ReadFileBytes(path);
}

struct MergeSize {
  int keys = 0;
  std::wstring package;
  std::string destination;
  std::vector<double> times;
  std::string merged;
};

void PreparePackage(MergeSize& size, const CTempFolder& work) {
  const std::wstring n = std::to_wstring(size.keys);
  const std::wstring source = work / (L"source" + n + L".dat");
  MakeScriptFile(source, SourceSettings(size.keys));
  size.destination = MakeScriptFile(work / (L"destination" + n + L".dat"), DestinationSettings(size.keys));
  size.package = work / (L"package" + n + L".dat");
  CPackageWriter writer;
  if (!writer.CreateWithPrefix(size.package, L"") || !writer.AddFile(source, L"Config.dat", L"") ||
      !writer.WriteTrailer(kModelKey, 3))
    throw std::runtime_error("cannot write the package");
}

double TimeMerge(MergeSize& size, const std::wstring& sharedConfig) {
  testsupport::WriteFileBytes(sharedConfig, size.destination);
  CConfigurationMerge merge;
  bench::CStopwatch watch;
  bool merged = false;
  try {
    merged = merge.Merge(size.package);
  } catch (CException* e) {
    e->Delete();
  }
  const double ms = watch.Milliseconds();
  if (!merged) throw std::runtime_error("the merge failed");
  size.merged = testsupport::ReadFileBytes(sharedConfig);
  return ms;
}

// The same changes, saved after every key, on a copy of the machine's configuration.
// A package without an identifier leaves the merged one blank, as the import does.
double TimeEagerMerge(const MergeSize& size, const CTempFolder& work, std::string& bytes) {
  const std::wstring path = work / (L"eager" + std::to_wstring(size.keys) + L".dat");
  testsupport::WriteFileBytes(path, size.destination);
  std::vector<Setting> settings = SourceSettings(size.keys);
  settings.push_back({L"Button Settings", L"ID", L""});
  CDPXScriptFile file;
  bench::CStopwatch watch;
  if (!file.LoadFile(path.c_str()) || !Apply(file, settings, true))
    throw std::runtime_error("the merge with a save per key failed");
  const double ms = watch.Milliseconds();
  bytes = testsupport::ReadFileBytes(path);
  return ms;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const int repetitions = argc > 1 ? _wtoi(argv[1]) : 7;
  if (repetitions < 1) {
    fprintf(stderr, "usage: mergebench [repetitions]\n");
    return 1;
  }
  try {
    CTempFolder work;
    const ScannerModelRow model = g_scannerModel->GetByKey(kModelKey);
    testsupport::MakeFolders(GetSharedSettingsFolder(model));
    const std::wstring sharedConfig = GetSharedConfigPath(model);
    std::vector<MergeSize> sizes(2);
    sizes[0].keys = 100;
    sizes[1].keys = 1000;
    for (MergeSize& size : sizes) PreparePackage(size, work);
    // Alternating sizes spreads whatever else the machine does over both.
    for (int r = 0; r < repetitions; ++r)
      for (MergeSize& size : sizes) size.times.push_back(TimeMerge(size, sharedConfig));
    for (const MergeSize& size : sizes) {
      std::string eager;
      const double eagerMs = TimeEagerMerge(size, work, eager);
      printf("merge keys=%d best_ms=%.2f median_ms=%.2f eager_ms=%.1f same_as_eager=%s\n", size.keys,
             bench::Best(size.times), bench::Median(size.times), eagerMs, eager == size.merged ? "yes" : "no");
    }
    printf("merge ratio=%.2f\n", bench::Best(sizes[1].times) / bench::Best(sizes[0].times));
  } catch (const std::exception& e) {
    fprintf(stderr, "mergebench: %s\n", e.what());
    return 1;
  }
  return 0;
}
