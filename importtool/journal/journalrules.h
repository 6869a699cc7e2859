// The change journal's rules on plain values: how a manifest is written and whether what is read
// back can be believed, and where an import may change anything at all.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "scannermodel.h"

namespace journal {

// What a note says was there before the change it stands for, and so how that change is undone.
enum class NoteKind {
  NewFile,    // nothing was at the place: undone by removing what is there
  NewFolder,  // no folder was at the place: undone by removing the folder with all in it
  Moved,      // the entry at the place (file, folder or link) went to the copy: moved back
  Copied,     // the file at the place was copied to the copy first: the copy takes its place again
  Registry,   // the import's own registry key ("HKLM\..."): the copy holds its values as they were
};
const wchar_t* KindName(NoteKind kind);

struct Note {
  NoteKind kind = NoteKind::NewFile;
  std::wstring place;  // absolute; a folder ends with a backslash
  std::wstring copy;   // "kept\<number>" inside the journal, for Moved and Copied; empty otherwise
};

// The copy a note names: the journal's own numbered copy, nothing else.
std::wstring CopyName(unsigned number);
bool IsCopyName(const std::wstring& copy);

// The manifest: a header, then one line per note, each ending with a check (CRC-32) over its own
// text and the check before it, so that a note cut short, edited, left out or moved is told from
// a complete one.
//   cfgunpack journal 2 <TAB> model key <TAB> journal id <TAB> check CR LF
//   number <TAB> kind <TAB> place <TAB> copy <TAB> check CR LF
// Texts are UTF-8; numbers count from 1. `check` carries the chain from line to line.
std::string HeaderLine(const std::wstring& modelKey, const std::wstring& id, uint32_t& check);
std::string NoteLine(size_t number, const Note& note, uint32_t& check);

enum class ManifestState {
  Complete,     // every line checks out
  TornTail,     // the last note was being written (cut short, or zeros): its change was not made
  TornHeader,   // the header was being written: no note was ever on the disk
  OtherFormat,  // a journal this program does not write, or a newer one
  Damaged,      // a line that does not check out, with more after it: edited, not torn
};
struct Manifest {
  ManifestState state = ManifestState::Damaged;
  std::wstring modelKey;
  std::wstring id;
  std::vector<Note> notes;  // the complete notes, in their order
  std::wstring problem;     // what was wrong, for the log
};
// A power cut leaves what was written since the last flush lost, cut short, or as zeros: a tail
// of one partial line followed by zeros (or nothing) counts as torn, anything else as damaged.
Manifest ReadManifest(const std::string& bytes);

// The folders an import of one model may change: each lies below a base folder of the machine
// (common documents, common application data) that the import never changes itself.
struct Place {
  std::wstring base;    // folder form, ends with a backslash ("HKLM\" for the registry)
  std::wstring folder;  // below base, folder form
};
using Places = std::vector<Place>;
// The shared settings folder (the configuration, both button settings folders), the driver's
// profile folder (profiles, the order file) and the folder the import removes when it is done.
// A place whose names are empty is left out: it would be the base folder itself. And the
// registry key of the model's detection marker (HKLM\<markerKey>), when one is given.
Places PlacesOf(const ScannerModelRow& row, const std::wstring& commonDocuments, const std::wstring& commonAppData,
                const std::wstring& markerKey = std::wstring());
// Whether a note of `kind` may name `place`: an absolute path in plain form (no ".", "..", "/" or
// stray ":"), inside one of the places or, for a new folder, on the way to one below its base.
bool MayChange(const Places& places, NoteKind kind, const std::wstring& place);

uint32_t Crc32(const void* data, size_t size, uint32_t crc = 0);

}  // namespace journal
