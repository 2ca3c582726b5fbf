/*
 * Finds an ngircd binary, writes its configuration, and builds and parses the IRC lines of
 * benchmark clients that share one channel. Nothing here opens a socket or keeps state between
 * calls. Login lines come first, irc_joined recognises the end of the join, and posts are then
 * matched by message text or PONG token.
 */
#include "irc_peer.h"

#include <fstream>
#include <unistd.h>

namespace {

const char CHANNEL[] = "#bench";

}  // namespace

std::string find_ngircd()
{
    for (const char *path : {"/usr/sbin/ngircd", "/usr/local/sbin/ngircd", "/usr/bin/ngircd"})
        if (access(path, X_OK) == 0)
            return path;
    return "";
}

// No limit on connections from one address (the default is 5), no look-ups of names or idents,
// which would only add the resolver's time.
std::string write_ngircd_configuration(const std::string &directory, int port,
                                       const IrcTls &tls)
{
    std::string configuration = directory + "/ngircd.conf";
    // The stream closes on return, so the file is flushed before the caller gets its path.
    std::ofstream file(configuration);
    file << "[Global]\n"
            "\tName = bench.localhost\n"
            "\tInfo = chatd benchmark peer\n"
            "\tListen = 127.0.0.1\n"
            "\tPorts = "
         << port
         << "\n"
            "[Limits]\n"
            "\tMaxConnectionsIP = 0\n"
            "\tMaxJoins = 0\n"
            "[Options]\n"
            "\tDNS = no\n"
            "\tIdent = no\n"
            "\tPAM = no\n";
    // Port 0 means no TLS: the section is left out.
    if (tls.port != 0)
        file << "[SSL]\n\tPorts = " << tls.port << "\n\tCertFile = " << tls.certificate
             << "\n\tKeyFile = " << tls.key << "\n";
    return configuration;
}

std::string irc_login_lines(int id)
{
    std::string nick = "b" + std::to_string(id);
    return "NICK " + nick + "\r\nUSER " + nick + " 0 * :bench\r\nJOIN " + CHANNEL + "\r\n";
}

bool irc_joined(const std::string &line)
{
    return line.find(" 366 ") != std::string::npos;  // RPL_ENDOFNAMES
}

std::string irc_post_lines(const std::string &text, const std::string &token, bool acknowledged)
{
    std::string lines = std::string("PRIVMSG ") + CHANNEL + " :" + text + "\r\n";
    // The PING follows the post on the same connection, so its PONG, carrying the token, serves as
    // the acknowledgement.
    if (acknowledged)
        lines += "PING :" + token + "\r\n";
    return lines;
}

// Leaves *text untouched on false; on success any line ending stays in it.
bool irc_message_text(const std::string &line, std::string *text)
{
    std::string marker = std::string(" PRIVMSG ") + CHANNEL + " :";
    std::size_t at = line.find(marker);
    if (at == std::string::npos)
        return false;
    *text = line.substr(at + marker.size());
    return true;
}

bool irc_pong_token(const std::string &line, std::string *token)
{
    std::size_t at = line.find(" PONG ");
    if (at == std::string::npos)
        return false;
    // Searching from PONG skips the prefix's colon: ":srv PONG srv :t7" gives "t7".
    std::size_t colon = line.find(" :", at);
    if (colon == std::string::npos)
        return false;
    *token = line.substr(colon + 2);
    while (!token->empty() && (token->back() == '\n' || token->back() == '\r'))
        token->pop_back();
    return true;
}
