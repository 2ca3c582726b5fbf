// The connection handler: what a connection process does for its one client.
#pragma once

// Reads and carries out the client's lines until the client leaves, times out, or the listener
// has gone; posts the notice that fits on the way out.
void serve_connection();

// Reads up to and including an LF, at most size - 1 bytes, and puts a zero behind them.
// Returns a positive count, 0 at end of input before the first byte, -1 on a read error, the idle
// time-out or the listener's end.
int read_line(char *line, int size);

// Takes one byte of the client's input. Returns 1, 0 at end of input, or -1 as read_line.
int read_byte(char *byte);

// Waits until fd is readable. Returns more than 0 when it is, 0 at the idle time-out, -1 when the
// wait failed or the listener has gone.
int wait_readable(int fd);
