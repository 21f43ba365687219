#include "platform/desktop/screen/screen_windows.h"

#include <unistd.h>
#include <xcb/res.h>
#include <xcb/xcb.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/desktop/screen/window_rules.h"

namespace win {

namespace {

// Asks the X Resource extension for the local process behind one window's client; the id
// query's type is taken from the request itself.
template <typename IdQuery>
xcb_res_query_client_ids_cookie_t askOwningProcess(
    xcb_connection_t* connection, xcb_window_t window,
    xcb_res_query_client_ids_cookie_t (*request)(xcb_connection_t*, uint32_t, const IdQuery*))
{
    const IdQuery query{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    return request(connection, 1, &query);
}

// A reply of xcb, freed when it goes; an error reply is freed at once and reads as no reply.
template <class Reply>
struct ReplyPtr {
    Reply* reply = nullptr;
    ReplyPtr() = default;
    explicit ReplyPtr(Reply* r, xcb_generic_error_t* error) : reply(r) { std::free(error); }
    ReplyPtr(ReplyPtr&& other) noexcept : reply(std::exchange(other.reply, nullptr)) {}
    ReplyPtr& operator=(ReplyPtr&& other) noexcept
    {
        std::swap(reply, other.reply);
        return *this;
    }
    ~ReplyPtr() { std::free(reply); }
    Reply* operator->() const { return reply; }
    explicit operator bool() const { return reply != nullptr; }
};

// The most windows a search for a frame's client looks at: enough for any window manager's
// frames, and a bound on one look's work.
constexpr std::size_t kMaxSearched = 256;
constexpr int kFrameSearchLevels = 4;

// Property lengths asked for, in 32-bit units: a name needs 2 x 255 bytes at most (Latin-1
// doubles), a WM_CLASS holds the instance name before the class.
constexpr uint32_t kNameLongs = 128;
constexpr uint32_t kClassLongs = 2048;
constexpr uint32_t kMachineLongs = 64;

class X11ScreenWindows final : public ScreenWindowsBackend {
public:
    explicit X11ScreenWindows(std::string displayName) : m_displayName(std::move(displayName)) {}
    ~X11ScreenWindows() override { disconnect(); }

    PointerWindowFacts windowUnderPointer() override
    {
        if (!connected()) return {};
        PointerWindowFacts facts = look();
        if (xcb_connection_has_error(m_connection) != 0) {
            disconnect();
            return {};
        }
        return facts;
    }

private:
    struct Atoms {
        xcb_atom_t wmState = XCB_NONE;
        xcb_atom_t netWmName = XCB_NONE;
        xcb_atom_t utf8String = XCB_NONE;
        xcb_atom_t netWmPid = XCB_NONE;
    };

    bool connected()
    {
        if (m_connection != nullptr) return true;
        const auto now = std::chrono::steady_clock::now();
        if (m_tried && now - m_lastAttempt < std::chrono::seconds(1)) return false;
        m_tried = true;
        m_lastAttempt = now;
        connect();
        return m_connection != nullptr;
    }

    void connect()
    {
        int screenNumber = 0;
        xcb_connection_t* connection =
            xcb_connect(m_displayName.empty() ? nullptr : m_displayName.c_str(), &screenNumber);
        if (xcb_connection_has_error(connection) != 0) {
            xcb_disconnect(connection);
            return;
        }
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
        for (int i = 0; i < screenNumber && screens.rem > 0; ++i) xcb_screen_next(&screens);
        if (screens.rem == 0) {
            xcb_disconnect(connection);
            return;
        }
        m_connection = connection;
        m_root = screens.data->root;

        // The atoms and the extension's version are asked for together.
        constexpr std::array<std::string_view, 4> names{"WM_STATE", "_NET_WM_NAME", "UTF8_STRING",
                                                        "_NET_WM_PID"};
        std::array<xcb_intern_atom_cookie_t, names.size()> cookies{};
        for (std::size_t i = 0; i < names.size(); ++i)
            cookies[i] = xcb_intern_atom(m_connection, 0, static_cast<uint16_t>(names[i].size()),
                                         names[i].data());
        const xcb_query_extension_reply_t* res = xcb_get_extension_data(m_connection, &xcb_res_id);
        std::optional<xcb_res_query_version_cookie_t> version;
        if (res != nullptr && res->present != 0) version = xcb_res_query_version(m_connection, 1, 2);
        std::array<xcb_atom_t, names.size()> atoms{};
        for (std::size_t i = 0; i < names.size(); ++i) {
            xcb_generic_error_t* error = nullptr;
            ReplyPtr reply(xcb_intern_atom_reply(m_connection, cookies[i], &error), error);
            atoms[i] = reply ? reply->atom : XCB_NONE;
        }
        m_atoms = {atoms[0], atoms[1], atoms[2], atoms[3]};
        m_clientIds = false;
        if (version) {
            xcb_generic_error_t* error = nullptr;
            ReplyPtr reply(xcb_res_query_version_reply(m_connection, *version, &error), error);
            // Client ids came with version 1.2 of the extension.
            m_clientIds = reply && (reply->server_major > 1 ||
                                    (reply->server_major == 1 && reply->server_minor >= 2));
        }
        std::array<char, 256> host{};
        m_hostName = ::gethostname(host.data(), host.size() - 1) == 0 ? host.data() : "";
    }

    void disconnect()
    {
        if (m_connection != nullptr) xcb_disconnect(m_connection);
        m_connection = nullptr;
        m_lastChain.clear();
    }

    xcb_get_property_cookie_t askProperty(xcb_window_t window, xcb_atom_t property,
                                          uint32_t longs)
    {
        return xcb_get_property(m_connection, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0,
                                longs);
    }

    ReplyPtr<xcb_get_property_reply_t> property(xcb_get_property_cookie_t cookie)
    {
        xcb_generic_error_t* error = nullptr;
        return ReplyPtr(xcb_get_property_reply(m_connection, cookie, &error), error);
    }

    static bool exists(const ReplyPtr<xcb_get_property_reply_t>& reply)
    {
        return reply && reply->type != XCB_NONE;
    }

    static std::string_view bytesOf(const ReplyPtr<xcb_get_property_reply_t>& reply)
    {
        if (!reply || reply->format != 8) return {};
        return {static_cast<const char*>(xcb_get_property_value(reply.reply)),
                static_cast<std::size_t>(xcb_get_property_value_length(reply.reply))};
    }

    struct TextCookies {
        xcb_get_property_cookie_t netWmName;
        xcb_get_property_cookie_t wmName;
    };

    TextCookies askText(xcb_window_t window)
    {
        return {askProperty(window, m_atoms.netWmName, kNameLongs),
                askProperty(window, XCB_ATOM_WM_NAME, kNameLongs)};
    }

    std::string text(const TextCookies& cookies)
    {
        const auto netWmName = property(cookies.netWmName);
        const auto wmName = property(cookies.wmName);
        std::optional<std::string> utf8;
        if (exists(netWmName) && netWmName->type == m_atoms.utf8String)
            utf8 = std::string(bytesOf(netWmName));
        return screen::windowText(utf8, bytesOf(wmName),
                                  exists(wmName) && wmName->type == m_atoms.utf8String);
    }

    // What a look may need of one window, asked for as soon as the window is known: its texts,
    // class and creator for when it is the window shown, its texts for when it is the shown
    // one's parent, its stated owner for when it is the client. Whatever turns out not to be
    // needed is discarded, so one look costs one round trip per level of windows.
    struct Asked {
        xcb_window_t window = XCB_NONE;
        TextCookies text{};
        xcb_get_property_cookie_t wmClass{};
        xcb_get_property_cookie_t pid{};
        xcb_get_property_cookie_t machine{};
        std::optional<xcb_res_query_client_ids_cookie_t> ids;
    };

    // What was learnt of one window.
    struct Learnt {
        std::string text;
        std::string className;
        pid_t creator = 0;
        pid_t statedOwner = 0;
    };

    Asked ask(xcb_window_t window)
    {
        Asked asked;
        asked.window = window;
        asked.text = askText(window);
        asked.wmClass = askProperty(window, XCB_ATOM_WM_CLASS, kClassLongs);
        asked.pid = askProperty(window, m_atoms.netWmPid, 1);
        asked.machine = askProperty(window, XCB_ATOM_WM_CLIENT_MACHINE, kMachineLongs);
        if (m_clientIds) {
            asked.ids = askOwningProcess(m_connection, window, xcb_res_query_client_ids);
        }
        return asked;
    }

    void discard(xcb_get_property_cookie_t cookie)
    {
        xcb_discard_reply(m_connection, cookie.sequence);
    }

    pid_t creatorOf(xcb_res_query_client_ids_cookie_t cookie)
    {
        xcb_generic_error_t* error = nullptr;
        ReplyPtr ids(xcb_res_query_client_ids_reply(m_connection, cookie, &error), error);
        if (!ids) return 0;
        for (auto it = xcb_res_query_client_ids_ids_iterator(ids.reply); it.rem > 0;
             xcb_res_client_id_value_next(&it)) {
            const auto& [client, length] = *it.data;
            const auto& [clientWindow, kinds] = client;
            (void)length;
            (void)clientWindow;
            if ((kinds & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) != 0 &&
                xcb_res_client_id_value_value_length(it.data) >= 1)
                return static_cast<pid_t>(*xcb_res_client_id_value_value(it.data));
        }
        return 0;
    }

    // A process id set by the client itself counts only when the client says it runs on this
    // machine: another machine's numbers would name an unrelated process here.
    pid_t statedOwner(xcb_get_property_cookie_t pidCookie, xcb_get_property_cookie_t machineCookie)
    {
        const auto pid = property(pidCookie);
        const auto machine = property(machineCookie);
        const std::string_view machineName = bytesOf(machine);
        if (!pid || pid->format != 32 || xcb_get_property_value_length(pid.reply) < 4 ||
            m_hostName.empty() || machineName.substr(0, machineName.find('\0')) != m_hostName)
            return 0;
        return static_cast<pid_t>(*static_cast<const uint32_t*>(xcb_get_property_value(pid.reply)));
    }

    Learnt collect(Asked& asked, bool wantText, bool wantShown, bool wantOwner)
    {
        Learnt learnt;
        if (wantText || wantShown) {
            learnt.text = text(asked.text);
        } else {
            discard(asked.text.netWmName);
            discard(asked.text.wmName);
        }
        if (wantShown) {
            learnt.className = screen::classOfWmClass(bytesOf(property(asked.wmClass)));
        } else {
            discard(asked.wmClass);
        }
        if (asked.ids) {
            if (wantShown) learnt.creator = creatorOf(*asked.ids);
            else xcb_discard_reply(m_connection, asked.ids->sequence);
        }
        if (wantOwner) {
            learnt.statedOwner = statedOwner(asked.pid, asked.machine);
        } else {
            discard(asked.pid);
            discard(asked.machine);
        }
        return learnt;
    }

    // The window carrying WM_STATE inside a frame, looked for a level at a time (every window of
    // a level asked together); 0 when there is none within reach.
    uint32_t clientInside(xcb_window_t top)
    {
        std::vector<xcb_window_t> level{top};
        std::size_t searched = 0;
        for (int depth = 0; depth < kFrameSearchLevels && !level.empty(); ++depth) {
            std::vector<xcb_query_tree_cookie_t> trees;
            trees.reserve(level.size());
            for (const xcb_window_t window : level)
                trees.push_back(xcb_query_tree(m_connection, window));
            std::vector<xcb_window_t> children;
            for (const xcb_query_tree_cookie_t cookie : trees) {
                xcb_generic_error_t* error = nullptr;
                ReplyPtr tree(xcb_query_tree_reply(m_connection, cookie, &error), error);
                if (!tree) continue;
                const xcb_window_t* list = xcb_query_tree_children(tree.reply);
                const int count = xcb_query_tree_children_length(tree.reply);
                for (int i = 0; i < count && searched + children.size() < kMaxSearched; ++i)
                    children.push_back(list[i]);
            }
            searched += children.size();
            std::vector<xcb_get_property_cookie_t> states;
            states.reserve(children.size());
            for (const xcb_window_t child : children)
                states.push_back(askProperty(child, m_atoms.wmState, 0));
            uint32_t found = 0;
            for (std::size_t i = 0; i < states.size(); ++i) {
                // Every reply is collected, so none is left waiting in the connection.
                if (exists(property(states[i])) && found == 0) found = children[i];
            }
            if (found != 0) return found;
            level = std::move(children);
        }
        return 0;
    }

    // The questions about one window of the chain under the pointer.
    struct Level {
        xcb_window_t window = XCB_NONE;
        xcb_query_pointer_cookie_t below{};
        xcb_get_property_cookie_t state{};
        Asked asked;
    };

    Level askLevel(xcb_window_t window)
    {
        return {window, xcb_query_pointer(m_connection, window),
                askProperty(window, m_atoms.wmState, 0), ask(window)};
    }

    void discard(Level& level)
    {
        xcb_discard_reply(m_connection, level.below.sequence);
        discard(level.state);
        collect(level.asked, false, false, false);
    }

    PointerWindowFacts look()
    {
        // Errors of requests whose replies were collected or discarded never reach the queue;
        // anything that does is dropped, since no events are asked for.
        while (xcb_generic_event_t* stray = xcb_poll_for_queued_event(m_connection))
            std::free(stray);

        // The pointer, whether a window manager runs (only then can a frame stand between the
        // root and a client), and the questions about the windows the pointer was over at the
        // last look, all in one round trip: while the pointer stays over the same windows, as it
        // mostly does, the look needs no other. Every answer is fresh; only the guess of which
        // windows to ask about comes from the last look.
        xcb_generic_error_t* error = nullptr;
        const xcb_get_window_attributes_cookie_t rootAttributes =
            xcb_get_window_attributes(m_connection, m_root);
        const xcb_query_pointer_cookie_t rootPointer = xcb_query_pointer(m_connection, m_root);
        std::vector<Level> guessed;
        guessed.reserve(m_lastChain.size());
        for (const xcb_window_t window : m_lastChain) guessed.push_back(askLevel(window));

        ReplyPtr pointer(xcb_query_pointer_reply(m_connection, rootPointer, &error), error);
        error = nullptr;
        ReplyPtr attributes(
            xcb_get_window_attributes_reply(m_connection, rootAttributes, &error), error);
        const bool managed =
            attributes &&
            (attributes->all_event_masks & XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT) != 0;

        // Down from the root's child: the guessed level when it is the window found, else a
        // round trip for the level.
        std::vector<bool> marked;
        std::vector<Asked> asked;
        std::size_t used = 0;
        bool onGuess = true;
        const xcb_window_t first =
            pointer && pointer->same_screen != 0 ? pointer->child : xcb_window_t{XCB_NONE};
        const std::vector<uint32_t> chain =
            screen::followWindowChain(first, [&](xcb_window_t window) -> xcb_window_t {
                if (onGuess && used < guessed.size() && guessed[used].window == window) {
                    ++used;
                } else {
                    onGuess = false;
                    guessed.push_back(askLevel(window));
                    std::swap(guessed[used], guessed.back());
                    ++used;
                }
                Level& level = guessed[used - 1];
                marked.push_back(exists(property(level.state)));
                asked.push_back(level.asked);
                xcb_generic_error_t* levelError = nullptr;
                ReplyPtr next(xcb_query_pointer_reply(m_connection, level.below, &levelError),
                              levelError);
                return next ? next->child : XCB_NONE;
            });
        for (std::size_t i = used; i < guessed.size(); ++i) discard(guessed[i]);
        m_lastChain = chain;
        if (chain.empty()) return {};

        bool anyMarked = false;
        for (const bool m : marked) anyMarked = anyMarked || m;
        const uint32_t clientBelow =
            anyMarked || !managed ? 0 : clientInside(chain.front());
        const screen::ShownWindow shown = screen::shownWindow(chain, marked, clientBelow);
        // On a frame's border the client is no window of the chain: it is asked for now.
        if (clientBelow != 0) asked.push_back(ask(clientBelow));

        PointerWindowFacts facts;
        facts.handle = shown.window;
        facts.parent = shown.parent;
        pid_t creator = 0;
        pid_t stated = 0;
        for (Asked& a : asked) {
            const bool isShown = a.window == shown.window;
            const bool isParent = shown.parent != 0 && a.window == shown.parent;
            const bool isClient = a.window == shown.client;
            const Learnt learnt = collect(a, isParent, isShown, isClient);
            if (isShown) {
                facts.text = learnt.text;
                facts.className = learnt.className;
                creator = learnt.creator;
            }
            if (isParent) facts.parentText = learnt.text;
            if (isClient) stated = learnt.statedOwner;
        }
        const screen::ProcessModule module =
            screen::processModule(creator != 0 ? creator : stated, ::geteuid());
        facts.moduleHandle = module.handle;
        facts.moduleName = module.path;
        return facts;
    }

    std::string m_displayName;
    std::vector<xcb_window_t> m_lastChain;
    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = XCB_NONE;
    Atoms m_atoms;
    bool m_clientIds = false;
    std::string m_hostName;
    bool m_tried = false;
    std::chrono::steady_clock::time_point m_lastAttempt;
};

struct BackendState {
    std::mutex mutex;
    std::unique_ptr<ScreenWindowsBackend> backend;
};

BackendState& state()
{
    static BackendState s;
    return s;
}

}  // namespace

std::unique_ptr<ScreenWindowsBackend> makeX11ScreenWindows(std::string displayName)
{
    return std::make_unique<X11ScreenWindows>(std::move(displayName));
}

PointerWindowFacts windowUnderPointer()
{
    BackendState& s = state();
    std::lock_guard lock(s.mutex);
    if (!s.backend) s.backend = makeX11ScreenWindows("");
    return s.backend->windowUnderPointer();
}

std::unique_ptr<ScreenWindowsBackend> setScreenWindowsBackend(
    std::unique_ptr<ScreenWindowsBackend> backend)
{
    BackendState& s = state();
    std::lock_guard lock(s.mutex);
    std::unique_ptr<ScreenWindowsBackend> previous = std::move(s.backend);
    s.backend = std::move(backend);
    return previous;
}

}  // namespace win
