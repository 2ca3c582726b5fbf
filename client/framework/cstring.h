// CString: a byte string in code page 932, as on the wire. Positions and lengths count bytes;
// searches step over double-byte characters so that a trail byte never matches.
#pragma once

#include "types.h"

#include <string>

class CString {
public:
    CString() = default;
    CString(const char* text) : m_bytes(text ? text : "") {}
    CString(const char* bytes, int length) : m_bytes(bytes, length > 0 ? size_t(length) : 0) {}
    explicit CString(const std::string& bytes) : m_bytes(bytes) {}

    int GetLength() const { return int(m_bytes.size()); }
    bool IsEmpty() const { return m_bytes.empty(); }
    void Empty() { m_bytes.clear(); }
    operator const char*() const { return m_bytes.c_str(); }
    const std::string& Bytes() const { return m_bytes; }
    char GetAt(int index) const { return m_bytes.at(size_t(index)); }

    // Position of the first match at or after `start`, or -1.
    int Find(const char* sub, int start = 0) const;
    int Find(char ch, int start = 0) const;

    CString Left(int count) const;
    CString Mid(int first) const;
    CString Mid(int first, int count) const;

    // printf-style formatting of byte strings.
    void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Loads a string of the string table; FALSE when the id has none.
    BOOL LoadString(UINT id);

    CString& operator=(const char* text);
    CString& operator+=(const CString& other);
    CString& operator+=(const char* text);
    CString& operator+=(char ch);

    friend CString operator+(const CString& a, const CString& b);
    friend bool operator==(const CString& a, const CString& b) { return a.m_bytes == b.m_bytes; }
    friend bool operator!=(const CString& a, const CString& b) { return a.m_bytes != b.m_bytes; }
    friend bool operator==(const CString& a, const char* b) { return a.m_bytes == (b ? b : ""); }
    friend bool operator!=(const CString& a, const char* b) { return !(a == b); }

private:
    std::string m_bytes;
};

// Lead bytes of code page 932 double-byte characters.
inline bool IsCp932LeadByte(unsigned char byte)
{
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}
