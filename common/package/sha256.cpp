// SHA-256 as FIPS 180-4 defines it: portable rounds, and the processor's SHA instructions
// where it has them (a package of hundreds of megabytes is hashed at every import and export).
#include "sha256.h"

#include <cstring>

#if (defined(__i386__) || defined(__x86_64__)) && (defined(__GNUC__) || defined(__clang__))
// Only GCC or Clang on x86 get the SHA path: the target attribute and cpuid.h below belong to
// them; other builds keep the portable rounds.
#define CFG_SHA_INSTRUCTIONS 1
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace {

constexpr uint32_t kRoundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

constexpr uint32_t kInitialState[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                       0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

// Rotates right by n. n must be 1 to 31, since a shift by 32 is undefined; every call here uses 2
// to 25.
inline uint32_t Rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// Reads four bytes as one word with the first byte highest, because the hash takes its message
// words big-endian on every processor.
inline uint32_t BigEndian32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

void PortableBlocks(uint32_t state[8], const uint8_t* blocks, size_t count) {
  for (; count > 0; --count, blocks += 64) {
    uint32_t w[64];
    for (int t = 0; t < 16; ++t) w[t] = BigEndian32(blocks + 4 * t);
    // Extends the block's 16 words to 64, one per round, each new word mixed from four earlier
    // ones.
    for (int t = 16; t < 64; ++t) {
      const uint32_t s0 = Rotr(w[t - 15], 7) ^ Rotr(w[t - 15], 18) ^ (w[t - 15] >> 3);
      const uint32_t s1 = Rotr(w[t - 2], 17) ^ Rotr(w[t - 2], 19) ^ (w[t - 2] >> 10);
      w[t] = w[t - 16] + s0 + w[t - 7] + s1;
    }
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
    for (int t = 0; t < 64; ++t) {
      const uint32_t t1 =
          h + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) + kRoundConstants[t] + w[t];
      const uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
      h = g;
      g = f;
      f = e;
      e = d + t1;
      d = c;
      c = b;
      b = a;
      a = t1 + t2;
    }
    // The rounds' result is added to the state the block started from, not stored in its place.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
  }
}

#ifdef CFG_SHA_INSTRUCTIONS

// SSSE3 and SSE4.1 are required besides SHA, because the block function also uses their byte
// shuffle and word blend. Leaf 7 is asked only when both are present.
bool DetectShaInstructions() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
  const bool ssse3 = (c & (1u << 9)) != 0, sse41 = (c & (1u << 19)) != 0;
  if (!ssse3 || !sse41 || !__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
  return (b & (1u << 29)) != 0;
}

// The instructions keep the state as the halves ABEF and CDGH and do two rounds a step; the
// message schedule is four words a step. A 32-bit Windows stack is only 4-byte aligned, so the
// function aligns its own for the vector registers it spills.
__attribute__((target("sha,ssse3,sse4.1"), force_align_arg_pointer)) void ShaInstructionBlocks(
    uint32_t state[8], const uint8_t* blocks, size_t count) {
  // A byte shuffle that reverses the four bytes of each word. It turns loaded block bytes into
  // big-endian words, as BigEndian32 does.
  const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
  __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state));
  __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4));
  // state holds a to h in memory order. These shuffles, the align and the blend regroup them into
  // the ABEF and CDGH halves the instructions take.
  const __m128i cdab = _mm_shuffle_epi32(dcba, 0xB1);
  const __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1B);
  __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
  __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);
  for (; count > 0; --count, blocks += 64) {
    const __m128i abefBefore = abef, cdghBefore = cdgh;
    __m128i w[4];
#pragma GCC unroll 16
    for (int step = 0; step < 16; ++step) {
      __m128i words;
      if (step < 4) {
        words =
            _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + 16 * step)), byteSwap);
      } else {
        // w is a ring of the last four groups. Slot step%4 holds group step-4, and the next slots
        // hold step-3, step-2 and step-1. msg1, the align giving words t-7, and msg2 combine these
        // into group step.
        words = _mm_sha256msg1_epu32(w[step % 4], w[(step + 1) % 4]);
        words = _mm_add_epi32(words, _mm_alignr_epi8(w[(step + 3) % 4], w[(step + 2) % 4], 4));
        words = _mm_sha256msg2_epu32(words, w[(step + 3) % 4]);
      }
      w[step % 4] = words;
      __m128i sums =
          _mm_add_epi32(words, _mm_loadu_si128(reinterpret_cast<const __m128i*>(kRoundConstants + 4 * step)));
      // rnds2 uses only the low two sums; the shuffle below then moves the upper two down for the
      // second call.
      cdgh = _mm_sha256rnds2_epu32(cdgh, abef, sums);
      sums = _mm_shuffle_epi32(sums, 0x0E);
      // Two rounds on, the old ABEF half is the CDGH half: each call's result is the next one's
      // ABEF, and the variables keep their names over four rounds.
      abef = _mm_sha256rnds2_epu32(abef, cdgh, sums);
    }
    // The feed-forward, as in the portable rounds: each half gains its value from before the
    // block.
    abef = _mm_add_epi32(abef, abefBefore);
    cdgh = _mm_add_epi32(cdgh, cdghBefore);
  }
  // Undoes the regrouping, so state is stored in the a-to-h order PortableBlocks keeps.
  const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
  const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
  dcba = _mm_blend_epi16(feba, dchg, 0xF0);
  hgfe = _mm_alignr_epi8(dchg, feba, 8);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), dcba);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), hgfe);
}

