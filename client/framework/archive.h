// CArchive: the byte stream a document is loaded from or stored into.
#pragma once

#include "types.h"

#include <string>

class CDocument;
class QIODevice;

class CArchive {
public:
    enum Mode : UINT { store = 0, load = 1 };

    CArchive(QIODevice* device, UINT nMode) : m_pDevice(device), m_nMode(nMode) {}

    BOOL IsStoring() const { return m_nMode == store; }
    BOOL IsLoading() const { return m_nMode == load; }

    void Write(const void* data, UINT nCount);
    // Reads up to nCount bytes; returns how many arrived.
    UINT Read(void* data, UINT nCount);
    // Everything left in the stream.
    std::string ReadAll();
    // FALSE once a read or write failed.
    BOOL IsOK() const { return !m_bFailed; }

    CDocument* m_pDocument = nullptr;

private:
    QIODevice* m_pDevice;
    UINT m_nMode;
    bool m_bFailed = false;
};
