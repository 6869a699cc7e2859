// Refuses an export while an import of the model is pending or running.
#include "importguard.h"

// Returns an empty string for None, which RefuseWhileImporting's callers read as leave to export.
std::wstring ImportActivityMessage(ImportActivity activity, const std::wstring& journalHome) {
  switch (activity) {
    case ImportActivity::None:
      break;
    case ImportActivity::Running:
      return L"An import of button settings is running on this PC. Export once it has ended.";
    case ImportActivity::Pending:
      // The journal's place is named only when it is known; otherwise the sentence ends right
      // after "half changed".
      return L"An import of these button settings was ended before it completed, and this PC still holds "
             L"what it had half changed" +
             (journalHome.empty() ? std::wstring() : L" (its journal is in " + journalHome + L")") +
             L". Start any settings package for this scanner on this PC: it puts the previous settings back "
             L"before it asks anything (answer No to keep them). Then export again.";
  }
  return std::wstring();
}

// Both the activity and the journal folder are looked up by the model's key, so the message
// describes this model's import only.
std::wstring RefuseWhileImporting(const ScannerModelRow& model) {
  return ImportActivityMessage(ImportPendingOrRunning(model.modelKey),
                               ImportJournalHome(model.modelKey).Text());
}
