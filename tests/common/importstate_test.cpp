// Where an import keeps its journal and its lock, and what an export makes of finding them.
#include "importstate.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <thread>

#include "handle.h"
#include "installation.h"
#include "testfiles.h"

namespace {

TEST(ImportState, AnythingButAnAbsentJournalIsPendingAndALockThatMayBeHeldIsRunning) {
  using K = fs::Kind;
  using L = ImportLockState;
  using A = ImportActivity;
  const struct {
    K journal;
    L lock;
    A expected;
  } cases[] = {
      {K::Missing, L::Absent, A::None},
      {K::Missing, L::Free, A::None},
      {K::Folder, L::Absent, A::Pending},
      {K::File, L::Free, A::Pending},
      {K::Link, L::Absent, A::Pending},
      {K::Unknown, L::Absent, A::Pending},  // access denied, or no home to look at
      {K::Missing, L::Held, A::Running},
      {K::Missing, L::Unknown, A::Running},
      {K::Folder, L::Held, A::Running},
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i)
    EXPECT_EQ(JudgeImportActivity(cases[i].journal, cases[i].lock), cases[i].expected) << "case " << i;
}

TEST(ImportState, TheJournalHomeIsNamedByTheKeysLettersAndDigitsOnly) {
  const std::wstring base = fs::FolderPath(GetCommonAppDataFolder()).Text() + L"cfgunpack\\";
  const struct {
    std::wstring key, folder;
  } cases[] = {
      {L"s220", L"s220\\"},      {L"", L"-\\"}, {L"..", L"--\\"}, {L"a\\b:c", L"a-b-c\\"},
      {L"t\u00e950", L"t-50\\"},
  };
  for (const auto& c : cases) EXPECT_EQ(ImportJournalHome(c.key).Text(), base + c.folder);
}

// Takes the machine's import lock on a thread of its own, as an import in another process
// would, and keeps it until released; or lets the thread end with it, as a killed import does.
class OtherImport {
 public:
  explicit OtherImport(bool ends) {
    std::thread holder([this, ends] {
      lock_.Reset(CreateMutexW(nullptr, TRUE, kImportLockName));
      SetEvent(taken_.Get());
      if (ends) return;
      WaitForSingleObject(release_.Get(), INFINITE);
      ReleaseMutex(lock_.Get());
    });
    WaitForSingleObject(taken_.Get(), INFINITE);
    thread_ = std::move(holder);
    if (ends) thread_.join();
  }
  ~OtherImport() {
    SetEvent(release_.Get());
    if (thread_.joinable()) thread_.join();
  }
  bool Took() const { return lock_.IsValid(); }

 private:
  CScopedHandle lock_;  // stays open after an ended holder: the lock is then abandoned
  CScopedHandle taken_{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  CScopedHandle release_{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  std::thread thread_;
};

TEST(ImportState, AnImportIsSeenByItsJournalAndByTheMachinesLock) {
  const std::wstring key = L"s220";
  const fs::FolderPath home = ImportJournalHome(key);
  ASSERT_FALSE(home.IsEmpty());
  EXPECT_EQ(ImportPendingOrRunning(key), ImportActivity::None);

  // Whatever stands at the journal's place, the model has an import to put back; another does not.
  ASSERT_TRUE(fs::CreateFolders(home));
  EXPECT_EQ(ImportPendingOrRunning(key), ImportActivity::Pending);
  EXPECT_EQ(ImportPendingOrRunning(L"t50"), ImportActivity::None);
  ASSERT_TRUE(fs::RemoveEntry(home.Bare(), false));
  testsupport::WriteFileBytes(home.Bare(), "not a folder");
  EXPECT_EQ(ImportPendingOrRunning(key), ImportActivity::Pending);
  ASSERT_TRUE(fs::RemoveEntry(home.Bare(), false));
  EXPECT_EQ(ImportPendingOrRunning(key), ImportActivity::None);

  {
    // One lock for the machine: an import of any model is seen by every model's export.
    OtherImport running(false);
    ASSERT_TRUE(running.Took());
    EXPECT_EQ(ProbeImportLock(), ImportLockState::Held);
    EXPECT_EQ(ImportPendingOrRunning(key), ImportActivity::Running);
    EXPECT_EQ(ImportPendingOrRunning(L"t50"), ImportActivity::Running);
  }
  EXPECT_EQ(ImportPendingOrRunning(key), ImportActivity::None);
  {
    // An import that was killed left its lock behind, but runs no more; looking does not keep it.
    OtherImport killed(true);
    ASSERT_TRUE(killed.Took());
    EXPECT_EQ(ProbeImportLock(), ImportLockState::Free);
    EXPECT_EQ(ImportPendingOrRunning(key), ImportActivity::None);
    CScopedHandle next(CreateMutexW(nullptr, FALSE, kImportLockName));
    EXPECT_EQ(WaitForSingleObject(next.Get(), 0), DWORD(WAIT_OBJECT_0));
    ReleaseMutex(next.Get());
  }
  EXPECT_EQ(ProbeImportLock(), ImportLockState::Absent);
}

}  // namespace
