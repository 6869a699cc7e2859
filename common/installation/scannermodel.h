// The table of scanner models: device-type GUID and model key to the names the
// installation's folders are built from.
#pragma once
#include <memory>
#include <cstdint>
#include <map>
#include <string>

struct ScannerModelRow {
  std::wstring modelKey;  // at most 7 characters: it travels in the package trailer
  std::wstring modelName;
  std::wstring applicationName;
  std::wstring driverFolder;  // relative to the common application data folder
  int32_t olderProfileLayout = 0;
};

class CScannerModel {
 public:
  CScannerModel();  // fills the table

  void AddRow(const wchar_t* guid, const wchar_t* modelName, int32_t olderProfileLayout,
              const wchar_t* driverFolder = nullptr, const wchar_t* alternativeKey = nullptr);
  void AddOtherApplicationRow(const wchar_t* guid, const wchar_t* modelName, const wchar_t* applicationName,
                              const wchar_t* driverFolder, int32_t olderProfileLayout,
                              const wchar_t* alternativeKey = nullptr);
  // Exact match: callers upper-case the GUID first.
  bool FindByGuid(const std::wstring& guid, ScannerModelRow& row) const;
  // Adds an empty row under an unknown key and returns it.
  ScannerModelRow GetByKey(const std::wstring& modelKey);
  // Whether the table knows the key; adds nothing, and an empty row left by GetByKey does not count.
  bool HasKey(const std::wstring& modelKey) const;

  const std::map<std::wstring, ScannerModelRow>& RowsByGuid() const { return byGuid_; }
  const std::map<std::wstring, ScannerModelRow>& RowsByKey() const { return byKey_; }

 private:
  std::map<std::wstring, ScannerModelRow> byGuid_;
  std::map<std::wstring, ScannerModelRow> byKey_;
};

// The program's one registry, made during static initialisation.
extern std::shared_ptr<CScannerModel> g_scannerModelOwner;
extern CScannerModel* g_scannerModel;
