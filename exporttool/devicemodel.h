// Which scanner model the installation serves, from the device type in "TPX.dat".
#pragma once
#include <string>

#include "scannermodel.h"

// Reads key "Type" of section "Device" of folder + "TPX.dat" and looks the device type up
// in the model table; false when the file, the key or a matching row is missing.
bool FindDeviceModelIn(const std::wstring& folder, ScannerModelRow& row);

// The same beside the running program, where the installation keeps "TPX.dat".
bool FindDeviceModel(ScannerModelRow& row);
