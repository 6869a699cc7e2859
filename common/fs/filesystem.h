// The file-system layer: paths in one normal form, the one folder walker, tree operations
// and entry operations that both programs use. With the file types of fileio.h (a file's
// bytes) and entrysecurity.h (owners and access lists), it is all that calls the platform's
// file functions above the framework.
//
// Errors: nothing here throws. Every operation returns whether it worked and leaves the
// platform's reason in GetLastError(); tree operations also say exactly which entries they
// could not handle.
//
// Links: a link (a reparse point: a junction or a symbolic link, to a folder or a file) is
// an entry in its own right. It is never entered: a walk reports it and does not descend;
// deleting a tree deletes the link, not what it points to; moving a tree moves the link as a
// link, and moving it back restores it as a link; copying a tree copies the link as a link or
// fails. The same holds for the folder an operation is handed. An entry is only ever deleted,
// moved or written through a handle that is shown to be the entry itself and not whatever a
// link leads to; where the platform cannot give such a handle (Wine follows links on every
// call, and shows a link to a file as a plain file), the operation fails instead of acting on
// the far side of the link.
#pragma once
#include <windows.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "fileio.h"
#include "handle.h"

namespace fs {

// A folder in the one form folders travel in: trimmed, backslashes only, ending in exactly
// one backslash; empty for "no folder". Made with Absolute() it is also a full path.
class FolderPath {
 public:
  FolderPath() = default;
  explicit FolderPath(const std::wstring& text);
  static FolderPath Absolute(const std::wstring& text);

  bool IsEmpty() const { return text_.empty(); }
  const std::wstring& Text() const { return text_; }  // with its trailing backslash
  std::wstring Bare() const;                          // without it: the folder as an entry
  FolderPath Sub(const std::wstring& relative) const;
  std::wstring File(const std::wstring& name) const { return text_ + name; }
  FolderPath Parent() const;
  std::wstring Name() const;  // the last part
  bool Contains(const FolderPath& inner) const;  // inner is this folder or below it

