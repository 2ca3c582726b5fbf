/*
 * Defines the root of the class chain and the walk up it that answers kind tests.
 */
#include "object.h"

const CRuntimeClass CObject::classCObject = {"CObject", nullptr, nullptr, 0xFFFF};

const CRuntimeClass* CObject::GetRuntimeClass() const
{
    return RUNTIME_CLASS(CObject);
}

BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const
{
    // A class counts as derived from itself; a null base gives FALSE.
    for (const CRuntimeClass* cls = this; cls; cls = cls->m_pBaseClass) {
        if (cls == base)
            return TRUE;
    }
    return FALSE;
}
