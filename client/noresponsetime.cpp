// The time the server has to answer the login line. The tests that must see it run out link this
// file built with BRISKO_TEST_TIMING, and nothing else differs from the program.
#include "chatconnection.h"

#ifdef BRISKO_TEST_TIMING
const int ChatConnection::NO_RESPONSE_MILLISECONDS = 2000;
#else
const int ChatConnection::NO_RESPONSE_MILLISECONDS = 60000;
#endif
