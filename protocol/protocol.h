// The wire between Brisko and chatd: limits, command words, replies and record formats.
//
// The literals are defined in protocol.cpp, which is compiled to code page 932, so including
// this header never depends on the character set of the includer. Lengths never count the
// terminating zero: that is what goes on the wire.
#pragma once

#include <cstddef>

// Limits.
constexpr int DEFAULT_PORT = 12345;
constexpr int LINE_BUFFER_SIZE = 1024;     // holds a received line and its zero
constexpr int RECEIVED_LINE_MAX = LINE_BUFFER_SIZE - 2;  // 1022 bytes, LF included; longer lines
                                                         // are taken in pieces of this length
constexpr int RECEIVE_BUFFER_SIZE = 1024;  // one read() from a client
constexpr int HANDLE_NAME_WIDTH = 30;      // bytes of a handle name that reach the board
constexpr int HANDLE_NAME_FIELD_SIZE = 50; // room for a handle name and its zero
constexpr int BOARD_TEXT_SIZE = 256;       // a record line of at most 255 bytes and its zero
constexpr int RECORD_LINE_MAX = BOARD_TEXT_SIZE - 1;
constexpr int BOARD_SLOTS = 20;
constexpr int BOARD_SIZE = 5200;           // BOARD_SLOTS slots of a 4-byte stamp and the text
constexpr int MAX_CONNECTIONS = 20;
constexpr int COLOUR_CODE_LENGTH = 9;
constexpr int LINE_END_LENGTH = 2;         // CR LF, the end of every line on the wire
constexpr int COLOUR_COMPONENT_MAX = 255;  // a login's red, green and blue are 0 to this

// Timing. The test build of chatd runs the same code on a faster clock by defining these;
// the shipped programs keep the values of the protocol.
#ifdef CHATD_TEST_TICK_SECONDS
constexpr int TICK_SECONDS = CHATD_TEST_TICK_SECONDS;
#else
constexpr int TICK_SECONDS = 5;
#endif
#ifdef CHATD_TEST_IDLE_TIMEOUT_SECONDS
constexpr int IDLE_TIMEOUT_SECONDS = CHATD_TEST_IDLE_TIMEOUT_SECONDS;
#else
constexpr int IDLE_TIMEOUT_SECONDS = 300;
#endif

// Commands, recognised by their first bytes.
extern const char LOGIN_COMMAND[];   // "LGIN "
constexpr std::size_t LOGIN_COMMAND_LENGTH = 5;
extern const char LOGOUT_COMMAND[];  // "LGOT"
constexpr std::size_t LOGOUT_COMMAND_LENGTH = 4;
extern const char RELOAD_COMMAND[];  // "RELD"
constexpr std::size_t RELOAD_COMMAND_LENGTH = 4;
extern const char SEND_COMMAND[];    // "SEND "
constexpr std::size_t SEND_COMMAND_LENGTH = 5;
// Newer commands (chatd 1.0.1 and later; an older chatd answers them with the bad-command reply).
// An old client never sends them, and so never sees their replies.
extern const char HISTORY_COMMAND[];  // "HIST"
constexpr std::size_t HISTORY_COMMAND_LENGTH = 4;
extern const char MEMBERS_COMMAND[];  // "MEMB"
constexpr std::size_t MEMBERS_COMMAND_LENGTH = 4;

// Lines as the client writes them.
extern const char LOGIN_LINE_FORMAT[];  // "LGIN %03d%03d%03d %s\r\n"
extern const char SEND_LINE_FORMAT[];   // "SEND %s\r\n"
extern const char RELOAD_LINE[];        // "RELD\r\n"
constexpr std::size_t RELOAD_LINE_LENGTH = 6;
// Each is also the first line of its reply.
extern const char HISTORY_LINE[];       // "HIST\r\n"
constexpr std::size_t HISTORY_LINE_LENGTH = 6;
extern const char MEMBERS_LINE[];       // "MEMB\r\n"
constexpr std::size_t MEMBERS_LINE_LENGTH = 6;

// Delivery block.
extern const char OK_LINE[];   // "OK\r\n"
constexpr std::size_t OK_LINE_LENGTH = 4;
extern const char END_LINE[];  // "END\r\n"
constexpr std::size_t END_LINE_LENGTH = 5;

// History reply: HISTORY_LINE, 0 to BOARD_SLOTS record lines oldest first, END_LINE.
// Roster reply: MEMBERS_LINE, a member line for each logged-in user in order of login, END_LINE.
extern const char MEMBER_LINE_FORMAT[];  // "%03d%03d%03d\t%s\r\n": colour code, TAB, name
constexpr int MEMBER_LINE_MAX = COLOUR_CODE_LENGTH + 1 + HANDLE_NAME_WIDTH + LINE_END_LENGTH;
constexpr std::size_t MEMBERS_REPLY_MAX =
    MEMBERS_LINE_LENGTH + MAX_CONNECTIONS * MEMBER_LINE_MAX + END_LINE_LENGTH;

// Error replies: "ERR\r\n" and one message line.
extern const char ERR_LINE[];  // "ERR\r\n"
constexpr std::size_t ERR_LINE_LENGTH = 5;
extern const char BAD_COMMAND_REPLY[];
constexpr std::size_t BAD_COMMAND_REPLY_LENGTH = 33;
extern const char NOT_LOGGED_IN_REPLY[];
constexpr std::size_t NOT_LOGGED_IN_REPLY_LENGTH = 31;
extern const char ALREADY_LOGGED_IN_REPLY[];
constexpr std::size_t ALREADY_LOGGED_IN_REPLY_LENGTH = 31;
extern const char BUSY_REPLY[];
constexpr std::size_t BUSY_REPLY_LENGTH = 53;
extern const char SERVER_STOPPED_REPLY[];
constexpr std::size_t SERVER_STOPPED_REPLY_LENGTH = 29;
extern const char MAX_CONNECTIONS_REPLY[];
constexpr std::size_t MAX_CONNECTIONS_REPLY_LENGTH = 51;

// Record lines: colour code, TAB, sender, TAB, text, line end.
extern const char RECORD_PREFIX_FORMAT[];  // "%03d%03d%03d\t%s\t"
extern const char NOTICE_SENDER[];         // "メッセージ"
constexpr std::size_t NOTICE_SENDER_LENGTH = 10;
extern const char LOGIN_NOTICE_FORMAT[];
extern const char LOGOUT_NOTICE_FORMAT[];
extern const char TIMEOUT_NOTICE_FORMAT[];

// What a control character (other than TAB) in a posted text becomes on the board: a terminal
// would run it as an escape. One byte for one, so that a text keeps its length and its cut.
constexpr char CONTROL_CHARACTER_REPLACEMENT = '?';

// Template of the server's LGIN scan format; filled with HANDLE_NAME_WIDTH it reads
// "%03d%03d%03d %30s".
extern const char LOGIN_SCAN_FORMAT_TEMPLATE[];  // "%%03d%%03d%%03d %%%ds"
