// Run-time class information: names, dynamic creation and kind tests for framework objects.
#pragma once

#include "types.h"

// Gives each framework class one static CRuntimeClass, linked to its base's, so that kind tests
// and creation by class work without C++ RTTI. A DECLARE_ macro in the class needs the IMPLEMENT_
// macro of the same kind in one source file. IsKindOf asks the virtual GetRuntimeClass for the
// object's real class and follows m_pBaseClass from there.
class CObject;

struct CRuntimeClass {
    const char* m_lpszClassName;
    // Null for classes that cannot be created dynamically.
    CObject* (*m_pfnCreateObject)();
    // Null for CObject, which ends every walk up the chain.
    const CRuntimeClass* m_pBaseClass;
    UINT m_wSchema;  // 0xFFFF when the class is not serialisable

    // The caller owns the new object; null means that the class has no factory.
    CObject* CreateObject() const { return m_pfnCreateObject ? m_pfnCreateObject() : nullptr; }
    BOOL IsDerivedFrom(const CRuntimeClass* base) const;
};

class CObject {
public:
    virtual ~CObject() = default;
    virtual const CRuntimeClass* GetRuntimeClass() const;
    BOOL IsKindOf(const CRuntimeClass* cls) const { return GetRuntimeClass()->IsDerivedFrom(cls); }

    static const CRuntimeClass classCObject;

protected:
    CObject() = default;
};

// RUNTIME_CLASS(CWnd) becomes &CWnd::classCWnd, so it takes a class name, not an object.
#define RUNTIME_CLASS(class_name) (&class_name::class##class_name)

// Leaves the class in its public section, so members that follow need their own access specifier.
#define DECLARE_DYNAMIC(class_name)                                  \
public:                                                              \
    static const CRuntimeClass class##class_name;                    \
    const CRuntimeClass* GetRuntimeClass() const override;

#define DECLARE_DYNCREATE(class_name)                                \
    DECLARE_DYNAMIC(class_name)                                      \
    static CObject* CreateObject();

#define DECLARE_SERIAL(class_name) DECLARE_DYNCREATE(class_name)

#define AFX_IMPLEMENT_RUNTIME(class_name, base_name, schema, create)                         \
    const CRuntimeClass class_name::class##class_name = {#class_name, create,               \
                                                         RUNTIME_CLASS(base_name), schema}; \
    const CRuntimeClass* class_name::GetRuntimeClass() const { return RUNTIME_CLASS(class_name); }

#define IMPLEMENT_DYNAMIC(class_name, base_name) \
    AFX_IMPLEMENT_RUNTIME(class_name, base_name, 0xFFFF, nullptr)

// The class needs a default constructor.
#define IMPLEMENT_DYNCREATE(class_name, base_name)                          \
    CObject* class_name::CreateObject() { return new class_name; }          \
    AFX_IMPLEMENT_RUNTIME(class_name, base_name, 0xFFFF, class_name::CreateObject)

// Differs from IMPLEMENT_DYNCREATE only in storing a real schema number.
#define IMPLEMENT_SERIAL(class_name, base_name, schema)                     \
    CObject* class_name::CreateObject() { return new class_name; }          \
    AFX_IMPLEMENT_RUNTIME(class_name, base_name, schema, class_name::CreateObject)
