// Folder texts: the normal form, parents, path splitting, path variables and the folder
// tokens of profile files.
#include "foldertext.h"
#include "fuzz_support.h"
#include "text.h"

namespace {

constexpr wchar_t kSystemDirToken[] = L"<%systemdir%>";

bool IsNormalFolder(const std::wstring& folder) {
  std::wstring again = folder;
  NormalizeFolder(again);
  return again == folder && (folder.empty() || folder.back() == L'\\');
}

void CheckFolder(const std::wstring& path) {
  std::wstring folder = path;
  NormalizeFolder(folder);
  FUZZ_CHECK(IsNormalFolder(folder));
  FUZZ_CHECK(folder.empty() == text::Trim(path).empty());

  // Each parent is a shorter folder that starts the child, so climbing ends.
  std::wstring child = folder, parent;
  for (size_t steps = 0; !child.empty(); ++steps) {
    GetParentFolder(child, parent);
    FUZZ_CHECK(IsNormalFolder(parent));
    FUZZ_CHECK(parent.size() < child.size() && child.compare(0, parent.size(), parent) == 0);
    FUZZ_CHECK(steps <= folder.size());
    child = parent;
  }

  std::wstring drive, dir, name, extension;
  SplitPath(path, drive, dir, name, extension);
  FUZZ_CHECK(drive.size() <= 2 && dir.size() <= 255 && name.size() <= 255 && extension.size() <= 255);
  FUZZ_CHECK(extension.empty() || extension[0] == L'.');
  FUZZ_CHECK(name.find_first_of(L"\\/") == std::wstring::npos);
  GetFolderOfPath(path, folder);
  FUZZ_CHECK(IsNormalFolder(folder));
}

void CheckVariables(const std::vector<std::wstring>& fields) {
  // Fields after the first come in name/value pairs; the first is the text to expand.
  CPathVariables variables;
  for (size_t i = 1; i + 1 < fields.size(); i += 2) variables.SetVariable(fields[i], fields[i + 1]);
  const std::wstring& input = fields[0];
  std::wstring expanded = variables.Expand(input);
  FUZZ_CHECK(IsNormalFolder(expanded));
  if (input.find(L'%') == std::wstring::npos) {
    std::wstring plain = text::ToUpperCrt(input);
    NormalizeFolder(plain);
    FUZZ_CHECK(expanded == plain);
  }
}

void CheckFolderTokens(const std::vector<std::wstring>& fields) {
  const std::wstring& contents = fields[0];
  const std::wstring windows = fields.size() > 1 ? fields[1] : L"C:\\Windows";
  const std::wstring shared = fields.size() > 2 ? fields[2] : L"C:\\ProgramData";
  std::wstring inserted = InsertFolderTokensInText(contents, windows, shared);
  std::wstring expanded = ExpandFolderTokensInText(inserted, windows, shared);
  // Exporting puts tokens in, importing on the same machine takes them out: the text comes
  // back in lower case, unless a text already looks like a token or the shared folder's
  // text can be found inside the system token.
  for (const std::wstring* t : {&contents, &windows, &shared})
    if (t->find_first_of(L"<>") != std::wstring::npos) return;
  const std::wstring lowShared = text::ToLowerCrt(shared);
  if (!lowShared.empty() && std::wstring(kSystemDirToken).find(lowShared) != std::wstring::npos) return;
  FUZZ_CHECK(expanded == text::ToLowerCrt(text::ToLowerCrt(contents)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::wstring> fields = Fields(Units(data, size));
  for (const std::wstring& field : fields) CheckFolder(field);
  CheckVariables(fields);
  CheckFolderTokens(fields);
  return 0;
}
