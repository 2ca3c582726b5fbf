// The one way chatd writes to a client: whole, and bounded in time.
#pragma once

#include <cstddef>

// A client that takes none of our output for this long is given up. The test build gives up sooner.
#ifdef CHATD_TEST_WRITE_TIMEOUT_SECONDS
constexpr int WRITE_TIMEOUT_SECONDS = CHATD_TEST_WRITE_TIMEOUT_SECONDS;
#else
constexpr int WRITE_TIMEOUT_SECONDS = 30;
#endif

// On a newly accepted connection: bounds every write by WRITE_TIMEOUT_SECONDS, and sends what is
// written at once.
void set_up_client_socket(int fd);

// Writes all of bytes to the client (plain or TLS), resumed after signals and short writes. When
// the client takes nothing for WRITE_TIMEOUT_SECONDS, sets client_stalled: nothing more is written
// to it and its connection ends as on the idle time-out. A broken connection is left to the reader
// to find.
void write_to_client(const char *bytes, std::size_t length);

// Whether a write has found the connection broken (the client has gone, or reset it): what the
// client sent before is still read.
bool client_output_broken();
