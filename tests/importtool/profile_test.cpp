// Profile sets: installing profiles of both layouts, replacing same-named ones and
// keeping the order file's text in step.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "changejournal.h"
#include "codepage.h"
#include "file.h"
#include "filesystem.h"
#include "installation.h"
#include "machinefolder.h"
#include "displaynames.h"
#include "profileorder.h"
#include "tinyxml.h"
#include "twainprofile.h"

namespace {

// Order file with CR LF line ends, an XML declaration and one identifier, Alpha1. The expectations
// below show that a rewritten order file ends its lines with LF only, while keeping the
// declaration.
const char kOrderCrLf[] =
    "<?xml version=\"1.0\"?>\r\n<profileorder>\r\n\t<id>Alpha1</id>\r\n</profileorder>\r\n";

// Newer-layout profile: its display name is the text of the third element level
// (profile/header/name), and that text is what same-named matching compares.
std::string XmlProfile(const std::string& name) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<profile><header><name>" + name +
         "</name></header></profile>\r\n";
}

// Older-layout profile: the name is the l_en_usa value under [HEADER]. An empty name gives a
// header without that key, so the profile counts as unnamed.
std::string ScriptProfile(const std::string& name) {
  return name.empty() ? "[HEADER]\r\nother = 1\r\n" : "[HEADER]\r\nl_en_usa = " + name + "\r\n";
}

// Minimal model row. olderLayout 1 puts the order file directly in the entry's folder; 0 puts it
// in a ui subfolder, as FolderAndOrderFileFollowTheLayout checks.
ScannerModelRow Row(int olderLayout) {
  ScannerModelRow row;
  row.modelKey = row.modelName = L"t9";
  row.applicationName = L"Onepress";
  row.olderProfileLayout = olderLayout;
  return row;
}

// The changes a profile set makes, committed when the test is done with them.
struct ProfileJournal : CChangeJournal {
  // Each test declares the journal before the CTwainProfile that uses it, so the set is destroyed
  // first and the journal commits last.
  ~ProfileJournal() { Commit(); }
};

// A machine's profile folder and a folder the package was extracted to.
struct ProfileMachine {
  // The sets below are built with entry folders such as "vsc_norvik\\vsc_t9\\profiles\\", which
  // sit under the common application data folder, so profiles is the folder those sets work in.
  CMachineFolder driver{GetCommonAppDataFolder() + L"vsc_norvik\\"};
  CMachineFolder package{GetCommonAppDataFolder() + L"pkg\\"};
  std::wstring profiles = driver.Path() + L"vsc_t9\\profiles\\";
  // Makes the profile folder up front, so a test can write profiles into it before any set exists.
  ProfileMachine() { testsupport::MakeFolders(profiles); }
};

// Of some files in folder, the one the platform lists first.
std::wstring FirstListed(const std::wstring& folder, const std::vector<std::wstring>& names) {
  // Lists the folder in the platform's own order, which need not be alphabetical; the test
  // compares against this instead of assuming an order.
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW((folder + L"*.*").c_str(), &found);
  std::wstring first;
  if (find == INVALID_HANDLE_VALUE) return first;
  do {
    // Keeps only the first match because first must still be empty, yet goes on to the end of the
    // listing. An unlistable folder or no match gives an empty string.
    for (const auto& name : names)
      if (first.empty() && name == found.cFileName) first = name;
  } while (FindNextFileW(find, &found));
  FindClose(find);
  return first;
}

// Every case runs twice: with the bytes the engine wrote handed over, as the import does, and
// without them, when the set reads the file.
class TwainProfile : public ::testing::TestWithParam<bool> {
 protected:
  // With the parameter true the file's bytes are read and handed over; if that read fails, nullptr
  // is passed and the set reads the file itself, just as in the false run.
  static bool Install(CTwainProfile& set, const std::wstring& path) {
    std::string bytes;
    const bool read = GetParam() && fs::ReadWholeFile(path, bytes);
    return set.InstallProfileFile(path, read ? &bytes : nullptr);
  }
};

// Bool() runs each TwainProfile case once with false and once with true.
INSTANTIATE_TEST_SUITE_P(BytesHandedOver, TwainProfile, ::testing::Bool());

}  // namespace

// Each case gives the starting text, the identifier, whether AddId reports an addition, and the
// text it should leave. The added line always ends with CR CR LF.
TEST(ProfileOrderText, AddIdFollowsTheTextRules) {
  struct Case {
    const wchar_t* text;
    const wchar_t* id;
    bool added;
    const wchar_t* expected;
  } cases[] = {
      {L"<profileorder>\r\n\t<id>A1</id>\r\n</profileorder>", L"B2", true,
       L"<profileorder>\r\n\t<id>A1</id>\r\n\t<id>B2</id>\r\r\n</profileorder>"},
      // Without a closing tag the line goes to the very beginning.
      {L"<profileorder>\r\n\t<id>A1</id>", L"B2", true,
       L"\t<id>B2</id>\r\r\n<profileorder>\r\n\t<id>A1</id>"},
      // Present anywhere counts: inside another identifier, inside the tag name.
      {L"<profileorder>\r\n\t<id>Scan10</id>\r\n</profileorder>", L"Scan1", false, nullptr},
      {L"<profileorder>\r\n</profileorder>", L"order", false, nullptr},
      // Only the first closing tag counts.
      {L"</profileorder></profileorder>", L"X", true, L"\t<id>X</id>\r\r\n</profileorder></profileorder>"},
  };
  // When nothing is added the text must come back unchanged, so c.text doubles as the expected
  // value.
  for (const auto& c : cases) {
    std::wstring text = c.text;
    EXPECT_EQ(c.added, profileorder::AddId(text, c.id)) << c.text;
    EXPECT_EQ(c.added ? std::wstring(c.expected) : std::wstring(c.text), text) << c.text;
  }
}

