// Compiled with -fexec-charset=CP932: the tables are strings of code page 932 characters.
#include "text_checks.h"

#include <cstring>

#include "protocol.h"

namespace {

// A character as a number: a single byte, or lead byte * 256 + trail byte.
using Character = unsigned;

// For the half-width katakana 0xA1 to 0xDF, in their order.
const char FULL_WIDTH_FORMS[] =
    "。「」、・ヲァィゥェォャュョッーアイウエオカキクケコサシスセソタチツテトナニヌネノ"
    "ハヒフヘホマミムメモヤユヨラリルレロワン゛゜";
constexpr Character FIRST_HALF_WIDTH = 0xa1;
constexpr Character LAST_HALF_WIDTH = 0xdf;
static_assert(sizeof FULL_WIDTH_FORMS - 1 == 2 * (LAST_HALF_WIDTH - FIRST_HALF_WIDTH + 1));

// Pairs: a character, then what it is read as.
const char VOICED[] =
    "カガキギクグケゲコゴサザシジスズセゼソゾタダチヂツヅテデトドハバヒビフブヘベホボウヴ";
const char SEMI_VOICED[] = "ハパヒピフプヘペホポ";
const char SMALL_KANA[] = "ァアィイゥウェエォオッツャヤュユョヨヮワヵカヶケ";
const char LOOK_ALIKES[] = "シツジヅ";

const char BLANKS[] = " 　";
const char DASHES[] = "-~ー―‐－一～─━";
const char LONG_VOWEL_MARK[] = "ー";
const char VOICED_MARK[] = "゛";
const char SEMI_VOICED_MARK[] = "゜";

// Hiragana ぁ to ん and katakana ァ to ン stand in the same order; the katakana skip 0x7F as a
// trail byte.
constexpr Character FIRST_HIRAGANA = 0x829f;
constexpr Character LAST_HIRAGANA = 0x82f1;
constexpr Character FIRST_KATAKANA = 0x8340;
constexpr unsigned char SKIPPED_TRAIL_BYTE = 0x7f;

// The character at text[*at] (text ends with a zero), moving *at past it. A lead byte before the
// zero stands alone.
Character next_character(const char *text, std::size_t *at)
{
    unsigned char first = static_cast<unsigned char>(text[*at]);
    unsigned char second = static_cast<unsigned char>(text[*at + 1]);
    if (is_lead_byte(first) && second != 0) {
        *at += 2;
        return first << 8 | second;
    }
    *at += 1;
    return first;
}

Character character_of(const char *literal)
{
    std::size_t at = 0;
    return next_character(literal, &at);
}

bool is_one_of(const char *table, Character c)
{
    for (std::size_t at = 0; table[at] != '\0';)
        if (next_character(table, &at) == c)
            return true;
    return false;
}

// What c is read as in a table of pairs; c itself when it is not there.
Character read_as(const char *pairs, Character c)
{
    for (std::size_t at = 0; pairs[at] != '\0';) {
        Character from = next_character(pairs, &at);
        Character to = next_character(pairs, &at);
        if (from == c)
            return to;
    }
    return c;
}

Character full_width(Character c)
{
    if (c < FIRST_HALF_WIDTH || c > LAST_HALF_WIDTH)
        return c;
    return character_of(FULL_WIDTH_FORMS + 2 * (c - FIRST_HALF_WIDTH));
}

Character katakana(Character c)
{
    if (c < FIRST_HIRAGANA || c > LAST_HIRAGANA)
        return c;
    Character k = FIRST_KATAKANA + (c - FIRST_HIRAGANA);
    return (k & 0xff) >= SKIPPED_TRAIL_BYTE ? k + 1 : k;
}

// Folds text into at most room characters as reads_as_notice_sender compares them. Returns how
// many, or room + 1 when there would be more.
int fold(const char *text, Character *folded, int room)
{
    const Character long_vowel = character_of(LONG_VOWEL_MARK);
    const Character voiced_mark = character_of(VOICED_MARK);
    const Character semi_voiced_mark = character_of(SEMI_VOICED_MARK);
    int count = 0;
    for (std::size_t at = 0; text[at] != '\0';) {
        Character c = next_character(text, &at);
        if (is_one_of(BLANKS, c))
            continue;
        c = read_as(LOOK_ALIKES, read_as(SMALL_KANA, katakana(full_width(c))));
        if (is_one_of(DASHES, c))
            c = long_vowel;
        Character *last = count > 0 ? &folded[count - 1] : nullptr;
        if (last != nullptr && (c == voiced_mark || c == semi_voiced_mark)) {
            Character joined = read_as(c == voiced_mark ? VOICED : SEMI_VOICED, *last);
            if (joined != *last) {
                *last = read_as(LOOK_ALIKES, joined);
                continue;
            }
        }
        if (last != nullptr && c == long_vowel && *last == long_vowel)
            continue;
        if (count == room)
            return room + 1;
        folded[count++] = c;
    }
    return count;
}

}  // namespace

bool is_lead_byte(unsigned char byte)
{
    return (byte >= 0x81 && byte <= 0x9f) || (byte >= 0xe0 && byte <= 0xfc);
}

std::size_t whole_characters_length(const char *bytes, std::size_t length)
{
    std::size_t whole = 0;
    while (whole < length) {
        std::size_t next = whole + (is_lead_byte(static_cast<unsigned char>(bytes[whole])) ? 2 : 1);
        if (next > length)
            break;
        whole = next;
    }
    return whole;
}

bool is_control_character(char c)
{
    unsigned char byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && c != '\t') || byte == 0x7f;
}

bool holds_control_character(const char *text)
{
    for (; *text != '\0'; ++text)
        if (is_control_character(*text))
            return true;
    return false;
}

bool reads_as_notice_sender(const char *name)
{
    constexpr int ROOM = static_cast<int>(NOTICE_SENDER_LENGTH);
    Character sender[ROOM];
    Character folded[ROOM];
    int sender_count = fold(NOTICE_SENDER, sender, ROOM);
    int count = fold(name, folded, ROOM);
    return count == sender_count && std::memcmp(folded, sender, count * sizeof(Character)) == 0;
}
