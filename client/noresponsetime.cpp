// The times the server has to answer: the login line, and inside TLS the handshake. The tests that
// must see them run out link this file built with BRISKO_TEST_TIMING, and nothing else differs
// from the program.
#include "chatconnection.h"

#ifdef BRISKO_TEST_TIMING
const int ChatConnection::NO_RESPONSE_MILLISECONDS = 2000;
const int ChatConnection::HANDSHAKE_MILLISECONDS = 2000;
#else
const int ChatConnection::NO_RESPONSE_MILLISECONDS = 60000;
const int ChatConnection::HANDSHAKE_MILLISECONDS = 15000;
#endif