// A name taken from a profile's bytes is the one TinyXML reads from the file itself, which
// ends the text at a zero byte and makes every CR LF and lone CR one LF before parsing.
TEST(ProfileDisplayName, FromBytesAsTinyXmlReadsTheFile) {
  using namespace std::string_literals;
  // Covers CDATA with mixed line ends, a zero byte after the document and one inside the name, a
  // BOM with a two-byte UTF-8 letter, a missing third level, text that does not parse, and an
  // empty file.
  const std::string cases[] = {
      "<p><h><n><![CDATA[A\r\nB]]></n></h></p>",
      "<p><h><n><![CDATA[A\rB\r\r\nC\r]]></n></h></p>",
      "<p><h><n>A\r\n  B</n></h></p>\r",
      "<p><h><n>Scan</n></h></p>\0<junk"s,
      "<p><h><n>Sc\0an</n></h></p>"s,
      "\xEF\xBB\xBF<?xml version=\"1.0\"?>\r\n<p><h><n>Sch\xC3\xA4rfe</n></h></p>",
      "<p><h>no third level</h></p>",
      "not XML <<<",
      "",
  };
  // The expected name is whatever TinyXML itself gives when it loads the same file, so both
  // functions are held to the library's reading and not to a hand-written answer.
  CMachineFolder folder{GetCommonAppDataFolder() + L"names\\"};
  for (const std::string& bytes : cases) {
    const std::wstring path = folder.Path() + L"p.profile";
    testsupport::WriteFileBytes(path, bytes);
    TiXmlDocument document;
    FILE* file = _wfopen(path.c_str(), L"rb");
    ASSERT_NE(nullptr, file);
    const bool loaded = document.LoadFile(file, TIXML_ENCODING_UNKNOWN);
    fclose(file);
    const TiXmlElement* element = document.FirstChildElement();
    if (element) element = element->FirstChildElement();
    if (element) element = element->FirstChildElement();
    std::wstring expected;
    // If the load fails, the third level is missing or it has no text, the expected name stays
    // empty.
    if (loaded && element && element->GetText()) {
      ASSERT_TRUE(MultiByteToText(element->GetText(), expected, CP_UTF8));
    }

    std::wstring fromBytes, fromFile;
    // Both functions return true even for unparsable or empty content; the name then comes back
    // empty, so the return value does not tell whether a name was found.
    EXPECT_TRUE(profile::XmlDisplayNameOfBytes(bytes, fromBytes));
    EXPECT_EQ(expected, fromBytes) << bytes;
    EXPECT_TRUE(profile::XmlDisplayName(path, fromFile));
    EXPECT_EQ(expected, fromFile) << bytes;
  }
  std::wstring name = L"left over";
  // Only an unreadable file gives false, and then the output is cleared, not left holding its old
  // value.
  EXPECT_FALSE(profile::XmlDisplayName(folder.Path() + L"missing.profile", name));
  EXPECT_EQ(L"", name);
}

TEST_P(TwainProfile, FolderAndOrderFileFollowTheLayout) {
  ProfileJournal olderChanges;
  // The entry ends in " \t" and no backslash; the set trims it and adds one backslash before
  // profileorder.xml.
  CTwainProfile older(Row(1), L"vsc_norvik\\vsc_t9\\twain\\profiles \t", olderChanges);
  // The entry's folder, trimmed, with one backslash at its end.
  EXPECT_EQ(GetCommonAppDataFolder() + L"vsc_norvik\\vsc_t9\\twain\\profiles\\profileorder.xml",
            older.GetProfileOrderPath());
  // In the newer layout the order file lies in the ui subfolder of the entry folder.
  ProfileJournal newerChanges;
  CTwainProfile newer(Row(0), L"vsc_norvik\\vsc_t9\\profiles\\", newerChanges);
  EXPECT_EQ(GetCommonAppDataFolder() + L"vsc_norvik\\vsc_t9\\profiles\\ui\\profileorder.xml",
            newer.GetProfileOrderPath());
}

