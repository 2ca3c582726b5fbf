// Copies a UTF-8 C++ source and writes every non-ASCII character inside its plain narrow string
// literals as code page 932 byte escapes. clang has no code page 932 execution character set; the
// copy gives it the same bytes that GCC's -fexec-charset=CP932 makes of the original.
//
// Every byte of such a character is escaped, a trail byte 0x5C (the second byte of 表 or ソ)
// included, so it can never be read as a backslash. Comments, prefixed literals (u8"", L"") and
// character literals are copied as they are; a non-ASCII character where no escape is possible
// is an error rather than a silent difference from the GCC build.
//
// Usage: cp932_literals <source> <copy>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iconv.h>
#include <iostream>
#include <iterator>
#include <string>

namespace {

bool is_identifier_char(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

bool is_non_ascii(char c)
{
    return static_cast<unsigned char>(c) >= 0x80;
}

// The identifier that ends just before position, e.g. the "u8" of u8"text".
std::string identifier_before(const std::string& source, std::size_t position)
{
    std::size_t start = position;
    while (start > 0 && is_identifier_char(source[start - 1]))
        --start;
    return source.substr(start, position - start);
}

class Converter {
public:
    Converter() : m_iconv(iconv_open("CP932", "UTF-8")) {}
    ~Converter()
    {
        if (m_iconv != reinterpret_cast<iconv_t>(-1))
            iconv_close(m_iconv);
    }
    bool ready() const { return m_iconv != reinterpret_cast<iconv_t>(-1); }

    // Converts UTF-8 text to code page 932; false when a character has no code page 932 form.
    bool toCp932(const std::string& text, std::string* bytes)
    {
        std::string input = text;
        char* in = input.data();
        std::size_t in_left = input.size();
        bytes->assign(input.size() * 2, '\0');
        char* out = bytes->data();
        std::size_t out_left = bytes->size();
        iconv(m_iconv, nullptr, nullptr, nullptr, nullptr);
        if (iconv(m_iconv, &in, &in_left, &out, &out_left) == static_cast<std::size_t>(-1))
            return false;
        bytes->resize(bytes->size() - out_left);
        return true;
    }

private:
    iconv_t m_iconv;
};

struct Failure {
    int line;
    std::string what;
};

// The copy of source with the literals escaped; throws Failure.
std::string escape_literals(const std::string& source, Converter& converter)
{
    enum class State { Code, LineComment, BlockComment, String, PrefixedString, Character };
    State state = State::Code;
    std::string copy;
    int line = 1;

    for (std::size_t i = 0; i < source.size(); ++i) {
        char c = source[i];
        char next = i + 1 < source.size() ? source[i + 1] : '\0';
        if (c == '\n')
            ++line;

        switch (state) {
        case State::Code:
            if (c == '/' && next == '/')
                state = State::LineComment;
            else if (c == '/' && next == '*')
                state = State::BlockComment;
            else if (c == '"') {
                std::string prefix = identifier_before(source, i);
                if (!prefix.empty() && prefix.back() == 'R')
                    throw Failure{line, "raw string literals are not supported"};
                state = prefix.empty() ? State::String : State::PrefixedString;
            } else if (c == '\'' && !(i > 0 && is_identifier_char(source[i - 1])))
                state = State::Character;  // after a digit it is a digit separator
            copy += c;
            break;

        case State::LineComment:
            if (c == '\n')
                state = State::Code;
            copy += c;
            break;

        case State::BlockComment:
            if (c == '*' && next == '/') {
                copy += "*/";
                ++i;
                state = State::Code;
            } else {
                copy += c;
            }
            break;

        case State::PrefixedString:
        case State::Character:
            if (state == State::Character && is_non_ascii(c))
                throw Failure{line, "non-ASCII character literal"};
            if (c == '\\') {
                copy += c;
                copy += next;
                ++i;
            } else {
                if (c == (state == State::Character ? '\'' : '"'))
                    state = State::Code;
                copy += c;
            }
            break;

        case State::String:
            if (c == '\\') {
                copy += c;
                copy += next;
                ++i;
            } else if (is_non_ascii(c)) {
                std::size_t end = i;
                while (end < source.size() && is_non_ascii(source[end]))
                    ++end;
                std::string bytes;
                if (!converter.toCp932(source.substr(i, end - i), &bytes))
                    throw Failure{line, "text with no code page 932 form"};
                for (unsigned char byte : bytes) {
                    char escape[8];
                    std::snprintf(escape, sizeof escape, "\\x%02X", byte);
                    copy += escape;
                }
                // A hex escape goes on as long as hex digits follow: end the literal there.
                if (end < source.size() && std::isxdigit(static_cast<unsigned char>(source[end])))
                    copy += "\" \"";
                i = end - 1;
            } else {
                if (c == '"')
                    state = State::Code;
                copy += c;
            }
            break;
        }
    }
    return copy;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: cp932_literals <source> <copy>\n";
        return 2;
    }
    const char* source_path = argv[1];
    const char* copy_path = argv[2];

    std::ifstream in(source_path, std::ios::binary);
    if (!in) {
        std::cerr << source_path << ": " << std::strerror(errno) << '\n';
        return 1;
    }
    std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    Converter converter;
    if (!converter.ready()) {
        std::perror("iconv_open CP932");
        return 1;
    }

    std::string copy;
    try {
        copy = escape_literals(source, converter);
    } catch (const Failure& failure) {
        std::cerr << source_path << ':' << failure.line << ": " << failure.what << '\n';
        return 1;
    }

    std::ofstream out(copy_path, std::ios::binary | std::ios::trunc);
    // Diagnostics, coverage and stack traces point at the original.
    out << "#line 1 \"" << source_path << "\"\n" << copy;
    if (!out) {
        std::cerr << copy_path << ": " << std::strerror(errno) << '\n';
        return 1;
    }
    return 0;
}
