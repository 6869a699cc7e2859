// SHA-256 of bytes handed over in pieces of any size: what identifies a package in logs.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

class CSha256 {
 public:
  using Digest = std::array<uint8_t, 32>;
  // The processor's own SHA instructions where it has them, the portable rounds elsewhere;
  // Portable always takes the portable rounds (the tests compare the two).
  enum class Rounds { Best, Portable };

  explicit CSha256(Rounds rounds = Rounds::Best);
  void Add(const void* data, size_t size);
  // The digest of everything added since the start; the object then starts again empty.
  Digest Finish();

  // Whether Rounds::Best uses the processor's SHA instructions on this machine.
  static bool ProcessorHasShaInstructions();

 private:
  using BlockFunction = void (*)(uint32_t state[8], const uint8_t* blocks, size_t count);
  void Reset();

  BlockFunction blocks_;
  uint32_t state_[8];
  uint64_t length_ = 0;  // bytes added
  uint8_t pending_[64];  // the start of a block not yet complete
  size_t pendingSize_ = 0;
};

// The digest as 64 lower-case hexadecimal digits.
std::wstring DigestText(const CSha256::Digest& digest);