TEST_P(TwainProfile, NewerLayoutReplacesSameNamedProfileInOrder) {
  ProfileMachine m;
  // Alpha1 says "SCAN" and the incoming Beta2 says "Scan", so matching ignores case. Other, named
  // Photo, must be left alone.
  testsupport::WriteFileBytes(m.profiles + L"Alpha1.profile", XmlProfile("SCAN"));
  testsupport::WriteFileBytes(m.profiles + L"Other.profile", XmlProfile("Photo"));
  testsupport::WriteFileBytes(m.profiles + L"ui\\profileorder.xml", kOrderCrLf);
  testsupport::WriteFileBytes(m.package / L"profiles\\Beta2.profile", XmlProfile("Scan"));

  ProfileJournal setChanges;
  CTwainProfile set(Row(0), L"vsc_norvik\\vsc_t9\\profiles\\", setChanges);
  ASSERT_TRUE(Install(set, m.package / L"profiles\\Beta2.profile"));

  EXPECT_EQ(XmlProfile("Scan"), BytesOf(m.profiles + L"Beta2.profile"));
  // The same-named profile is removed and Beta2's identifier takes its line in the order file, as
  // the next check shows.
  EXPECT_EQ("<missing>", BytesOf(m.profiles + L"Alpha1.profile"));
  EXPECT_EQ(XmlProfile("Photo"), BytesOf(m.profiles + L"Other.profile"));
  // Read as lines joined with CR LF, written back with LF and no line end after the last line.
  EXPECT_EQ("<?xml version=\"1.0\"?>\n<profileorder>\n\t<id>Beta2</id>\n</profileorder>",
            BytesOf(m.profiles + L"ui\\profileorder.xml"));
}

// Alpha1 matches Beta2 by name but has no line in the order file, so there is no line to take over
// and AddId adds one instead.
TEST_P(TwainProfile, SameNamedProfileMissingFromOrderGetsALine) {
  ProfileMachine m;
  testsupport::WriteFileBytes(m.profiles + L"Alpha1.profile", XmlProfile("Scan"));
  testsupport::WriteFileBytes(m.profiles + L"ui\\profileorder.xml",
                              "<profileorder>\r\n\t<id>Gamma</id>\r\n</profileorder>");
  testsupport::WriteFileBytes(m.package / L"profiles\\Beta2.profile", XmlProfile("scan"));

  ProfileJournal setChanges;
  // This entry path lacks the trailing backslash and still reaches the same folder.
  CTwainProfile set(Row(0), L"vsc_norvik\\vsc_t9\\profiles", setChanges);
  ASSERT_TRUE(Install(set, m.package / L"profiles\\Beta2.profile"));
  // The inserted line ended in CR CR LF; the LF-only rewrite turns its CR LF into LF, so "\r\n"
  // remains, for example "\t<id>Beta2</id>\r\r\n" becomes "\t<id>Beta2</id>\r\n".
  EXPECT_EQ("<profileorder>\n\t<id>Gamma</id>\n\t<id>Beta2</id>\r\n</profileorder>",
            BytesOf(m.profiles + L"ui\\profileorder.xml"));
  EXPECT_EQ("<missing>", BytesOf(m.profiles + L"Alpha1.profile"));
}

TEST_P(TwainProfile, NewProfileIsAddedOnceAndNoOrderFileIsCreated) {
  ProfileMachine m;
  // Scan and Photo differ, so Alpha1 is no match and stays.
  testsupport::WriteFileBytes(m.profiles + L"Alpha1.profile", XmlProfile("Scan"));
  testsupport::WriteFileBytes(m.package / L"profiles\\Beta2.profile", XmlProfile("Photo"));
  ProfileJournal setChanges;
  CTwainProfile set(Row(0), L"vsc_norvik\\vsc_t9\\profiles\\", setChanges);

  ASSERT_TRUE(Install(set, m.package / L"profiles\\Beta2.profile"));
  EXPECT_EQ(XmlProfile("Photo"), BytesOf(m.profiles + L"Beta2.profile"));
  // With no order file present, none is created.
  EXPECT_EQ("<missing>", BytesOf(m.profiles + L"ui\\profileorder.xml"));

  // Once an order file exists, installing Beta2 twice adds its line only once, because AddId
  // refuses an identifier it already finds.
  testsupport::WriteFileBytes(m.profiles + L"ui\\profileorder.xml", kOrderCrLf);
  ASSERT_TRUE(Install(set, m.package / L"profiles\\Beta2.profile"));
  ASSERT_TRUE(Install(set, m.package / L"profiles\\Beta2.profile"));
  EXPECT_EQ("<?xml version=\"1.0\"?>\n<profileorder>\n\t<id>Alpha1</id>\n\t<id>Beta2</id>\r\n</profileorder>",
            BytesOf(m.profiles + L"ui\\profileorder.xml"));
  EXPECT_EQ(XmlProfile("Scan"), BytesOf(m.profiles + L"Alpha1.profile"));
}

