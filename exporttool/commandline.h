// The switches of a command-line export and how they map onto the dialog's options.
#pragma once
#include <string>
#include <vector>

#include "buttonoptions.h"

struct ExportRequest {
  enum class Access { Unchanged, Allow, Deny };
  enum class Maintain { Unchanged, Shared, PerUser };
  enum class FlyBy { Unchanged, Show, Suppress };

  bool help = false;
  std::wstring outputPath;
  bool plain = false;  // /dat
  int buttons = 0;     // /buttons:<n>; 0 = all of the model's
  Access access = Access::Unchanged;
  std::vector<int> restricted;  // /allow:<list>
  Maintain maintain = Maintain::Unchanged;
  FlyBy flyBy = FlyBy::Unchanged;
  bool fileNamingOnly = false;  // /namingonly
  bool useMySettings = false;   // /current
};

// Reads the switches (not the program name). False with a one-line reason when a
// switch is unknown, malformed, repeated or contradicts another.
bool ParseExportArguments(const std::vector<std::wstring>& arguments, ExportRequest& request,
                          std::wstring& error);

// The trimmed value of the first well-formed /<name>:<value> with a value, also among
// switches that are refused otherwise; empty when there is none.
std::wstring FindSwitchValue(const std::vector<std::wstring>& arguments, const wchar_t* name);
// Whether /<name> without a value is among the arguments.
bool HasSwitch(const std::vector<std::wstring>& arguments, const wchar_t* name);

// The file of the first well-formed /log:<file>, also among switches that are refused
// otherwise, so that the log records the refusal; empty when there is none.
std::wstring FindLogPath(const std::vector<std::wstring>& arguments);

// The options the dialog would hold for this request on a model with buttonCount
// buttons; false with a reason when a button number is outside 1 to buttonCount.
bool MakeButtonOptions(const ExportRequest& request, int buttonCount, ButtonOptions& options,
                       std::wstring& error);

std::wstring ExportUsageText();