 private:
  std::wstring text_;
};

// The absolute form of a path (backslashes, "." and ".." resolved); empty when the
// platform cannot give one.
std::wstring FullPath(const std::wstring& path);
// Whether a full path ("C:\\a\\b", no "." or ".." steps) has a name that the platform's path
// form would change: it strips a trailing dot or space from a name ("Sub." becomes "Sub").
bool HasNameThePlatformChanges(const std::wstring& path);
// The path as this layer hands it to the platform: such a path in the verbatim form that the
// platform takes as it stands ("\\?\\C:\\...\\Sub."), any other as it is.
std::wstring ForPlatform(const std::wstring& path);
// The absolute path of this program (module nullptr) or a module; empty when it cannot
// be had whole.
std::wstring ModulePath(HMODULE module = nullptr);
FolderPath ModuleFolder(HMODULE module = nullptr);
FolderPath TempFolder();
// A new, empty, uniquely named file in `folder` ("<prefix>XXXX.tmp"); empty on failure.
// Made in the folder of the file it will replace, so that the replacing step is a rename.
std::wstring NewTemporaryFile(const FolderPath& folder, const wchar_t* prefix);

// One entry of a folder as a listing shows it.
struct Entry {
  std::wstring name;
  DWORD attributes = 0;
  ULONGLONG size = 0;
  bool IsLink() const { return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }
  bool IsFolder() const { return (attributes & FILE_ATTRIBUTE_DIRECTORY) && !IsLink(); }
  bool IsFile() const { return !(attributes & FILE_ATTRIBUTE_DIRECTORY) && !IsLink(); }
};

// What is at a path, asked of the platform without a search.
enum class Kind {
  Missing,  // nothing there, and every folder above it listed
  File,
  Folder,
  Link,     // a link, to a folder or a file
  Unknown,  // there is something the platform will not say (no access, a dangling link)
};
Kind KindOf(const std::wstring& path, DWORD* attributes = nullptr);
// What KindOf found at a path a moment ago, handed on so that the next step need not ask
// again: under Wine, asking after a name that is not there reads its whole folder.
struct Found {
  Kind kind = Kind::Unknown;
  DWORD attributes = INVALID_FILE_ATTRIBUTES;
};
inline Found Look(const std::wstring& path) {
  Found found;
  found.kind = KindOf(path, &found.attributes);
  return found;
}
bool IsFolder(const std::wstring& path);  // a folder, or a link to one that can be listed
// The size of the file at `path`; false (size unchanged) for a folder or nothing there.
bool FileSize(const std::wstring& path, ULONGLONG& size);

// Lists the entries of `folder` ("." and ".." never), in the platform's order. False when
// the folder cannot be listed; a link handed as folder is listed as the platform sees it,
// so callers that must not enter links ask KindOf first (the tree operations do).
// `visit` returns false to stop the listing.
bool ForEachEntry(const FolderPath& folder, const std::function<bool(const Entry&)>& visit);

// Walks the tree below `root`: every entry with its folder relative to the root ("" or
// "a\\b\\"). Links are reported and never entered. With foldersFirst a folder is reported
// before its contents, otherwise after them. False when a folder could not be listed or
// `visit` returned false.
bool WalkTree(const FolderPath& root, bool foldersFirst,
              const std::function<bool(const std::wstring& relativeFolder, const Entry&)>& visit);

size_t CountFiles(const FolderPath& root);  // files only, links to files included

// `path` with its last part spelled as the folder lists it (letter case, long name); `path`
// itself when nothing is listed there.
std::wstring SpelledOnDisk(const std::wstring& path);
// Whether two paths name one file, as a short name and a long one may.
bool SameEntry(const std::wstring& a, const std::wstring& b);
// Whether `path` names the entry itself: no link on the way to it and none at it. A
// missing entry is not itself.
bool IsEntryItself(const std::wstring& path);
// Whether the open `handle` is the entry at `path`, reached through no link on the way. Asked of the
// handle that is then used, nothing can be put at the path between the check and the use. (A link
// opened as itself stands at its path: its attributes tell it.)
bool HandleIsEntry(HANDLE handle, const std::wstring& path);
// Opens the file at `path` for reading (others may read it too, not change it) when `path`
// names it itself and spells its own name exactly as the disk has it, letter case included.
bool OpenFileAsNamed(const std::wstring& path, InFile& file);
// Opens the entry at `path` itself (a folder too, a link as the link) with `access`, others
// sharing everything; false when it is not there, or a link is on the way to it.
bool OpenEntryItself(const std::wstring& path, DWORD access, CScopedHandle& entry);
// Makes a new file at `path` for writing (others may read it, and rename or delete it), and only
// there: where a link on the way would take it elsewhere, the file goes again and this fails.
bool CreateNewFileAt(const std::wstring& path, OutFile& file);
// Opens a folder itself for making entries in it (see CreateNewFileIn); false when it is not a
// folder, or a link is at it or on the way to it.
bool OpenFolderItself(const std::wstring& folder, CScopedHandle& handle);
// Makes a new file `name` (one name, no folders) for writing in the folder open as `folder`:
// whatever has become of the folder's path meanwhile, the file lands in that very folder.
bool CreateNewFileIn(HANDLE folder, const std::wstring& name, OutFile& file);
// Whether the entry at `path` could be deleted or moved as itself (see above) right now.
bool CanActOnItself(const std::wstring& path);

// Deletes one entry, a file, an empty folder or a link (never what the link leads to).
// clearReadOnly takes the read-only attribute off first. True when it is gone, or was
// never there.
bool RemoveEntry(const std::wstring& path, bool clearReadOnly);
// Renames an entry within its volume, as itself (a link stays a link), and only to `to` itself:
// where a link on the way would take it elsewhere, it stays where it was and this fails. Fails
// when `to` exists, or lies on another volume (GetLastError() then says ERROR_NOT_SAME_DEVICE).
bool MoveEntry(const std::wstring& from, const std::wstring& to);
// Creates a folder and every missing folder above it. True when it is there afterwards.
bool CreateFolders(const FolderPath& folder);
// Creates one folder, whose parent is there; false when anything is at the path.
bool CreateFolder(const std::wstring& path);
// Copies one file (not a link); failIfExists as the platform's copy has it.
bool CopyOneFile(const std::wstring& from, const std::wstring& to, bool failIfExists);
bool SetAttributes(const std::wstring& path, DWORD attributes);
DWORD AttributesOf(const std::wstring& path);  // INVALID_FILE_ATTRIBUTES when unknown
// Reads a whole file (at most 2 GiB) shared for reading and writing.
bool ReadWholeFile(const std::wstring& path, std::string& bytes);
bool SameContents(const std::wstring& a, const std::wstring& b);
// When the entry at `path` was last written; false when the platform will not say.
bool LastWritten(const std::wstring& path, FILETIME& time);

// A file written by appending only, each piece handed to the platform at once (so that it
// outlives the process); Flush also waits for the disk.
class AppendFile {
 public:
  bool CreateNew(const std::wstring& path);  // false when anything is at the path
  bool Append(const std::string& bytes) { return file_.IsOpen() && file_.Write(bytes); }
  bool Flush() { return file_.IsOpen() && file_.Flush(); }
  void Close() { file_.Close(); }
  bool IsOpen() const { return file_.IsOpen(); }

