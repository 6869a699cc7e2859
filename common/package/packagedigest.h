// The SHA-256 that identifies a settings package: of its payload, from the first byte of its
// first entry to the last byte of its trailer. Whatever precedes it (the import tool) or follows
// it (the certificates of a signed self-running package) is not part of it, so that signing a
// package does not change what identifies it.
#pragma once
#include <string>

#include "packagewalk.h"
#include "sha256.h"

struct PackageDigest {
  enum class Result { Found, NoPackage, Unreadable };
  Result result = Result::NoPackage;
  CSha256::Digest digest{};
  unsigned long error = 0;  // Unreadable: the platform's reason
};

// The payload of the package that ends the bytes (FindPackageEnd): NoPackage unless a trailer
// with its marker and a size that fits ends them; Unreadable when a read fails.
PackageDigest DigestPackage(CPackageBytes& bytes);
PackageDigest DigestPackageFile(const std::wstring& path);

// "Package SHA-256: <64 lower-case hex digits>", or why there is none.
std::wstring PackageDigestLine(const PackageDigest& digest);