// The order file is written at its first change and once more at the end, with the bytes
// that writing and reading it at every change would leave: each round trip turns the
// ANSI-read text into UTF-8 again, and CR CR LF into CR LF and then LF.
TEST_P(TwainProfile, OrderChangesAreHeldAndEndAsIfEachHadBeenWritten) {
  // The bytes after the first change: the ANSI-read é has become UTF-8 and the added line keeps
  // its CR LF.
  const char* const afterFirst =
      "<!-- caf\xC3\xA9 -->\n<profileorder>\n\t<id>Alpha1</id>\n\t<id>Beta2</id>\r\n</profileorder>";
  // Runs once with the held write succeeding and once with the order file made read-only so it
  // fails.
  for (bool failing : {false, true}) {
    SCOPED_TRACE(failing ? "held change cannot be written" : "held change written");
    ProfileMachine m;
    std::wstring order = m.profiles + L"ui\\profileorder.xml";
    testsupport::WriteFileBytes(order, "<!-- caf\xE9 -->\r\n<profileorder>\r\n\t<id>Alpha1</id>\r\n</profileorder>\r\n");
    testsupport::WriteFileBytes(m.profiles + L"Alpha1.profile", XmlProfile("Scan"));
    testsupport::WriteFileBytes(m.package / L"profiles\\Beta2.profile", XmlProfile("Photo"));
    testsupport::WriteFileBytes(m.package / L"profiles\\Gamma3.profile", XmlProfile("SCAN"));
    testsupport::WriteFileBytes(m.package / L"profiles\\Delta4.profile", XmlProfile("Doc"));
    ProfileJournal setChanges;
  CTwainProfile set(Row(0), L"vsc_norvik\\vsc_t9\\profiles\\", setChanges);

    ASSERT_TRUE(Install(set, m.package / L"profiles\\Beta2.profile"));
    // The first change goes to disk at once.
    EXPECT_EQ(afterFirst, BytesOf(order));
    // Gamma3's "SCAN" matches Alpha1's "Scan", so Alpha1 is removed and Gamma3 takes its line.
    ASSERT_TRUE(Install(set, m.package / L"profiles\\Gamma3.profile"));  // takes Alpha1's line
    ASSERT_TRUE(Install(set, m.package / L"profiles\\Delta4.profile"));
    // The second and third changes are only held, so the file still has the bytes of the first.
    EXPECT_EQ(afterFirst, BytesOf(order));
    EXPECT_EQ("<missing>", BytesOf(m.profiles + L"Alpha1.profile"));

    if (failing) SetFileAttributesW(order.c_str(), FILE_ATTRIBUTE_READONLY);
    // WriteHeldOrder reports the failed write with false, and the file keeps the bytes of the
    // first change.
    EXPECT_EQ(!failing, set.WriteHeldOrder());
    SetFileAttributesW(order.c_str(), FILE_ATTRIBUTE_NORMAL);
    // On success, each held change after the first adds one more ANSI-to-UTF-8 turn to the é bytes
    // and one more CR LF to LF turn to the earlier lines.
    EXPECT_EQ(failing ? std::string(afterFirst)
                      : "<!-- caf\xC3\x83\xC6\x92\xC3\x82\xC2\xA9 -->\n<profileorder>\n\t<id>Gamma3</id>\n"
                        "\t<id>Beta2</id>\n\t<id>Delta4</id>\r\n</profileorder>",
              BytesOf(order));
    // Nothing is held any more: the set reads the file again at its next change.
    testsupport::WriteFileBytes(order, "<profileorder>\r\n</profileorder>");
    // After WriteHeldOrder, failed or not, nothing is held, so this install starts from the file's
    // new text.
    testsupport::WriteFileBytes(m.package / L"profiles\\Eta5.profile", XmlProfile("Card"));
    ASSERT_TRUE(Install(set, m.package / L"profiles\\Eta5.profile"));
    EXPECT_EQ("<profileorder>\n\t<id>Eta5</id>\r\n</profileorder>", BytesOf(order));
  }
}

// The file is reached again under its short 8.3 name.
TEST_P(TwainProfile, OrderFileWrittenUnderItsShortNameIsReadAgain) {
  ProfileMachine m;
  std::wstring order = m.profiles + L"ui\\profileorder.xml";
  testsupport::WriteFileBytes(order, kOrderCrLf);
  wchar_t shortPath[MAX_PATH];
  // The check for '~' makes sure the volume really gave a short form; otherwise the short path
  // would be the long one and the case would prove nothing.
  ASSERT_NE(0u, GetShortPathNameW(order.c_str(), shortPath, MAX_PATH));
  ASSERT_NE(std::wstring::npos, std::wstring(shortPath).find(L'~'));
  for (const char* profile : {"Beta2", "Gamma3", "Delta4"})
    testsupport::WriteFileBytes(m.package / (L"profiles\\" + testsupport::FromUtf8(profile) + L".profile"),
                                XmlProfile(profile));
  ProfileJournal setChanges;
  CTwainProfile set(Row(0), L"vsc_norvik\\vsc_t9\\profiles\\", setChanges);
  ASSERT_TRUE(Install(set, m.package / L"profiles\\Beta2.profile"));
  ASSERT_TRUE(Install(set, m.package / L"profiles\\Gamma3.profile"));

  // A package entry lands on the order file by its short name: its text is the file's now.
  testsupport::WriteFileBytes(shortPath, "<profileorder>\r\n\t<id>Pkg</id>\r\n</profileorder>");
  // The set recognises its own order file under the short name and takes that text as the current
  // one, dropping the held Beta2 and Gamma3 lines.
  ASSERT_TRUE(Install(set, shortPath));
  ASSERT_TRUE(Install(set, m.package / L"profiles\\Delta4.profile"));
  ASSERT_TRUE(set.WriteHeldOrder());
  EXPECT_EQ("<profileorder>\n\t<id>Pkg</id>\n\t<id>Delta4</id>\r\n</profileorder>", BytesOf(order));
}

