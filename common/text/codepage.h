// Conversion between UTF-16 texts and zero-ended narrow texts of a code page.
#pragma once
#include <string>

// The platform's numbers for the two code pages the text files use.
constexpr unsigned kCodePageAnsi = 0;      // the system's ANSI code page
constexpr unsigned kCodePageUtf8 = 65001;  // UTF-8

// Both stop at the first zero; characters that do not convert become the code page's
// replacement rather than failing the text.
bool MultiByteToText(const char* bytes, std::wstring& text, unsigned codePage);
bool TextToMultiByte(const wchar_t* text, std::string& bytes, unsigned codePage);
