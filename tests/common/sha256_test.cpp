// SHA-256: the standard test vectors, pieces of any size, and both kinds of rounds agreeing.
#include "sha256.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::wstring Hash(const std::string& bytes, CSha256::Rounds rounds) {
  CSha256 sha(rounds);
  sha.Add(bytes.data(), bytes.size());
  return DigestText(sha.Finish());
}

const CSha256::Rounds kBoth[] = {CSha256::Rounds::Best, CSha256::Rounds::Portable};

}  // namespace

TEST(Sha256, StandardTestVectors) {
  struct {
    std::string message;
    const wchar_t* digest;
  } cases[] = {
      {"", L"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", L"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      // 448 bits: the length no longer fits the first block.
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       L"248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopq"
       "rs"
       "tnopqrstu",
       L"cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {std::string(1000000, 'a'), L"cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (CSha256::Rounds rounds : kBoth)
    for (const auto& c : cases)
      EXPECT_EQ(c.digest, Hash(c.message, rounds)) << c.message.size() << " bytes, rounds " << int(rounds);
}

TEST(Sha256, PiecesOfAnySizeGiveTheDigestOfTheWhole) {
  // A million "a" in pieces that end anywhere within a block, the digest read twice from one object.
  CSha256 sha;
  const std::string a(1000000, 'a');
  for (size_t at = 0, piece = 0; at < a.size(); at += piece) {
    piece = std::min(a.size() - at, 1 + (at * 7919 + 13) % 200);
    sha.Add(a.data() + at, piece);
  }
  EXPECT_EQ(L"cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0", DigestText(sha.Finish()));
  EXPECT_EQ(L"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855", DigestText(sha.Finish()));

  // The standard's 1 GiB message: a length in bits beyond 32 bits, fed a megabyte at a time.
  const std::string unit = "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmno";
  std::string megabyte;
  while (megabyte.size() < (1u << 20)) megabyte += unit;
  for (int i = 0; i < 1024; ++i) sha.Add(megabyte.data(), megabyte.size());
  EXPECT_EQ(L"50e72a0e26442fe2552dc3938ac58658228c0cbfb1d2ca872ae435266fcd055e", DigestText(sha.Finish()));
}

TEST(Sha256, ProcessorAndPortableRoundsAgreeOnEveryLengthAroundABlock) {
  if (!CSha256::ProcessorHasShaInstructions()) GTEST_SKIP() << "no SHA instructions in this processor";
  std::string bytes;
  for (size_t i = 0; i < 3 * 64 + 1; ++i) {
    EXPECT_EQ(Hash(bytes, CSha256::Rounds::Portable), Hash(bytes, CSha256::Rounds::Best)) << i;
    bytes += char((i * 131 + 7) & 0xff);
  }
  bytes.assign(1 << 20, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char((i * 2654435761u) >> 13);
  EXPECT_EQ(Hash(bytes, CSha256::Rounds::Portable), Hash(bytes, CSha256::Rounds::Best));
}