// The incoming Beta2 is unnamed too, yet none of these existing files is taken for a match: in the
// newer layout an empty or unreadable name never matches.
TEST_P(TwainProfile, NewerLayoutNeverMatchesUnnamedOrUnreadableProfiles) {
  const std::string unnamed[] = {
      "<profile><header><name/></header></profile>",  // third level without text
      "<profile><header>Scan</header></profile>",     // no third level
      "this is not XML <<<",                          // does not parse
      "",                                             // empty file
  };
  for (const auto& existing : unnamed) {
    ProfileMachine m;
    testsupport::WriteFileBytes(m.profiles + L"Alpha1.profile", existing);
    testsupport::WriteFileBytes(m.profiles + L"ui\\profileorder.xml", kOrderCrLf);
    testsupport::WriteFileBytes(m.package / L"profiles\\Beta2.profile",
                                "<profile><header><name></name></header></profile>");
    ProfileJournal setChanges;
  CTwainProfile set(Row(0), L"vsc_norvik\\vsc_t9\\profiles\\", setChanges);
    ASSERT_TRUE(Install(set, m.package / L"profiles\\Beta2.profile")) << existing;
    // The existing file is kept byte for byte, and Beta2 is only added to the order file.
    EXPECT_EQ(existing, BytesOf(m.profiles + L"Alpha1.profile")) << existing;
    EXPECT_EQ(
        "<?xml version=\"1.0\"?>\n<profileorder>\n\t<id>Alpha1</id>\n\t<id>Beta2</id>\r\n</profileorder>",
        BytesOf(m.profiles + L"ui\\profileorder.xml"))
        << existing;
  }
}

// The existing profile's file name is in Cyrillic letters. The match is still found and the
// profile removed, so the set reads the file through a path that keeps those letters.
TEST_P(TwainProfile, NewerLayoutReadsNamesFromPathsBeyondTheAnsiCodePage) {
  ProfileMachine m;
  testsupport::WriteFileBytes(m.profiles + L"\x0418\x043C\x044F.profile", XmlProfile("Scan"));
  testsupport::WriteFileBytes(m.package / L"profiles\\Beta2.profile", XmlProfile("SCAN"));
  ProfileJournal setChanges;
  CTwainProfile set(Row(0), L"vsc_norvik\\vsc_t9\\profiles\\", setChanges);
  ASSERT_TRUE(Install(set, m.package / L"profiles\\Beta2.profile"));
  EXPECT_EQ("<missing>", BytesOf(m.profiles + L"\x0418\x043C\x044F.profile"));
}

TEST_P(TwainProfile, OlderLayoutMatchesUnnamedProfilesAndRemovesBothFiles) {
  ProfileMachine m;
  std::wstring twain = m.profiles;  // any folder will do for the older layout
  testsupport::WriteFileBytes(twain + L"Alpha1.profile", ScriptProfile(""));
  testsupport::WriteFileBytes(twain + L"Alpha1.xml", "<x/>");
  testsupport::WriteFileBytes(twain + L"profileorder.xml", kOrderCrLf);
  testsupport::WriteFileBytes(m.package / L"profiles\\Beta2.profile", "[HEADER]\r\n");

  ProfileJournal setChanges;
  CTwainProfile set(Row(1), L"vsc_norvik\\vsc_t9\\profiles\\", setChanges);
  ASSERT_TRUE(Install(set, m.package / L"profiles\\Beta2.profile"));
  EXPECT_EQ("<missing>", BytesOf(twain + L"Alpha1.profile"));
  EXPECT_EQ("<missing>", BytesOf(twain + L"Alpha1.xml"));
  // Beta2 takes Alpha1's existing line, so no new line and no leftover CR appear.
  EXPECT_EQ("<?xml version=\"1.0\"?>\n<profileorder>\n\t<id>Beta2</id>\n</profileorder>",
            BytesOf(twain + L"profileorder.xml"));
}

// There is no Alpha1.xml here, and removing the matched profile still succeeds.
TEST_P(TwainProfile, OlderLayoutRemovalGoesOnWithoutTheCompanionFile) {
  ProfileMachine m;
  testsupport::WriteFileBytes(m.profiles + L"Alpha1.profile", ScriptProfile("Scan"));
  testsupport::WriteFileBytes(m.package / L"profiles\\Beta2.profile", ScriptProfile("SCAN"));
  ProfileJournal setChanges;
  CTwainProfile set(Row(1), L"vsc_norvik\\vsc_t9\\profiles\\", setChanges);
  ASSERT_TRUE(Install(set, m.package / L"profiles\\Beta2.profile"));
  EXPECT_EQ("<missing>", BytesOf(m.profiles + L"Alpha1.profile"));
  EXPECT_EQ(ScriptProfile("SCAN"), BytesOf(m.profiles + L"Beta2.profile"));
}

// A named profile and an unnamed one are not the same name, so Alpha1 and its companion both stay.
TEST_P(TwainProfile, OlderLayoutKeepsProfilesWithOtherNames) {
  ProfileMachine m;
  testsupport::WriteFileBytes(m.profiles + L"Alpha1.profile", ScriptProfile("Scan"));
  testsupport::WriteFileBytes(m.profiles + L"Alpha1.xml", "<x/>");
  testsupport::WriteFileBytes(m.package / L"profiles\\Beta2.profile", ScriptProfile(""));
  ProfileJournal setChanges;
  CTwainProfile set(Row(1), L"vsc_norvik\\vsc_t9\\profiles\\", setChanges);
  ASSERT_TRUE(Install(set, m.package / L"profiles\\Beta2.profile"));
  EXPECT_EQ(ScriptProfile("Scan"), BytesOf(m.profiles + L"Alpha1.profile"));
  EXPECT_EQ("<x/>", BytesOf(m.profiles + L"Alpha1.xml"));
}

