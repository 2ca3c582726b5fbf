// Code page 932 text as the server lets it onto the board: cuts that keep characters whole,
// control characters, and handle names that would pass for the sender of the server's notices.
#pragma once

#include <cstddef>

// Whether byte begins a double-byte character of code page 932.
bool is_lead_byte(unsigned char byte);

// The length of the longest start of bytes[0, length) that ends between two characters: a cut
// there never leaves the lead byte of a double-byte character without its trail byte.
std::size_t whole_characters_length(const char *bytes, std::size_t length);

// A control character other than TAB (TAB separates a record's fields and may stand in a text):
// a byte below 0x20, or DEL. Never a trail byte of a double-byte character, which is 0x40 or more.
bool is_control_character(char c);

bool holds_control_character(const char *text);

// Whether name would read as NOTICE_SENDER ("メッセージ") in a client's log: compared after
// blanks (ASCII and ideographic) are dropped, half-width katakana made full-width (with their
// voicing marks joined to the kana before them), hiragana made katakana, small kana large, シ
// taken for ツ, and every dash (the kanji 一, －, ‐, ―, ～, box-drawing lines, '-', '~') and every
// run of them taken for one long vowel mark ー.
bool reads_as_notice_sender(const char *name);
