// Folders and paths in one include: folder texts, path variables and the folder-token text
// substitutions (foldertext.h), folder trees (foldertree.h), the program's own location and
// the temporary folder (modulefolders.h), the folder tokens of profile files
// (foldertokens.h) and code-page conversion (codepage.h). Each is implemented in the .cpp
// file of its header's name.
#pragma once
#include "codepage.h"
#include "foldertext.h"
#include "foldertokens.h"
#include "foldertree.h"
#include "modulefolders.h"
