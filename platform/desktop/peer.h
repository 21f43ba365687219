#pragma once
// Who is at the other end of a window's socket. Both the sender and the receiving window check
// every new connection and drop it unless the peer runs as the same user as this process.

#include <sys/types.h>

#include <memory>
#include <optional>

namespace win {

// Tells the user id of the process at the other end of a connected Unix-domain socket; the
// default asks the kernel (SO_PEERCRED).
class PeerCredentialsBackend {
public:
    virtual ~PeerCredentialsBackend() = default;
    // nullopt when the kernel can't tell.
    virtual std::optional<uid_t> peerUid(int socketFd) = 0;
};

// Installs a backend (nullptr restores the kernel's) and returns the one in use before.
std::unique_ptr<PeerCredentialsBackend> setPeerCredentialsBackend(
    std::unique_ptr<PeerCredentialsBackend> backend);

// True when the peer of a connected socket runs as this process's effective user.
bool peerIsSameUser(int socketFd);

}  // namespace win
