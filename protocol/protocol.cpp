// Compiled with -fexec-charset=CP932: every literal here is the byte string of the wire.
#include "protocol.h"

// The trailing blank belongs to the command and to its length, so line + LOGIN_COMMAND_LENGTH is
// the start of the tail. SEND has it too.
const char LOGIN_COMMAND[] = "LGIN ";
const char LOGOUT_COMMAND[] = "LGOT";
const char RELOAD_COMMAND[] = "RELD";
const char SEND_COMMAND[] = "SEND ";
const char HISTORY_COMMAND[] = "HIST";
const char MEMBERS_COMMAND[] = "MEMB";

// Zero padding keeps the colours apart without separators: 5, 0 and 255 become 005000255. A value
// above 999 would take a fourth digit and shift the numbers behind it when the line is scanned.
const char LOGIN_LINE_FORMAT[] = "LGIN %03d%03d%03d %s\r\n";
const char SEND_LINE_FORMAT[] = "SEND %s\r\n";
const char RELOAD_LINE[] = "RELD\r\n";
const char HISTORY_LINE[] = "HIST\r\n";
const char MEMBERS_LINE[] = "MEMB\r\n";

const char OK_LINE[] = "OK\r\n";
const char END_LINE[] = "END\r\n";

// There is no second TAB, so parse_record_line finds four fields in such a line, not five.
const char MEMBER_LINE_FORMAT[] = "%03d%03d%03d\t%s\r\n";

const char ERR_LINE[] = "ERR\r\n";
const char BAD_COMMAND_REPLY[] = "ERR\r\nコマンドが正しくありません\r\n";
const char NOT_LOGGED_IN_REPLY[] = "ERR\r\nまだログインしていません\r\n";
const char ALREADY_LOGGED_IN_REPLY[] = "ERR\r\nすでにログインしています\r\n";
const char BUSY_REPLY[] = "ERR\r\nビジー状態のため要求は受け付けられませんでした\r\n";
const char SERVER_STOPPED_REPLY[] = "ERR\r\nサーバーが停止しました\r\n";
const char MAX_CONNECTIONS_REPLY[] = "ERR\r\n最大接続数を超えているのでログインできません\r\n";

const char RECORD_PREFIX_FORMAT[] = "%03d%03d%03d\t%s\t";
// The notice formats spell this sender out again, so a change here has to be made in all three.
const char NOTICE_SENDER[] = "メッセージ";
const char LOGIN_NOTICE_FORMAT[] = "%03d%03d%03d\tメッセージ\t%sがログインしました\r\n";
const char LOGOUT_NOTICE_FORMAT[] = "%03d%03d%03d\tメッセージ\t%sがログアウトしました\r\n";
const char TIMEOUT_NOTICE_FORMAT[] =
    "%03d%03d%03d\tメッセージ\t%sはタイムアウトのためログアウトされました\r\n";

// This goes through snprintf first: %% becomes % and %d takes the name width, so 30 gives
// "%03d%03d%03d %30s".
const char LOGIN_SCAN_FORMAT_TEMPLATE[] = "%%03d%%03d%%03d %%%ds";

// The lengths in the header are the code page 932 byte counts; a build with another
// execution character set fails here instead of on the wire.
static_assert(sizeof LOGIN_COMMAND - 1 == LOGIN_COMMAND_LENGTH);
// sizeof an array counts its closing zero, hence the - 1.
static_assert(sizeof LOGOUT_COMMAND - 1 == LOGOUT_COMMAND_LENGTH);
static_assert(sizeof RELOAD_COMMAND - 1 == RELOAD_COMMAND_LENGTH);
static_assert(sizeof SEND_COMMAND - 1 == SEND_COMMAND_LENGTH);
static_assert(sizeof HISTORY_COMMAND - 1 == HISTORY_COMMAND_LENGTH);
static_assert(sizeof MEMBERS_COMMAND - 1 == MEMBERS_COMMAND_LENGTH);
static_assert(sizeof RELOAD_LINE - 1 == RELOAD_LINE_LENGTH);
static_assert(sizeof HISTORY_LINE - 1 == HISTORY_LINE_LENGTH);
static_assert(sizeof MEMBERS_LINE - 1 == MEMBERS_LINE_LENGTH);
static_assert(sizeof OK_LINE - 1 == OK_LINE_LENGTH);
static_assert(sizeof END_LINE - 1 == END_LINE_LENGTH);
static_assert(sizeof ERR_LINE - 1 == ERR_LINE_LENGTH);
static_assert(sizeof BAD_COMMAND_REPLY - 1 == BAD_COMMAND_REPLY_LENGTH);
static_assert(sizeof NOT_LOGGED_IN_REPLY - 1 == NOT_LOGGED_IN_REPLY_LENGTH);
static_assert(sizeof ALREADY_LOGGED_IN_REPLY - 1 == ALREADY_LOGGED_IN_REPLY_LENGTH);
static_assert(sizeof BUSY_REPLY - 1 == BUSY_REPLY_LENGTH);
static_assert(sizeof SERVER_STOPPED_REPLY - 1 == SERVER_STOPPED_REPLY_LENGTH);
static_assert(sizeof MAX_CONNECTIONS_REPLY - 1 == MAX_CONNECTIONS_REPLY_LENGTH);
// Five characters of two bytes each make 10 in code page 932; UTF-8 would make 15.
static_assert(sizeof NOTICE_SENDER - 1 == NOTICE_SENDER_LENGTH);
// The slots lie end to end, each four bytes and its text, with no header.
static_assert(BOARD_SIZE == BOARD_SLOTS * (4 + BOARD_TEXT_SIZE));
