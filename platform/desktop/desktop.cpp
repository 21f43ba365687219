#include "platform/desktop/desktop.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "platform/desktop/registry.h"
#include "platform/desktop/transport.h"
#include "platform/kernel/textcut.h"

namespace win {

namespace {

// The desktop window's handle; registered windows never take it.
constexpr Hwnd kDesktopWindow = 0x00010010;

class RegistryDesktop final : public DesktopBackend {
public:
    std::vector<Hwnd> topLevelWindows() override
    {
        std::vector<Hwnd> handles;
        try {
            for (const WindowEntry& entry : liveEntries(registryFolder()))
                handles.push_back(entry.handle);
        } catch (const DesktopError&) {
            // A registry that can't be used holds no windows for us.
        }
        return handles;
    }

    std::string windowText(Hwnd hwnd) override
    {
        try {
            if (std::optional<WindowEntry> entry = readEntry(registryFolder(), hwnd))
                return entry->title;
        } catch (const DesktopError&) {
        }
        return {};
    }

    int32_t sendMessage(Hwnd hwnd, const Message& message) override
    {
        if (detail::anyLocalWindow()) {
            if (std::optional<int32_t> reply = detail::sendToLocalWindow(hwnd, message))
                return *reply;
        }
        return detail::sendOverSocket(hwnd, message);
    }
};

std::mutex g_backendMutex;

std::unique_ptr<DesktopBackend>& desktopSlot()
{
    static std::unique_ptr<DesktopBackend> backend = std::make_unique<RegistryDesktop>();
    return backend;
}

// The backend is swapped only by tests and start-up code, never while messages are under way;
// the hot path reads it without a lock.
std::atomic<DesktopBackend*> g_backend{nullptr};

DesktopBackend& backend()
{
    DesktopBackend* current = g_backend.load(std::memory_order_acquire);
    if (current == nullptr) {
        std::lock_guard lock{g_backendMutex};
        current = desktopSlot().get();
        g_backend.store(current, std::memory_order_release);
    }
    return *current;
}

// The walk of the previous call on this thread, so that stepping on from a window that has gone
// since still finds the ones after it.
thread_local std::vector<Hwnd> t_lastWalk;

Hwnd stepFrom(Hwnd hwnd, uint32_t command)
{
    std::vector<Hwnd> windows = backend().topLevelWindows();
    auto here = std::find(windows.begin(), windows.end(), hwnd);
    Hwnd result = 0;
    if (here != windows.end()) {
        if (command == GW_HWNDNEXT && here + 1 != windows.end())
            result = *(here + 1);
        else if (command == GW_HWNDPREV && here != windows.begin())
            result = *(here - 1);
    } else {
        // Gone: its place in the previous walk tells which windows came after it.
        auto old = std::find(t_lastWalk.begin(), t_lastWalk.end(), hwnd);
        if (old != t_lastWalk.end() && command == GW_HWNDNEXT) {
            for (auto it = old + 1; it != t_lastWalk.end() && result == 0; ++it)
                if (std::find(windows.begin(), windows.end(), *it) != windows.end())
                    result = *it;
        } else if (old != t_lastWalk.end() && command == GW_HWNDPREV) {
            for (auto it = old; it != t_lastWalk.begin() && result == 0; --it)
                if (std::find(windows.begin(), windows.end(), *(it - 1)) != windows.end())
                    result = *(it - 1);
        }
    }
    t_lastWalk = std::move(windows);
    return result;
}

}  // namespace

Hwnd GetDesktopWindow()
{
    return kDesktopWindow;
}

Hwnd GetWindow(Hwnd hwnd, uint32_t command)
{
    if (hwnd == 0)
        return 0;
    if (hwnd == kDesktopWindow) {
        if (command != GW_CHILD)
            return 0;
        t_lastWalk = backend().topLevelWindows();
        return t_lastWalk.empty() ? 0 : t_lastWalk.front();
    }
    switch (command) {
    case GW_HWNDFIRST:
    case GW_HWNDLAST: {
        t_lastWalk = backend().topLevelWindows();
        bool known = std::find(t_lastWalk.begin(), t_lastWalk.end(), hwnd) != t_lastWalk.end();
        if (!known)
            return 0;
        return command == GW_HWNDFIRST ? t_lastWalk.front() : t_lastWalk.back();
    }
    case GW_HWNDNEXT:
    case GW_HWNDPREV:
        return stepFrom(hwnd, command);
    default:
        return 0;  // top-level windows here have no owner and no children
    }
}

std::string GetWindowText(Hwnd hwnd, int32_t bufferSize)
{
    if (hwnd == 0 || hwnd == kDesktopWindow || bufferSize <= 0)
        return {};
    return cutToBuffer(backend().windowText(hwnd), static_cast<size_t>(bufferSize));
}

int32_t SendMessage(Hwnd hwnd, uint32_t message, int32_t wParam, std::string_view lParam)
{
    detail::clearSendTimedOut();
    if (hwnd == 0 || hwnd == kDesktopWindow)
        return 0;
    return backend().sendMessage(hwnd, Message{message, wParam, lParam});
}

std::chrono::milliseconds setSendTimeout(std::chrono::milliseconds timeout)
{
    // Below a millisecond the socket would read the timeout as "wait for ever".
    auto ms = std::max<std::chrono::milliseconds::rep>(timeout.count(), 1);
    ms = std::min<std::chrono::milliseconds::rep>(ms, 24LL * 3600 * 1000);
    return std::chrono::milliseconds{detail::exchangeSendTimeoutMs(static_cast<int>(ms))};
}

std::chrono::milliseconds sendTimeout()
{
    return std::chrono::milliseconds{detail::sendTimeoutMs()};
}

bool lastSendTimedOut() noexcept
{
    return detail::sendTimedOut();
}

std::unique_ptr<DesktopBackend> setDesktopBackend(std::unique_ptr<DesktopBackend> replacement)
{
    if (!replacement)
        replacement = std::make_unique<RegistryDesktop>();
    std::lock_guard lock{g_backendMutex};
    desktopSlot().swap(replacement);
    g_backend.store(desktopSlot().get(), std::memory_order_release);
    return replacement;
}

}  // namespace win