#endif

}  // namespace

bool CSha256::ProcessorHasShaInstructions() {
#ifdef CFG_SHA_INSTRUCTIONS
  // Detected on the first call only. A function-local static is initialized once, even across
  // threads.
  static const bool has = DetectShaInstructions();
  return has;
#else
  return false;
#endif
}

// The block function is chosen once here. Rounds::Portable, or a build or processor without the
// instructions, keeps PortableBlocks.
CSha256::CSha256(Rounds rounds) : blocks_(PortableBlocks) {
#ifdef CFG_SHA_INSTRUCTIONS
  if (rounds == Rounds::Best && ProcessorHasShaInstructions()) blocks_ = ShaInstructionBlocks;
#else
  (void)rounds;
#endif
  Reset();
}

void CSha256::Reset() {
  std::memcpy(state_, kInitialState, sizeof(state_));
  length_ = 0;
  pendingSize_ = 0;
}

// Full blocks are hashed straight from the caller's bytes, and only a partial tail is copied. With
// 50 pending and 100 added, 14 complete one pending block, one block of the remaining 86 is hashed
// in place, and 22 stay pending.
void CSha256::Add(const void* data, size_t size) {
  if (size == 0) return;
  const auto* bytes = static_cast<const uint8_t*>(data);
  length_ += size;
  if (pendingSize_ > 0) {
    const size_t taken = size < 64 - pendingSize_ ? size : 64 - pendingSize_;
    std::memcpy(pending_ + pendingSize_, bytes, taken);
    pendingSize_ += taken;
    bytes += taken;
    size -= taken;
    if (pendingSize_ < 64) return;
    blocks_(state_, pending_, 1);
    pendingSize_ = 0;
  }
  blocks_(state_, bytes, size / 64);
  pendingSize_ = size % 64;
  std::memcpy(pending_, bytes + size - pendingSize_, pendingSize_);
}

CSha256::Digest CSha256::Finish() {
  // The message ends with a one bit, zeros up to 56 bytes into a block, and its length in bits.
  const uint64_t bits = length_ * 8;
  uint8_t tail[72] = {0x80};
  // Padding puts the bit length in a block's last 8 bytes. With 10 pending, padding is 46 and the
  // 54 bytes added fill one block. With 60 pending it is 60, and 68 bytes make two blocks. The
  // most needed is 72, at 56 pending.
  const size_t padding = (pendingSize_ < 56 ? 56 : 120) - pendingSize_;
  for (int i = 0; i < 8; ++i) tail[padding + i] = uint8_t(bits >> (56 - 8 * i));
  Add(tail, padding + 8);
  Digest digest;
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < 4; ++j) digest[4 * i + j] = uint8_t(state_[i] >> (24 - 8 * j));
  Reset();
  return digest;
}

// Each byte becomes two digits, high half first: 0x3f gives "3f".
std::wstring DigestText(const CSha256::Digest& digest) {
  static const wchar_t kDigits[] = L"0123456789abcdef";
  std::wstring text;
  text.reserve(2 * digest.size());
  for (uint8_t byte : digest) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 15];
  }
  return text;
}
