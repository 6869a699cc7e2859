// Packages made to break the import: every one goes through the import program's own
// procedure and must be refused as damaged, with exit status 2, leaving the machine as it was.
#include <gtest/gtest.h>

#include "hostilepackages.h"
#include "importdecision.h"
#include "importrun.h"
#include "installfixture.h"
#include "package.h"
#include "scannermodel.h"
#include "testfiles.h"

using testsupport::Difference;
using testsupport::Utf8;

namespace {

// Each test gets a fresh packages folder, an installation laid out for the sound model, and the
// sound package's bytes as the real package writer produces them.
class HostilePackageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    install_ = testsupport::LayOutInstallation(
        testsupport::TypicalInstallation(g_scannerModel->GetByKey(hostile::kSoundModel), L""));
    sound_ = hostile::WriteSoundPackage(packages_.Path());
  }

  // Writes the bytes to package.dat in the packages folder, replacing whatever an earlier call
  // left there, and returns that path.
  std::wstring Put(const std::string& bytes) {
    std::wstring path = packages_ / L"package.dat";
    testsupport::WriteFileBytes(path, bytes);
    return path;
  }

  // Lists both the installation and the packages folder; Difference of two listings is the empty
  // string when nothing changed, as the assertion below requires.
  testsupport::TreeListing Machine() const { return MachineListing(install_, packages_.Path()); }

  testsupport::CTempFolder packages_;
  testsupport::Installation install_;
  std::string sound_;
};

}  // namespace

TEST_F(HostilePackageTest, TheGeneratorWritesThePackageFormatAsThePackageWriterDoes) {
  EXPECT_EQ(sound_, hostile::Assemble(hostile::SoundEntries(), hostile::kSoundModel, hostile::kSoundVersion));
  CPackageReader reader;
  ASSERT_TRUE(reader.Open(Put(sound_)));
  EXPECT_EQ(PackageStatus::Sound, reader.Validate());
}

// One listing is taken before any case runs, and every run, silent or asking, must leave the
// machine equal to it; ASSERT_EQ stops at the first case that changes something, so later cases
// never run on a changed machine.
TEST_F(HostilePackageTest, EveryHostilePackageIsRefusedAndChangesNothing) {
  const std::vector<hostile::Case> cases = hostile::HostilePackages(sound_);
  const testsupport::TreeListing before = Machine();
  for (const hostile::Case& c : cases) {
    const std::wstring path = Put(c.bytes);
    for (bool silent : {true, false}) {
      SCOPED_TRACE(c.name + (silent ? " (silent)" : " (asking)"));
      // A question would be answered "No": a refused package never gets that far.
      ImportOutcome outcome = RunImport(path, silent);
      EXPECT_EQ(kImportRefused, outcome.status);
      EXPECT_EQ(std::vector<std::wstring>{kDamagedPackageText}, outcome.boxes);
      EXPECT_TRUE(outcome.questions.empty());
      EXPECT_TRUE(outcome.files.empty());
      std::string changed = Difference(before, Machine());
      ASSERT_EQ("", changed);
    }
  }

  // The package all of them were made from imports, asked or not.
  const std::wstring installed = install_.sharedSettingsFolder + L"specified settings\\commands.info";
  // The asking run answers IDOK, so it goes through the question to the import and the success
  // box.
  ImportOutcome asked = RunImport(Put(sound_), false, IDOK);
  EXPECT_EQ(kImported, asked.status);
  EXPECT_EQ(std::vector<std::wstring>{L"Are you sure you want to import the 'Onepress' button settings?"},
            asked.questions);
  EXPECT_EQ(std::vector<std::wstring>{L"Import successful.  "}, asked.boxes);
  EXPECT_EQ(testsupport::ScriptFileBytes({{L"BCD", L"1", L"Button01"}}),
            testsupport::ReadFileBytes(installed));

  // Spoiling the installed file first shows that the silent run writes it again rather than
  // leaving the asked run's result in place.
  testsupport::WriteFileBytes(installed, "changed");
  ImportOutcome silent = RunImport(Put(sound_), true);
  EXPECT_EQ(kImported, silent.status);
  EXPECT_TRUE(silent.boxes.empty());
  EXPECT_TRUE(silent.questions.empty());
  EXPECT_EQ(testsupport::ScriptFileBytes({{L"BCD", L"1", L"Button01"}}),
            testsupport::ReadFileBytes(installed));
}
