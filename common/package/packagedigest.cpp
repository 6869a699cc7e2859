// The SHA-256 of a settings package's payload, wherever the package lies in its file.
#include "packagedigest.h"

#include <algorithm>
#include <vector>

#include "fileio.h"
#include "packagecopy.h"
#include "text.h"

namespace {

// Reports the error left by the read or open that just failed, so callers return it right after
// that step and before another call can change the error.
PackageDigest Unreadable() {
  PackageDigest digest;
  digest.result = PackageDigest::Result::Unreadable;
  digest.error = GetLastError();
  // A read that came up short has no platform error of its own.
  if (digest.error == ERROR_SUCCESS) digest.error = ERROR_HANDLE_EOF;
  return digest;
}

}  // namespace

PackageDigest DigestPackage(CPackageBytes& bytes) {
  PackageDigest digest;
  // The error is cleared so that a read that only came up short leaves ERROR_SUCCESS, which
  // Unreadable turns into ERROR_HANDLE_EOF.
  SetLastError(ERROR_SUCCESS);
  const uint64_t end = FindPackageEnd(bytes);
  PackageTrailer trailer;
  if (end < kTrailerSize) return digest;
  if (!bytes.ReadAt(end - kTrailerSize, &trailer, sizeof(trailer))) return Unreadable();
  // Both checks leave the default result, NoPackage.
  if (!HasPackageMarker(trailer) || !IsTrailerPlausible(trailer, end)) return digest;
  CSha256 sha;
  // IsTrailerPlausible keeps packageSize at 108 or more, so the buffer is never empty. A 3 MiB
  // package gets a 1 MiB buffer and three reads, and a 500-byte package gets a 500-byte buffer and
  // one read.
  std::vector<uint8_t> piece(std::min<uint64_t>(kPackagePieceSize, trailer.packageSize));
  // The bytes hashed run from the first entry through the trailer and stop at the package end, so
  // padding and certificates after it are left out.
  for (uint64_t at = end - trailer.packageSize; at < end;) {
    const size_t count = size_t(std::min<uint64_t>(piece.size(), end - at));
    if (!bytes.ReadAt(at, piece.data(), count)) return Unreadable();
    sha.Add(piece.data(), count);
    at += count;
  }
  digest.result = PackageDigest::Result::Found;
  digest.digest = sha.Finish();
  return digest;
}

PackageDigest DigestPackageFile(const std::wstring& path) {
  fs::InFile file;
  if (!file.Open(path, FILE_SHARE_READ)) return Unreadable();
  CFilePackageBytes bytes(file);
  return DigestPackage(bytes);
}

std::wstring PackageDigestLine(const PackageDigest& digest) {
  switch (digest.result) {
    case PackageDigest::Result::Found:
      return L"Package SHA-256: " + DigestText(digest.digest);
    case PackageDigest::Result::NoPackage:
      return L"Package SHA-256: none (no package trailer that fits the file ends it)";
    case PackageDigest::Result::Unreadable:
      break;
  }
  return L"Package SHA-256: cannot be computed, the file cannot be read: " +
         text::SystemMessage(digest.error);
}
