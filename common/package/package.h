// The settings package in one include: files stored back to back, found from the end of
// the file by a fixed-size trailer, so that any prefix (the import tool itself) may precede
// it. The layout and the checks on its bytes are in packageformat.h, the walk over them in
// packagewalk.h, the writer in packagewriter.h and the reader in packagereader.h; each is
// implemented in the .cpp file of its header's name.
#pragma once
#include "packageformat.h"
#include "packagereader.h"
#include "packagewalk.h"
#include "packagewriter.h"