TEST_P(TwainProfile, FilesOtherThanProfilesAndProfilesInPlaceAreNotCopied) {
  ProfileMachine m;
  testsupport::WriteFileBytes(m.profiles + L"ui\\profileorder.xml", kOrderCrLf);
  testsupport::WriteFileBytes(m.package / L"profiles\\Beta2.xml", "<x/>");
  testsupport::WriteFileBytes(m.profiles + L"Gamma.PROFILE", XmlProfile("Photo"));
  ProfileJournal setChanges;
  CTwainProfile set(Row(0), L"vsc_norvik\\vsc_t9\\profiles\\", setChanges);

  // A file without the .profile extension is neither copied nor entered in the order file.
  ASSERT_TRUE(Install(set, m.package / L"profiles\\Beta2.xml"));
  EXPECT_EQ("<missing>", BytesOf(m.profiles + L"Beta2.xml"));
  EXPECT_EQ(kOrderCrLf, BytesOf(m.profiles + L"ui\\profileorder.xml"));

  // The package folder is the profile folder: the file stays as it is and is listed.
  ASSERT_TRUE(Install(set, m.profiles + L"Gamma.PROFILE"));
  EXPECT_EQ(XmlProfile("Photo"), BytesOf(m.profiles + L"Gamma.PROFILE"));
  EXPECT_EQ("<?xml version=\"1.0\"?>\n<profileorder>\n\t<id>Alpha1</id>\n\t<id>Gamma</id>\r\n</profileorder>",
            BytesOf(m.profiles + L"ui\\profileorder.xml"));
}

// The target is read-only, so the copy fails; Install returns false and the old content stays.
TEST_P(TwainProfile, FailedCopyIsReportedAndFailedRemovalRaises) {
  ProfileMachine m;
  testsupport::WriteFileBytes(m.package / L"profiles\\Beta2.profile", XmlProfile("Scan"));
  testsupport::WriteFileBytes(m.profiles + L"Beta2.profile", "old");
  SetFileAttributesW((m.profiles + L"Beta2.profile").c_str(), FILE_ATTRIBUTE_READONLY);
  ProfileJournal setChanges;
  CTwainProfile set(Row(0), L"vsc_norvik\\vsc_t9\\profiles\\", setChanges);
  EXPECT_FALSE(Install(set, m.package / L"profiles\\Beta2.profile"));
  EXPECT_EQ("old", BytesOf(m.profiles + L"Beta2.profile"));
  SetFileAttributesW((m.profiles + L"Beta2.profile").c_str(), FILE_ATTRIBUTE_NORMAL);

  // A same-named profile that another program holds open (readable, not deletable)
  // cannot be removed: the platform's error comes out.
  testsupport::WriteFileBytes(m.profiles + L"Alpha1.profile", XmlProfile("SCAN"));
  // The handle shares reading but not deleting, so the file can be read but not removed.
  HANDLE held = CreateFileW((m.profiles + L"Alpha1.profile").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, held);
  bool raised = false;
  // The set throws an MFC CFileException pointer, and the catcher must call Delete on it.
  try {
    Install(set, m.package / L"profiles\\Beta2.profile");
  } catch (CException* e) {
    raised = e->IsKindOf(RUNTIME_CLASS(CFileException));
    e->Delete();
  }
  CloseHandle(held);
  EXPECT_TRUE(raised);
}

// Photo and Pixel are the same length, so the file's size does not reveal the change either.
TEST_P(TwainProfile, ProfileWrittenAgainDuringTheSetIsReadAgain) {
  ProfileMachine m;
  testsupport::WriteFileBytes(m.profiles + L"Alpha1.profile", XmlProfile("Other"));
  testsupport::WriteFileBytes(m.profiles + L"ui\\profileorder.xml", kOrderCrLf);
  std::wstring beta = m.package / L"profiles\\Beta2.profile";
  testsupport::WriteFileBytes(beta, XmlProfile("Photo"));
  ProfileJournal setChanges;
  CTwainProfile set(Row(0), L"vsc_norvik\\vsc_t9\\profiles\\", setChanges);
  ASSERT_TRUE(Install(set, beta));

  // The same profile comes again, from a file whose name loses a space, with another name
  // of the same length and the same times: only its having been written tells of the change.
  FILETIME created, accessed, written;
  HANDLE file = CreateFileW(beta.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, file);
  ASSERT_TRUE(GetFileTime(file, &created, &accessed, &written));
  CloseHandle(file);
  // " Beta2.profile" is installed under the trimmed name Beta2.profile and overwrites the earlier
  // copy.
  std::wstring again = m.package / L"other\\ Beta2.profile";
  testsupport::WriteFileBytes(again, XmlProfile("Pixel"));
  file =
      CreateFileW(again.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, file);
  ASSERT_TRUE(SetFileTime(file, &created, &accessed, &written));
  CloseHandle(file);
  ASSERT_TRUE(Install(set, again));
  ASSERT_EQ(XmlProfile("Pixel"), BytesOf(m.profiles + L"Beta2.profile"));

  // Its former name is free now; its new one is taken.
  testsupport::WriteFileBytes(m.package / L"profiles\\Delta4.profile", XmlProfile("Photo"));
  ASSERT_TRUE(Install(set, m.package / L"profiles\\Delta4.profile"));
  EXPECT_EQ(XmlProfile("Pixel"), BytesOf(m.profiles + L"Beta2.profile"));
  testsupport::WriteFileBytes(m.package / L"profiles\\Gamma3.profile", XmlProfile("PIXEL"));
  // Gamma3's "PIXEL" matches Beta2's new name, so Beta2 goes and Gamma3 takes its order line.
  ASSERT_TRUE(Install(set, m.package / L"profiles\\Gamma3.profile"));
  ASSERT_TRUE(set.WriteHeldOrder());
  EXPECT_EQ("<missing>", BytesOf(m.profiles + L"Beta2.profile"));
  EXPECT_EQ(XmlProfile("Photo"), BytesOf(m.profiles + L"Delta4.profile"));
  EXPECT_EQ(XmlProfile("Other"), BytesOf(m.profiles + L"Alpha1.profile"));
  EXPECT_EQ(
      "<?xml version=\"1.0\"?>\n<profileorder>\n\t<id>Alpha1</id>\n\t<id>Gamma3</id>\n"
      "\t<id>Delta4</id>\n</profileorder>",
      BytesOf(m.profiles + L"ui\\profileorder.xml"));
}

