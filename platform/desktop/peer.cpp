/*
 * Decides whether the process at the other end of a Unix socket runs as this process's effective
 * user. A replaceable backend supplies the peer's user id, by default from the kernel via
 * SO_PEERCRED, and peerIsSameUser compares it with geteuid under the mutex that also guards
 * swapping the backend.
 */
#include "platform/desktop/peer.h"

#include <sys/socket.h>
#include <unistd.h>

#include <mutex>

namespace win {

namespace {

class KernelPeerCredentials final : public PeerCredentialsBackend {
public:
    std::optional<uid_t> peerUid(int socketFd) override
    {
        ucred credentials{};
        socklen_t size = sizeof credentials;
        // A failing call or a reply of another size gives nullopt, so the peer counts as another
        // user.
        if (getsockopt(socketFd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 ||
            size != sizeof credentials)
            return std::nullopt;
        return credentials.uid;
    }
};

// Connections are checked from the window's thread and from any sending thread.
std::mutex g_mutex;

std::unique_ptr<PeerCredentialsBackend>& peerCredentialsSlot()
{
    static std::unique_ptr<PeerCredentialsBackend> backend =
        std::make_unique<KernelPeerCredentials>();
    return backend;
}

}  // namespace

std::unique_ptr<PeerCredentialsBackend> setPeerCredentialsBackend(
    std::unique_ptr<PeerCredentialsBackend> backend)
{
    if (!backend)
        backend = std::make_unique<KernelPeerCredentials>();
    std::lock_guard lock{g_mutex};
    peerCredentialsSlot().swap(backend);
    return backend;
}

bool peerIsSameUser(int socketFd)
{
    // Held across the call: a backend swapped out meanwhile is handed back to the replacing
    // caller, who may destroy it.
    std::lock_guard lock{g_mutex};
    std::optional<uid_t> uid = peerCredentialsSlot()->peerUid(socketFd);
    return uid && *uid == geteuid();
}

}  // namespace win
