// Fresh random identifiers in their text form.
#include "uuidtext.h"

#include <rpc.h>

#include "text.h"

std::wstring NewUuidText() {
  UUID uuid;
  RPC_STATUS status = UuidCreate(&uuid);
  // A UUID that is unique only on this computer still serves as a settings identifier.
  if (status != RPC_S_OK && status != RPC_S_UUID_LOCAL_ONLY) return std::wstring();
  RPC_WSTR textForm = nullptr;
  if (UuidToStringW(&uuid, &textForm) != RPC_S_OK || !textForm) return std::wstring();
  std::wstring result = reinterpret_cast<wchar_t*>(textForm);
  RpcStringFreeW(&textForm);
  return text::ToLowerCrt(result);
}
