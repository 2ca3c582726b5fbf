#include "irc_peer.h"

#include <arpa/inet.h>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "server_fixture.h"

namespace {

const char CHANNEL[] = "#bench";

bool accepts_connections(int port)
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    bool connected = connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    close(fd);
    return connected;
}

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
pid_t start_ngircd(const std::string &program, const std::string &directory, int port)
{
    std::string configuration = directory + "/ngircd.conf";
    std::ofstream(configuration) << "[Global]\n"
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
    std::string log = directory + "/ngircd.log";
    pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        int output = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(output, STDOUT_FILENO);
        dup2(output, STDERR_FILENO);
        execl(program.c_str(), program.c_str(), "-n", "-f", configuration.c_str(),
              static_cast<char *>(nullptr));
        _exit(127);
    }
    if (!wait_until([&] { return accepts_connections(port); }, Milliseconds(5000))) {
        kill(pid, SIGKILL);
        return -1;
    }
    return pid;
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
    if (acknowledged)
        lines += "PING :" + token + "\r\n";
    return lines;
}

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
    std::size_t colon = line.find(" :", at);
    if (colon == std::string::npos)
        return false;
    *token = line.substr(colon + 2);
    while (!token->empty() && (token->back() == '\n' || token->back() == '\r'))
        token->pop_back();
    return true;
}
