// Fresh random identifiers in their text form.
#include "uuidtext.h"

#include <rpc.h>

#include "app.h"
#include "text.h"

namespace {

// The RPC runtime, which makes the identifiers, is loaded when the first one is made, from the
// system folder only: most runs make none (a PC already current, a plan), and a library loaded
// at the start costs every run its loading.
struct RpcRuntime {
  decltype(&UuidCreate) create;
  decltype(&UuidToStringW) toString;
  decltype(&RpcStringFreeW) freeString;

  RpcRuntime()
      : create(AfxSystemFunction<decltype(create)>(L"rpcrt4.dll", "UuidCreate")),
        toString(AfxSystemFunction<decltype(toString)>(L"rpcrt4.dll", "UuidToStringW")),
        freeString(AfxSystemFunction<decltype(freeString)>(L"rpcrt4.dll", "RpcStringFreeW")) {}
  bool Loaded() const { return create && toString && freeString; }
};

}  // namespace

std::wstring NewUuidText() {
  static const RpcRuntime rpc;
  if (!rpc.Loaded()) return std::wstring();
  UUID uuid;
  RPC_STATUS status = rpc.create(&uuid);
  // A UUID that is unique only on this computer still serves as a settings identifier.
  if (status != RPC_S_OK && status != RPC_S_UUID_LOCAL_ONLY) return std::wstring();
  RPC_WSTR textForm = nullptr;
  if (rpc.toString(&uuid, &textForm) != RPC_S_OK || !textForm) return std::wstring();
  std::wstring result = reinterpret_cast<wchar_t*>(textForm);
  rpc.freeString(&textForm);
  return text::ToLowerCrt(result);
}
