// Whether a package can be imported at all, checked before anything is asked or changed.
#pragma once
#include <string>

#include "package.h"

// True when the file holds a whole, sound package (every entry inside the file and
// naming a safe place), of a model this program knows, whose first entry is the
// configuration file; `trailer` then holds its trailer.
bool IsImportablePackage(const std::wstring& path, PackageTrailer& trailer);
