// Entry point of the import program (shipped as cfgunpack.dll).
#include <windows.h>

#include "mainapp.h"

namespace {

CMainApp theApp;

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR commandLine, int showCommand) {
  // An elevated program that users start from their downloads folder: nothing may load
  // from beside it.
  AfxLoadLibrariesFromSystemFolderOnly();
  return AfxWinMain(instance, previous, commandLine, showCommand);
}
