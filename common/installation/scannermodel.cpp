// The table of scanner models and its lookups by device-type GUID and by model key.
#include "scannermodel.h"

namespace {

const wchar_t kOnepress[] = L"Onepress";

std::wstring TextOrEmpty(const wchar_t* text) { return text ? text : L""; }

}  // namespace

std::shared_ptr<CScannerModel> g_scannerModelOwner(new CScannerModel);
CScannerModel* g_scannerModel = g_scannerModelOwner.get();

CScannerModel::CScannerModel() {
  // Rows sharing a model key (s120, t40, a420) are the same scanner sold under two
  // device types; the package carries only the key, so both must give the same folders.
  AddRow(L"CA32E5B0-634A-4C1E-ADB9-D3338A3ACF3B", L"s120", 0);
  AddRow(L"84B14E2D-68D3-494D-A1CC-29D8DC456631", L"s120", 0);
  AddRow(L"6183F609-A4CD-4363-A172-05A4DEB5B4EB", L"s220", 0);
  AddRow(L"774C0ED7-92BF-45BF-AA98-E3F2057B5E2E", L"t40", 0);
  AddRow(L"919D3647-A7EF-4DE2-BA5A-A34453241F3D", L"t40", 0);
  AddRow(L"F550E43A-910F-43CA-8C45-867FDBD5BCFB", L"t50", 1);
  AddRow(L"4D9473CA-19B0-4428-9F4D-F2B99C3DF957", L"t50pro", 0);
  AddRow(L"68DE7415-6A75-4D61-94C5-EE5CEEAA5CCC", L"a410", 1);
  AddRow(L"4E81882E-6E6B-4997-8ABD-7F5286353513", L"a420", 1);
  AddRow(L"428AC0D9-61A3-45DF-B80C-8411E688863D", L"a420", 1);
  AddRow(L"59EDAA72-34D3-4B93-8303-98D860373DDA", L"k300", 0);
  AddRow(L"1C9DD972-97AA-46A5-A12A-4648BC3CF579", L"k310", 0);
  // The m800 family and the h650 share driver folders that are not named after the model.
  AddRow(L"259A6876-BAC7-4129-8A27-6A6474F244FE", L"m800", 0, L"vsc_norvik\\vsc_m8xx");
  AddRow(L"208E90BA-EECF-4E67-B029-7750F9475EEA", L"m810", 0, L"vsc_norvik\\vsc_m8xx");
  AddRow(L"4597337C-E9B3-490D-A1F7-12BEF20EBDC7", L"d90", 1, L"vsc_norvik\\vsc_d9x\\twain");
  AddRow(L"6CF19A76-1F56-4FA7-8833-366A7932CFDE", L"h650", 0, L"vsc_norvik\\vsc_h6xx");
  // Model names longer than the trailer's seven characters travel under a short key.
  AddRow(L"5C3CDD4B-5ED0-4AD0-914F-B625B56177FA", L"t50netplus", 0, nullptr, L"t50np");
  AddRow(L"8785D3FD-7D31-4882-8497-3518DB33DC01", L"c1200pro", 0, nullptr, L"c12pro");
  AddRow(L"9796DBA2-2AB4-4356-87D1-4FDE1255B11D", L"k9000duplex", 0, nullptr, L"k9kdx");
  AddRow(L"F07F65F7-C008-4CDE-B7AB-F394443BA08F", L"e15", 0);
  AddRow(L"0D794F7C-F200-4417-9F72-08A28D763B72", L"e25", 0);
  AddRow(L"1BB3F8C1-D4F3-4757-95A8-8E4B5A895B98", L"r70", 0);

  AddOtherApplicationRow(L"808CF945-1906-4F5E-AB19-0C7F787FC7AC", L"q10", L"Quillo",
                         L"vsc_norvik\\quillo_q10\\twain", 1);
  AddOtherApplicationRow(L"F806DACE-BD38-4AD1-A103-E3006680AA2E", L"q20", L"Quillo",
                         L"vsc_norvik\\quillo_q20\\twain", 1);
  AddOtherApplicationRow(L"43776B5E-CF8B-453F-9A3B-3D6A5A9C44D9", L"q30", L"Quillo",
                         L"vsc_norvik\\quillo_q30\\twain", 1);
}

void CScannerModel::AddRow(const wchar_t* guid, const wchar_t* modelName, int32_t olderProfileLayout,
                           const wchar_t* driverFolder, const wchar_t* alternativeKey) {
  ScannerModelRow row;
  row.modelName = TextOrEmpty(modelName);
  row.modelKey = alternativeKey ? alternativeKey : row.modelName;
  row.applicationName = kOnepress;
  row.driverFolder = TextOrEmpty(driverFolder);
  if (row.driverFolder.empty()) {
    // The driver keeps older-layout profiles one level deeper, in its "twain" folder.
    row.driverFolder = L"vsc_norvik\\vsc_" + row.modelName;
    if (olderProfileLayout != 0) row.driverFolder += L"\\twain";
  }
  row.olderProfileLayout = olderProfileLayout;
  byGuid_[TextOrEmpty(guid)] = row;
  byKey_[row.modelKey] = row;
}

void CScannerModel::AddOtherApplicationRow(const wchar_t* guid, const wchar_t* modelName,
                                           const wchar_t* applicationName, const wchar_t* driverFolder,
                                           int32_t olderProfileLayout, const wchar_t* alternativeKey) {
  ScannerModelRow row;
  row.modelName = TextOrEmpty(modelName);
  row.modelKey = alternativeKey ? alternativeKey : row.modelName;
  row.applicationName = TextOrEmpty(applicationName);
  row.driverFolder = TextOrEmpty(driverFolder);
  row.olderProfileLayout = olderProfileLayout;
  byGuid_[TextOrEmpty(guid)] = row;
  byKey_[row.modelKey] = row;
}

bool CScannerModel::FindByGuid(const std::wstring& guid, ScannerModelRow& row) const {
  auto it = byGuid_.find(guid);
  if (it == byGuid_.end()) return false;
  row = it->second;
  return true;
}

ScannerModelRow CScannerModel::GetByKey(const std::wstring& modelKey) { return byKey_[modelKey]; }

bool CScannerModel::HasKey(const std::wstring& modelKey) const {
  // An empty row left behind by GetByKey does not make the key known.
  auto it = byKey_.find(modelKey);
  return it != byKey_.end() && !modelKey.empty() && it->second.modelKey == modelKey;
}
