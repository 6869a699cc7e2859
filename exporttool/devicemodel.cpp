// Finds the installation's scanner model by the device type recorded in "TPX.dat".
#include "devicemodel.h"

#include "filesystem.h"
#include "scriptfile.h"
#include "text.h"

bool FindDeviceModelIn(const std::wstring& folder, ScannerModelRow& row) {
  std::wstring type;
  CDPXScriptFile device;
  if (device.LoadFile((folder + L"TPX.dat").c_str())) device.GetValue(L"Type", type, false, L"Device");
  // The table files device types in upper case and matches exactly.
  return g_scannerModel->FindByGuid(text::ToUpperCrt(type), row);
}

bool FindDeviceModel(ScannerModelRow& row) { return FindDeviceModelIn(fs::ModuleFolder().Text(), row); }
