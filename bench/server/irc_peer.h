// The benchmark's peer line: Debian's ngircd, an ordinary chat daemon, run on a free loopback
// port with a configuration of our own, and the few IRC lines that carry the same load.
#pragma once

#include <string>

// The ngircd program, or an empty string when it is not installed.
std::string find_ngircd();

// Writes a configuration for ngircd on 127.0.0.1:port into directory; returns its path. With
// tls_port, also TLS there with the given certificate and key (paths that ngircd can read).
struct IrcTls {
    int port = 0;
    std::string certificate;
    std::string key;
};
std::string write_ngircd_configuration(const std::string &directory, int port,
                                       const IrcTls &tls = IrcTls());

// The lines that register client id as a user and join the benchmark's channel, and the line
// that tells that it has joined (the end of the channel's name list).
std::string irc_login_lines(int id);
bool irc_joined(const std::string &line);

// A post as a channel message; with an acknowledgement, a PING whose PONG comes back once the
// message has been handled (IRC does not echo a message to its sender).
std::string irc_post_lines(const std::string &text, const std::string &token, bool acknowledged);

// The text of a channel message line, or of the token of a PONG; false for other lines.
bool irc_message_text(const std::string &line, std::string *text);
bool irc_pong_token(const std::string &line, std::string *token);
