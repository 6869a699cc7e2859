// Owning wrapper for Win32 handles; NULL and INVALID_HANDLE_VALUE both mean "none".
#pragma once
#include <windows.h>

class CScopedHandle {
 public:
  CScopedHandle() = default;
  explicit CScopedHandle(HANDLE h) : h_(h) {}
  ~CScopedHandle() { Close(); }
  CScopedHandle(const CScopedHandle&) = delete;
  CScopedHandle& operator=(const CScopedHandle&) = delete;

  bool IsValid() const { return IsUsable(h_); }
  static bool IsUsable(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
  HANDLE Get() const { return h_; }
  void Reset(HANDLE h = nullptr) {
    Close();
    h_ = h;
  }
  HANDLE Release() {
    HANDLE h = h_;
    h_ = nullptr;
    return h;
  }
  void Close() {
    if (IsValid()) CloseHandle(h_);
    h_ = nullptr;
  }

 private:
  HANDLE h_ = nullptr;
};

// The other resources the programs hold, each closed by its own function when the owner goes.
// Traits say what "none" is for the resource and how it is closed.
template <typename T, typename Traits>
class CScopedResource {
 public:
  CScopedResource() = default;
  explicit CScopedResource(T value) : value_(value) {}
  ~CScopedResource() { Close(); }
  CScopedResource(const CScopedResource&) = delete;
  CScopedResource& operator=(const CScopedResource&) = delete;

  bool IsValid() const { return value_ != Traits::None(); }
  T Get() const { return value_; }
  void Reset(T value) {
    Close();
    value_ = value;
  }
  void Close() {
    if (IsValid()) Traits::Close(value_);
    value_ = Traits::None();
  }

 private:
  T value_ = Traits::None();
};

// FindFirstFile reports "none" as INVALID_HANDLE_VALUE; the other calls as a null pointer.
struct FindTraits {
  static HANDLE None() { return INVALID_HANDLE_VALUE; }
  static void Close(HANDLE h) { FindClose(h); }
};
struct IconTraits {
  static HICON None() { return nullptr; }
  static void Close(HICON h) { DestroyIcon(h); }
};
struct ModuleTraits {
  static HMODULE None() { return nullptr; }
  static void Close(HMODULE h) { FreeLibrary(h); }
};

using CScopedFind = CScopedResource<HANDLE, FindTraits>;
using CScopedIcon = CScopedResource<HICON, IconTraits>;
using CScopedModule = CScopedResource<HMODULE, ModuleTraits>;
