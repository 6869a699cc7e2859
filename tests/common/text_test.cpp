// Text helpers: trimming and the three case rules.
#include <gtest/gtest.h>

#include "text.h"

// Trim strips every wide space character from both ends, here tab, CR, LF, VT and FF as well as
// blanks, and keeps the inner space; an all-blank string trims to empty.
TEST(Text, TrimUsesWideSpaceClassification) {
  EXPECT_EQ(text::Trim(L" \t\r\n\v\f a b \t"), L"a b");
  EXPECT_EQ(text::Trim(L"   "), L"");
}

// EqualNoCaseAZ folds only A-Z, so é and É stay different; EqualNoCase also needs equal lengths.
TEST(Text, CaseRulesDiffer) {
  EXPECT_TRUE(text::EqualNoCaseAZ(L"General", L"GENERAL"));
  EXPECT_FALSE(text::EqualNoCaseAZ(L"\u00e9", L"\u00c9"));  // only A-Z fold
  EXPECT_TRUE(text::EqualNoCase(L"ruzozi.EXE", L"RUZOZI.exe"));
  EXPECT_FALSE(text::EqualNoCase(L"a", L"ab"));
}

// Scanning resumes after each match: "aaa" gives "b" for the first "aa", then the leftover "a", so
// "ba", not "bb"; an empty pattern leaves the text as it is.
TEST(Text, ReplaceAllIsLeftToRightWithoutOverlap) {
  EXPECT_EQ(text::ReplaceAll(L"aaa", L"aa", L"b"), L"ba");
  EXPECT_EQ(text::ReplaceAll(L"x", L"", L"y"), L"x");
}
