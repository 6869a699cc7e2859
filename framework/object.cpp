// The root object class and runtime classes.
#include "object.h"

#include <new>

// The root class has no factory and no base, so the walk in IsDerivedFrom ends after it.
const CRuntimeClass CObject::classCObject = {"CObject", nullptr, nullptr};

const CRuntimeClass* CObject::GetRuntimeClass() const { return &classCObject; }

bool CObject::IsKindOf(const CRuntimeClass* cls) const { return GetRuntimeClass()->IsDerivedFrom(cls); }

CObject* CRuntimeClass::CreateObject() const {
  // Classes declared only dynamic have no factory, and asking them for an object gives null.
  if (!createObject) return nullptr;
  try {
    return createObject();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

bool CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const {
  for (const CRuntimeClass* c = this; c; c = c->baseClass)
    if (c == base) return true;
  return false;
}
