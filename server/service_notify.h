// Telling systemd how the service is (Type=notify): the datagram protocol of sd_notify(3), a
// line "NAME=value" per field sent to the unix socket that $NOTIFY_SOCKET names. Without that
// variable (chatd started by hand) nothing is sent.
#pragma once

// In the listener at start, before anything is told: reads $NOTIFY_SOCKET. Returns whether a
// service manager is there to be told.
bool open_service_notify();

// Whether open_service_notify found one. Connection processes inherit the answer.
bool service_notify_on();

// Sends state ("READY=1", "STATUS=...", several lines at once) in one datagram. Returns whether
// it went out.
bool notify_service(const char *state);