 private:
  OutFile file_;
};

// Makes what was done to the entries of a folder (new names, renames, removals) reach the disk.
bool FlushFolder(const std::wstring& folder);

// Puts the complete file `temporary` in the place of `target` (missing, or a file whose
// attributes it keeps) by a rename within the folder. False when target cannot be replaced: a
// read-only file, a folder or a file another program holds stay as they were, and so does the
// temporary file; GetLastError() then says why.
bool PutInPlace(const std::wstring& temporary, const std::wstring& target);

// A file's new contents, written beside it and put in its place only once complete and on the
// disk: a failure, or a program ended half-way, never leaves the target half-written.
//   Begin (a new file beside the target), Write..., Commit (flush, rename over) or RollBack.
// Without Commit the new file goes again when the object does.
class PendingFile {
 public:
  PendingFile() = default;
  ~PendingFile() { RollBack(); }
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  // `temporary`: the new file's path beside the target, made new here (a name of the caller's,
  // noted first where that matters); empty for a unique name of our own, "cfgXXXX.tmp" (the
  // platform's temporary name). With goesWithProcess
  // the file also goes when the program ends however it ends (killed too), until Commit.
  bool Begin(const std::wstring& target, const std::wstring& temporary = std::wstring(),
             bool goesWithProcess = false);
  bool Write(const void* data, size_t size);
  HANDLE Handle() const { return file_.Handle(); }
  const std::wstring& TemporaryPath() const { return temporary_; }
  // Flushes the new contents to the disk, then puts them in the target's place (PutInPlace).
  // False, with the target as it was, when any step failed; GetLastError() says why.
  bool Commit();
  void RollBack();

 private:
  OutFile file_;
  std::wstring target_, temporary_;
  bool goesWithProcess_ = false;
  DWORD error_ = ERROR_SUCCESS;  // the first write that failed
};

// What a tree operation could not do: the paths it left.
struct TreeResult {
  std::vector<std::wstring> failed;
  bool Complete() const { return failed.empty(); }
};

// Deletes a folder with everything below it, links as links. A root that is a link is
// removed as a link. clearReadOnly also deletes read-only files and folders. A missing
// root is complete.
TreeResult DeleteTree(const FolderPath& root, bool clearReadOnly);
// Copies a tree into `destination` (created when missing; it may not lie inside the
// source). Files keep their attributes; folders get theirs once their contents are in.
TreeResult CopyTree(const FolderPath& source, const FolderPath& destination);

}  // namespace fs
