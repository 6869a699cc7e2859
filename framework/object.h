// The root object class and runtime classes that can create objects by class.
#pragma once

class CObject;

struct CRuntimeClass {
  const char* className;
  CObject* (*createObject)();  // null for classes that cannot be created dynamically
  const CRuntimeClass* baseClass;

  // A new object of the class, or null when it cannot be made.
  CObject* CreateObject() const;
  bool IsDerivedFrom(const CRuntimeClass* base) const;
};

class CObject {
 public:
  virtual ~CObject() = default;
  virtual const CRuntimeClass* GetRuntimeClass() const;
  bool IsKindOf(const CRuntimeClass* cls) const;

  static const CRuntimeClass classCObject;

 protected:
  CObject() = default;
};

#define RUNTIME_CLASS(cls) (&cls::class##cls)

#define DECLARE_DYNAMIC(cls)                     \
 public:                                         \
  static const CRuntimeClass class##cls;         \
  const CRuntimeClass* GetRuntimeClass() const override;

#define DECLARE_DYNCREATE(cls) \
  DECLARE_DYNAMIC(cls)         \
  static CObject* CreateObject();

#define IMPLEMENT_DYNAMIC(cls, base)                                                   \
  const CRuntimeClass cls::class##cls = {#cls, nullptr, RUNTIME_CLASS(base)};          \
  const CRuntimeClass* cls::GetRuntimeClass() const { return RUNTIME_CLASS(cls); }

#define IMPLEMENT_DYNCREATE(cls, base)                                                 \
  CObject* cls::CreateObject() { return new (std::nothrow) cls; }                      \
  const CRuntimeClass cls::class##cls = {#cls, &cls::CreateObject, RUNTIME_CLASS(base)}; \
  const CRuntimeClass* cls::GetRuntimeClass() const { return RUNTIME_CLASS(cls); }
