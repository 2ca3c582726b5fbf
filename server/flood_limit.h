// Flood control (--flood-limit BURST/RATE): a connection that sends lines faster than RATE a
// second, once BURST have come at once, has each further line carried out only when it is due.
// Nothing is lost while the client is there: its process takes the next line later, the client's
// further lines wait in the socket's buffers (which hold the client back in the end), and its
// deliveries go on meanwhile. Each connection is counted by itself.
#pragma once

struct FloodLimit {
    int burst;  // lines that may come at once; 0: no limit
    int rate;   // lines a second after them
};

// Set from the command line in the listener; connection processes inherit it.
extern FloodLimit flood_limit;

// What the command line takes for either number of BURST/RATE.
constexpr int FLOOD_LIMIT_LARGEST = 1000000;

// In a connection process: microseconds until its next line is due, 0 when it is due now.
long long flood_delay();

// In a connection process, for each line it has carried out.
void count_line();