// All eight say Scan. The incoming New1 says "SCAN" and replaces only one of them.
TEST_P(TwainProfile, OfSeveralSameNamedProfilesTheFirstListedGoes) {
  ProfileMachine m;
  std::vector<std::wstring> alike;
  for (const wchar_t* name : {L"Kappa", L"alpha", L"Zeta7", L"mu", L"Delta2", L"beta", L"Omega", L"eta"}) {
    alike.push_back(std::wstring(name) + L".profile");
    testsupport::WriteFileBytes(m.profiles + alike.back(), XmlProfile("Scan"));
  }
  testsupport::WriteFileBytes(m.profiles + L"Other.profile", XmlProfile("Photo"));
  ProfileJournal setChanges;
  CTwainProfile set(Row(0), L"vsc_norvik\\vsc_t9\\profiles\\", setChanges);

  // Whichever of them the platform lists first is replaced.
  std::wstring first = FirstListed(m.profiles, alike);
  ASSERT_FALSE(first.empty());
  testsupport::WriteFileBytes(m.package / L"profiles\\New1.profile", XmlProfile("SCAN"));
  ASSERT_TRUE(Install(set, m.package / L"profiles\\New1.profile"));
  for (const auto& name : alike)
    EXPECT_EQ(name == first ? "<missing>" : XmlProfile("Scan"), BytesOf(m.profiles + name));

  // The same rule with a profile of this set among them.
  alike.erase(std::find(alike.begin(), alike.end(), first));
  alike.push_back(L"New1.profile");
  first = FirstListed(m.profiles, alike);
  testsupport::WriteFileBytes(m.package / L"profiles\\New2.profile", XmlProfile("scan"));
  ASSERT_TRUE(Install(set, m.package / L"profiles\\New2.profile"));
  // New1, installed by this set, competes under the same first-listed rule as the older files.
  for (const auto& name : alike) EXPECT_EQ(name == first, BytesOf(m.profiles + name) == "<missing>") << name;
  EXPECT_EQ(XmlProfile("Photo"), BytesOf(m.profiles + L"Other.profile"));
}

// The set has already recorded its folder through the Gamma3 install before the untrimmed file
// appears.
TEST_P(TwainProfile, ProfileExtractedUnderAnUntrimmedNameTakesPart) {
  ProfileMachine m;
  testsupport::WriteFileBytes(m.profiles + L"Other.profile", XmlProfile("Photo"));
  testsupport::WriteFileBytes(m.package / L"profiles\\Gamma3.profile", XmlProfile("Doc"));
  ProfileJournal setChanges;
  CTwainProfile set(Row(0), L"vsc_norvik\\vsc_t9\\profiles\\", setChanges);
  ASSERT_TRUE(Install(set, m.package / L"profiles\\Gamma3.profile"));

  // Extracted in place as " Delta.profile", installed as "Delta.profile": the extracted
  // file is another profile of the same name, and gives way.
  testsupport::WriteFileBytes(m.profiles + L" Delta.profile", XmlProfile("Scan"));
  // The extracted file and the installed copy differ only by the leading space; the copy stays and
  // the extracted file is removed.
  ASSERT_TRUE(Install(set, m.profiles + L" Delta.profile"));
  EXPECT_EQ(XmlProfile("Scan"), BytesOf(m.profiles + L"Delta.profile"));
  EXPECT_EQ("<missing>", BytesOf(m.profiles + L" Delta.profile"));
  EXPECT_EQ(XmlProfile("Photo"), BytesOf(m.profiles + L"Other.profile"));
}

