// The string list's tokenizer against a plain split: one element per delimiter plus one,
// each the trimmed text between delimiters; nothing for a blank text.
#include "fuzz_support.h"
#include "lists.h"
#include "text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first field gives the delimiters (none: the default), the second the text.
  std::vector<std::wstring> fields = Fields(Units(data, size));
  const bool defaultDelimiters = fields.size() < 2;
  const std::wstring delimiterField = defaultDelimiters ? std::wstring() : fields[0];
  const std::wstring input = defaultDelimiters ? fields[0] : fields[1];
  // The delimiters travel as a zero-ended text: they stop at a zero unit.
  const std::wstring delimiters = defaultDelimiters ? L"," : delimiterField.c_str();

  CDPXStringList list;
  int count = list.Tokenize(input, defaultDelimiters ? nullptr : delimiterField.c_str());
  FUZZ_CHECK(count == list.GetCount());

  std::vector<std::wstring> expected;
  const std::wstring trimmed = text::Trim(input);
  if (!trimmed.empty()) {
    expected.emplace_back();
    for (wchar_t c : trimmed) {
      if (delimiters.find(c) != std::wstring::npos)
        expected.emplace_back();
      else
        expected.back() += c;
    }
  }
  FUZZ_CHECK(size_t(count) == expected.size());
  for (int i = 0; i < count; ++i) {
    std::wstring element;
    FUZZ_CHECK(list.GetString(i, element));
    FUZZ_CHECK(element == text::Trim(expected[size_t(i)]));
  }
  std::wstring untouched = L"x";
  FUZZ_CHECK(!list.GetString(count, untouched) && untouched == L"x");
  return 0;
}
