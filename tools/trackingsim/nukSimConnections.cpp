#include "nukSimConnections.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

namespace nuksim {

namespace {

int portOf(const sockaddr_storage &a)
{
    if (a.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in &>(a).sin_port);
    if (a.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6 &>(a).sin6_port);
    return 0;
}

} // namespace

// The connection's socket is found among the process's own descriptors by the
// two ports (unique on loopback while the connection lives) and shut down; the
// library's next read or write then fails and it closes the socket itself.
void ShutDownConnections(int localPort, int remotePort)
{
    DIR *dir = opendir("/proc/self/fd");
    if (!dir)
        return;
    while (const dirent *e = readdir(dir)) {
        char *end = nullptr;
        const long fd = std::strtol(e->d_name, &end, 10);
        if (end == e->d_name || *end != '\0' || fd == dirfd(dir))
            continue;
        sockaddr_storage local{};
        sockaddr_storage peer{};
        socklen_t len = sizeof local;
        if (getsockname(int(fd), reinterpret_cast<sockaddr *>(&local), &len) != 0)
            continue;
        len = sizeof peer;
        if (getpeername(int(fd), reinterpret_cast<sockaddr *>(&peer), &len) != 0)
            continue;
        if (portOf(local) == localPort && (remotePort == 0 || portOf(peer) == remotePort)) {
            ::shutdown(int(fd), SHUT_RDWR);
            if (remotePort != 0)
                break;
        }
    }
    closedir(dir);
}

} // namespace nuksim
