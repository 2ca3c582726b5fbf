/*
 * Passes raw bytes between a document and a QIODevice; a recorded failure is never cleared here.
 */
#include "archive.h"

#include <QIODevice>

void CArchive::Write(const void* data, UINT nCount)
{
    if (!m_pDevice || m_pDevice->write(static_cast<const char*>(data), qint64(nCount)) != qint64(nCount))
        m_bFailed = true;
}

UINT CArchive::Read(void* data, UINT nCount)
{
    const qint64 got = m_pDevice ? m_pDevice->read(static_cast<char*>(data), qint64(nCount)) : -1;
    // Fewer bytes than asked for is no failure; a negative count is, and a missing device is
    // treated the same way.
    if (got < 0) {
        m_bFailed = true;
        return 0;
    }
    return UINT(got);
}

std::string CArchive::ReadAll()
{
    if (!m_pDevice) {
        m_bFailed = true;
        return std::string();
    }
    const QByteArray bytes = m_pDevice->readAll();
    return std::string(bytes.constData(), size_t(bytes.size()));
}
