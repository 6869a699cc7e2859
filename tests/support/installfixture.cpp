// Lays out an installation of the button application for one scanner model in the current
// Wine prefix: shared configuration, files beside the program, button settings, profiles.
#include "installfixture.h"

#include <windows.h>

#include <stdexcept>

#include "installation.h"
#include "standin.h"
#include "testfiles.h"

namespace testsupport {

namespace {

// Leaves an empty folder empty, so an empty program folder still means "none" in
// LayOutInstallation; "C:\App" becomes "C:\App\".
std::wstring WithBackslash(std::wstring folder) {
  if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
  return folder;
}

// Escapes only ampersand, less-than and greater-than for element text, e.g. "Black & White"
// becomes "Black &amp; White".
std::wstring EscapeXml(const std::wstring& text) {
  std::wstring escaped;
  for (wchar_t c : text) {
    if (c == L'&')
      escaped += L"&amp;";
    else if (c == L'<')
      escaped += L"&lt;";
    else if (c == L'>')
      escaped += L"&gt;";
    else
      escaped += c;
  }
  return escaped;
}

// The read-only attribute is cleared first because DeleteFileW refuses read-only files. A file or
// folder that is already missing counts as removed, so a layout can be written over an earlier
// one.
void RemoveFile(const std::wstring& path) {
  SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  if (!DeleteFileW(path.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND &&
      GetLastError() != ERROR_PATH_NOT_FOUND)
    throw std::runtime_error("cannot delete " + Utf8(path));
}

// NoConfigFile deletes any earlier file instead of writing one. KeyAbsent writes the file without
// the "Shared" key. Yes and No write "1" or "0" as its first value, so with the typical values it
// shares one "[Button Settings]" header with "ID".
void WriteSharedConfig(const InstallationSpec& spec, const std::wstring& path) {
  if (spec.shared == SharedSetting::NoConfigFile) {
    RemoveFile(path);
    return;
  }
  std::vector<ConfigValue> values;
  if (spec.shared != SharedSetting::KeyAbsent)
    values.push_back({L"Button Settings", L"Shared", spec.shared == SharedSetting::Yes ? L"1" : L"0"});
  values.insert(values.end(), spec.configValues.begin(), spec.configValues.end());
  WriteFileBytes(path, ScriptFileBytes(values));
}

// Each of the three files is either written or removed, so a folder left by an earlier layout
// never keeps one the spec leaves out. With writeTpxIni set and neither directory given, "TPX.ini"
// holds only the byte-order mark.
void WriteProgramFolder(const InstallationSpec& spec, const std::wstring& folder) {
  MakeFolders(folder);
  if (spec.writeTpxIni) {
    std::vector<ConfigValue> values;
    if (spec.onepressDir) values.push_back({L"Environment", L"OnepressDir", *spec.onepressDir});
    if (spec.settingsDir) values.push_back({L"Environment", L"SettingsDir", *spec.settingsDir});
    WriteFileBytes(folder + L"TPX.ini", ScriptFileBytes(values));
  } else {
    RemoveFile(folder + L"TPX.ini");
  }
  if (spec.writeTpxDat) {
    // An explicit deviceGuid wins; otherwise GuidOfModel picks the model's GUID and throws when
    // the table has none.
    const std::wstring guid = spec.deviceGuid.empty() ? GuidOfModel(spec.row.modelKey) : spec.deviceGuid;
    WriteFileBytes(folder + L"TPX.dat",
                   ScriptFileBytes({{L"Device", L"Type", guid}, {L"Device", L"Port", L"USB"}}));
  } else {
    RemoveFile(folder + L"TPX.dat");
  }
  if (spec.applicationVersion.empty())
    RemoveFile(folder + L"RUZOZI.exe");
  else
    InstallStandIn(folder, spec.applicationVersion);
}

void WriteSettings(const InstallationSpec& spec, const std::wstring& folder) {
  MakeFolders(folder);
  // Lists each command's folder under its key, e.g. "[BCD]" then "1 = Button01" and "2 = Button02"
  // for the typical spec. When this is switched off, the command folders below are still written.
  if (spec.writeCommandsInfo) {
    std::vector<ConfigValue> bcd;
    for (const CommandSpec& command : spec.commands) bcd.push_back({L"BCD", command.bcdKey, command.folder});
    WriteFileBytes(folder + L"commands.info", ScriptFileBytes(bcd));
  }
  for (const CommandSpec& command : spec.commands) {
    // The display name comes from the key, so key "2" gives "Button 2".
    std::vector<ConfigValue> values = {{L"General", L"Version", std::to_wstring(command.version)},
                                       {L"General", L"Name", L"Button " + command.bcdKey}};
    if (!command.location.empty()) values.push_back({L"Destination", L"Location", command.location});
    values.push_back({L"Destination", L"FileType", L"pdf"});
    WriteFileBytes(folder + command.folder + L"\\command.info", ScriptFileBytes(values));
  }
  // Further files are written after the command files, so they may be placed inside the command
  // folders.
  for (const FileSpec& file : spec.settingsFiles) WriteFileBytes(folder + file.relativePath, file.bytes);
}

void WriteProfiles(const InstallationSpec& spec, const Installation& installation) {
  const std::wstring& folder = installation.profileFolder;
  std::vector<std::wstring> listed;
  for (const ProfileSpec& profile : spec.profiles) {
    // The older layout keeps a script-format ".profile" beside an ".xml" description; the newer
    // one puts the whole profile as XML into the ".profile".
    if (spec.row.olderProfileLayout) {
      WriteFileBytes(folder + profile.id + L".profile",
                     ScriptFileBytes({{L"HEADER", L"l_en_usa", profile.displayName},
                                      {L"HEADER", L"l_de_deu", profile.displayName},
                                      {L"SCAN", L"Resolution", L"300"},
                                      {L"SCAN", L"ColorMode", L"24"}}));
      WriteFileBytes(folder + profile.id + L".xml", Utf8(ProfileDescriptionXml(profile.displayName)));
    } else {
      WriteFileBytes(folder + profile.id + L".profile", Utf8(NewerProfileXml(profile.displayName)));
    }
    // Only listed profiles reach the order file, in spec order; unlisted ones exist on disk but
    // are not named there.
    if (profile.listed) listed.push_back(profile.id);
  }
  if (spec.writeOrderFile) WriteFileBytes(installation.orderFilePath, Utf8(OrderFileText(listed)));
  for (const FileSpec& file : spec.profileFiles) WriteFileBytes(folder + file.relativePath, file.bytes);
}

}  // namespace

// A section header is written only when the section differs from the previous value's, so values
// must be grouped: sections A, A, B give two headers, but A, B, A give three. No values give the
// mark alone.
std::string ScriptFileBytes(const std::vector<ConfigValue>& values) {
  std::wstring text;
  const std::wstring* section = nullptr;
  for (const ConfigValue& value : values) {
    if (!section || *section != value.section) text += L"[" + value.section + L"]\r\n";
    section = &value.section;
    text += value.key + L" = " + value.value + L"\r\n";
  }
  // The three leading bytes are the UTF-8 byte-order mark.
  return "\xEF\xBB\xBF" + Utf8(text);
}

std::wstring ProfileDescriptionXml(const std::wstring& displayName) {
  return L"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
         L"<ProfileDescription>\r\n"
         L"\t<Name>" +
         EscapeXml(displayName) +
         L"</Name>\r\n"
         L"\t<DriverFolder>" +
         GetWindowsFolder() +
         L"twain_32\\vsc_norvik\\</DriverFolder>\r\n"
         L"\t<ColorTable>" +
         GetCommonAppDataFolder() +
         L"vsc_norvik\\color\\default.icm</ColorTable>\r\n"
         L"</ProfileDescription>\r\n";
}

std::wstring NewerProfileXml(const std::wstring& displayName) {
  return L"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
         L"<TwainProfile>\r\n"
         L"\t<Header>\r\n"
         L"\t\t<Name>" +
         EscapeXml(displayName) +
         L"</Name>\r\n"
         L"\t\t<Version>2</Version>\r\n"
         L"\t</Header>\r\n"
         L"\t<Scan>\r\n"
         L"\t\t<Resolution>300</Resolution>\r\n"
         L"\t</Scan>\r\n"
         L"</TwainProfile>\r\n";
}

// Empty ids give "<profileorder>\n</profileorder>"; each id is inserted as it is.
std::wstring OrderFileText(const std::vector<std::wstring>& ids) {
  std::wstring text = L"<profileorder>\n";
  for (const std::wstring& id : ids) text += L"\t<id>" + id + L"</id>\n";
  return text + L"</profileorder>";
}

// Returns the first match in the order RowsByGuid yields, so a model with several GUIDs always
// gets the same one.
std::wstring GuidOfModel(const std::wstring& modelKey) {
  for (const auto& [guid, row] : g_scannerModel->RowsByGuid())
    if (row.modelKey == modelKey) return guid;
  throw std::runtime_error("no device type for model " + Utf8(modelKey));
}

InstallationSpec TypicalInstallation(const ScannerModelRow& row, const std::wstring& programFolder) {
  InstallationSpec spec;
  spec.row = row;
  spec.programFolder = programFolder;
  spec.shared = SharedSetting::No;
  // Shared is set to No, so Config.dat carries "Shared = 0" ahead of these values.
  spec.configValues = {{L"Button Settings", L"ID", L"{6B1F0C2E-5A7D-4E44-9C0B-2F7A1D3E8B90}"},
                       {L"Buttons", L"Number", L"9"},
                       {L"Menu", L"HideConfig", L"0"},
                       {L"Menu", L"DisplayFileNamingOnly", L"0"}};
  const std::wstring scans = GetCommonDocumentsFolder() + L"Scans\\";
  // Both commands are version 3 and store into folders below the common documents "Scans" folder.
  spec.commands = {{L"1", L"Button01", 3, scans + L"Color\\"}, {L"2", L"Button02", 3, scans + L"Gray\\"}};
  spec.settingsFiles = {
      {L"preferences.dat", ScriptFileBytes({{L"General", L"Language", L"en"}, {L"General", L"Sound", L"1"}})},
      {L"Button01\\naming.dat",
       ScriptFileBytes({{L"Naming", L"Prefix", L"Scan"}, {L"Naming", L"Counter", L"1"}})}};
  // All three profiles keep listed at its default, so the order file names all of them.
  spec.profiles = {{L"scan01", L"Color Document"}, {L"scan02", L"Black and White"}, {L"scan03", L"Photo"}};
  return spec;
}

// The settings folder is looked up only after the shared config and program folder exist. The
// profile paths depend only on the row's driver folder and layout.
Installation LayOutInstallation(const InstallationSpec& spec) {
  Installation installation;
  installation.programFolder = WithBackslash(spec.programFolder);
  installation.sharedSettingsFolder = GetSharedSettingsFolder(spec.row);
  installation.sharedConfigPath = GetSharedConfigPath(spec.row);
  MakeFolders(installation.sharedSettingsFolder);
  WriteSharedConfig(spec, installation.sharedConfigPath);
  if (!installation.programFolder.empty()) WriteProgramFolder(spec, installation.programFolder);

  // The settings go where the library's discovery looks for them, given what was just written.
  installation.settingsFolder = installation.programFolder.empty()
                                    ? GetSettingsFolder(spec.row)
                                    : GetSettingsFolder(spec.row, installation.programFolder);
  // Throws before anything is written below a relative path.
  if (installation.settingsFolder.empty()) throw std::runtime_error("no settings folder");
  WriteSettings(spec, installation.settingsFolder);

  installation.profileFolder = GetCommonAppDataFolder() + spec.row.driverFolder + L"\\profiles\\";
  // With olderProfileLayout the order file sits directly in the profile folder, otherwise in its
  // "ui" subfolder.
  installation.orderFilePath = installation.profileFolder +
                               (spec.row.olderProfileLayout ? L"profileorder.xml" : L"ui\\profileorder.xml");
  WriteProfiles(spec, installation);
  return installation;
}

}  // namespace testsupport
