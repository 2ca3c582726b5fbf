/*
 * Searches, slices, formats and appends to a string held as raw bytes. Left and Mid clamp their
 * arguments, so a request beyond the ends yields a shorter or empty string. They cut at the exact
 * byte asked for, whereas Find moves by whole characters.
 */
#include "cstring.h"

#include "resources.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

int CString::Find(const char* sub, int start) const
{
    const size_t subLength = std::strlen(sub);
    size_t pos = 0;
    // Walk character by character from the start, so that `start` and every candidate fall on a
    // character boundary.
    while (pos < m_bytes.size()) {
        // The bytes 0x83 0x5C form one character, so a search for 0x5C passes over them. A `start`
        // inside a character takes effect at the next boundary.
        if (int(pos) >= start && m_bytes.compare(pos, subLength, sub) == 0)
            return int(pos);
        pos += IsCp932LeadByte(static_cast<unsigned char>(m_bytes[pos])) ? 2 : 1;
    }
    if (subLength == 0 && int(m_bytes.size()) >= start)
        return int(m_bytes.size());
    return -1;
}

int CString::Find(char ch, int start) const
{
    const char sub[2] = {ch, '\0'};
    return Find(sub, start);
}

CString CString::Left(int count) const
{
    count = std::clamp(count, 0, GetLength());
    return CString(m_bytes.substr(0, size_t(count)));
}

CString CString::Mid(int first) const
{
    return Mid(first, GetLength());
}

CString CString::Mid(int first, int count) const
{
    first = std::clamp(first, 0, GetLength());
    // `first` is clamped beforehand because it decides how much is left: on 5 bytes, Mid(3, 10)
    // takes 2.
    count = std::clamp(count, 0, GetLength() - first);
    return CString(m_bytes.substr(size_t(first), size_t(count)));
}

void CString::Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list again;
    // Measuring uses up `args`, so the writing pass needs its own copy.
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (length < 0) {
        va_end(again);
        m_bytes.clear();
        return;
    }
    std::string result(size_t(length) + 1, '\0');
    std::vsnprintf(result.data(), result.size(), format, again);
    va_end(again);
    result.resize(size_t(length));
    // Replaced only after formatting, so an argument may point into this string's own bytes.
    m_bytes = std::move(result);
}

BOOL CString::LoadString(UINT id)
{
    const char* text = AfxFindStringResource(id);
    if (!text)
        return FALSE;
    m_bytes = text;
    return TRUE;
}

CString& CString::operator=(const char* text)
{
    m_bytes = text ? text : "";
    return *this;
}

CString& CString::operator+=(const CString& other)
{
    m_bytes += other.m_bytes;
    return *this;
}

CString& CString::operator+=(const char* text)
{
    if (text)
        m_bytes += text;
    return *this;
}

CString& CString::operator+=(char ch)
{
    m_bytes += ch;
    return *this;
}

CString operator+(const CString& a, const CString& b)
{
    CString result(a);
    result += b;
    return result;
}