// Older layout: Gamma3 "photo" matches Beta2 "Photo" and removes it, then is rewritten as "Zed".
TEST_P(TwainProfile, ReplacedProfileTakesNoPartAfterwards) {
  ProfileMachine m;
  testsupport::WriteFileBytes(m.profiles + L"Alpha1.profile", ScriptProfile("Other"));
  ProfileJournal setChanges;
  CTwainProfile set(Row(1), L"vsc_norvik\\vsc_t9\\profiles\\", setChanges);
  std::wstring gamma = m.package / L"profiles\\Gamma3.profile";
  testsupport::WriteFileBytes(m.package / L"profiles\\Beta2.profile", ScriptProfile("Photo"));
  ASSERT_TRUE(Install(set, m.package / L"profiles\\Beta2.profile"));
  testsupport::WriteFileBytes(gamma, ScriptProfile("photo"));
  ASSERT_TRUE(Install(set, gamma));
  ASSERT_EQ("<missing>", BytesOf(m.profiles + L"Beta2.profile"));
  testsupport::WriteFileBytes(gamma, ScriptProfile("Zed"));
  ASSERT_TRUE(Install(set, gamma));

  // A description of the gone profile arrives; a profile of its old name is then new.
  testsupport::WriteFileBytes(m.profiles + L"Beta2.xml", "<x/>");
  ASSERT_TRUE(Install(set, m.profiles + L"Beta2.xml"));
  testsupport::WriteFileBytes(m.package / L"profiles\\Delta4.profile", ScriptProfile("PHOTO"));
  // PHOTO matches nothing now: Beta2 is gone and Gamma3 was re-read as Zed. A companion of the
  // removed profile does not bring it back, and Beta2.xml stays.
  ASSERT_TRUE(Install(set, m.package / L"profiles\\Delta4.profile"));
  EXPECT_EQ("<x/>", BytesOf(m.profiles + L"Beta2.xml"));
  EXPECT_EQ(ScriptProfile("Zed"), BytesOf(m.profiles + L"Gamma3.profile"));
  EXPECT_EQ(ScriptProfile("Other"), BytesOf(m.profiles + L"Alpha1.profile"));
}

// Held open by another program without read sharing: the profile cannot be read, but goes.
static HANDLE HoldUnreadable(const std::wstring& path) {
  return CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
}

// The first block shows an unreadable profile taken for unnamed; the second shows its name read
// again once it can be read.
TEST_P(TwainProfile, OlderLayoutTakesAnUnreadableProfileForUnnamedAndReadsItAgainLater) {
  {
    ProfileMachine m;
    testsupport::WriteFileBytes(m.profiles + L"Alpha1.profile", ScriptProfile("Scan"));
    testsupport::WriteFileBytes(m.profiles + L"Alpha1.xml", "<x/>");
    ProfileJournal setChanges;
  CTwainProfile set(Row(1), L"vsc_norvik\\vsc_t9\\profiles\\", setChanges);
    HANDLE held = HoldUnreadable(m.profiles + L"Alpha1.profile");
    ASSERT_NE(INVALID_HANDLE_VALUE, held);
    testsupport::WriteFileBytes(m.package / L"profiles\\Beta2.profile", ScriptProfile("Photo"));
    // Beta2 is named Photo, and an unreadable profile counts as unnamed, so this is no match and
    // Alpha1's companion stays.
    ASSERT_TRUE(Install(set, m.package / L"profiles\\Beta2.profile"));
    EXPECT_EQ("<x/>", BytesOf(m.profiles + L"Alpha1.xml"));
    // Still unreadable at the next search: it counts as unnamed, like the new profile.
    testsupport::WriteFileBytes(m.package / L"profiles\\Gamma3.profile", ScriptProfile(""));
    // The unnamed Gamma3 matches the still-unreadable Alpha1, so both files are removed; the
    // deletion only finishes once the handle is closed, which is why the checks come after
    // CloseHandle.
    ASSERT_TRUE(Install(set, m.package / L"profiles\\Gamma3.profile"));
    CloseHandle(held);
    EXPECT_EQ("<missing>", BytesOf(m.profiles + L"Alpha1.xml"));
    EXPECT_EQ("<missing>", BytesOf(m.profiles + L"Alpha1.profile"));
    EXPECT_EQ(ScriptProfile("Photo"), BytesOf(m.profiles + L"Beta2.profile"));
  }
  ProfileMachine m;
  testsupport::WriteFileBytes(m.profiles + L"Alpha1.profile", ScriptProfile("Scan"));
  ProfileJournal setChanges;
  CTwainProfile set(Row(1), L"vsc_norvik\\vsc_t9\\profiles\\", setChanges);
  HANDLE held = HoldUnreadable(m.profiles + L"Alpha1.profile");
  ASSERT_NE(INVALID_HANDLE_VALUE, held);
  testsupport::WriteFileBytes(m.package / L"profiles\\Beta2.profile", ScriptProfile("Photo"));
  ASSERT_TRUE(Install(set, m.package / L"profiles\\Beta2.profile"));
  CloseHandle(held);
  // Readable again, and named: an unnamed profile leaves it alone.
  testsupport::WriteFileBytes(m.package / L"profiles\\Gamma3.profile", ScriptProfile(""));
  // Alpha1 is read again, found to be named Scan, and so kept, not taken from the earlier
  // unreadable state.
  ASSERT_TRUE(Install(set, m.package / L"profiles\\Gamma3.profile"));
  EXPECT_EQ(ScriptProfile("Scan"), BytesOf(m.profiles + L"Alpha1.profile"));
}
