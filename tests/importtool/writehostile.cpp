// Console program for the program tests: writes the generated hostile packages, and the sound
// package they come from, into a folder of the machine it runs in.
//   writehostile <folder>   ->  <folder>\<case>.dat for every case, and <folder>\sound.dat
// Exit status: 0 written, 1 failed, 2 bad arguments.
#include <windows.h>

#include <cstdio>
#include <stdexcept>

#include "hostilepackages.h"
#include "testfiles.h"

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: writehostile <folder>\n");
    return 2;
  }
  std::wstring folder = argv[1];
  if (folder.back() != L'\\') folder += L'\\';
  try {
    testsupport::MakeFolders(folder);
    const std::string sound = hostile::WriteSoundPackage(folder);
    testsupport::WriteFileBytes(folder + L"sound.dat", sound);
    for (const hostile::Case& c : hostile::HostilePackages(sound))
      testsupport::WriteFileBytes(folder + testsupport::FromUtf8(c.name) + L".dat", c.bytes);
  } catch (const std::exception& e) {
    fprintf(stderr, "writehostile: %s\n", e.what());
    return 1;
  }
  return 0;
}
