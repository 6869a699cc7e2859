// Keeps the export away from a machine that an import is changing: while an import of the
// model runs, or one that was ended half-way waits to be put back, the installation holds a
// mix of two settings that no package should carry to other PCs.
#pragma once
#include <string>

#include "importstate.h"
#include "scannermodel.h"

// The message that refuses the export; empty for ImportActivity::None. journalHome: where
// the pending import's journal is (empty when unknown).
std::wstring ImportActivityMessage(ImportActivity activity, const std::wstring& journalHome);

// The edge: the message that refuses an export of the model now, or empty when it may go ahead.
std::wstring RefuseWhileImporting(const ScannerModelRow& model);
