/*
 * Drives an X server over one XCB connection to build test scenes and to play the window manager.
 * Requests that change the scene are followed by sync(), a round trip whose reply comes only after
 * the server has handled everything sent before it, so later queries see the change. Atoms are
 * interned by name on each use through atom() and read back as names through atomName(). Once
 * actAsWindowManager() has redirected the root's substructure requests,
 * serveWindowManagerRequests() drains queued events, grants map and configure requests, and
 * records them in m_mapped and m_stateRequests.
 */
#include "tests/support/x_test_client.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace testsupport {

XTestClient::XTestClient(const std::string& display)
{
    int screen = 0;
    xcb_connection_t* connection = xcb_connect(display.c_str(), &screen);
    // A failed connection still has to be disconnected; m_connection stays null, so connected() is
    // false and the destructor does nothing.
    if (xcb_connection_has_error(connection) != 0) {
        xcb_disconnect(connection);
        return;
    }
    m_connection = connection;
    // The root of the first screen listed in the setup, not the screen number xcb_connect
    // reported.
    m_root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
}

XTestClient::~XTestClient()
{
    if (m_connection != nullptr) xcb_disconnect(m_connection);
}

void XTestClient::sync()
{
    // Any request with a reply works here: waiting for it flushes the output and blocks until
    // every earlier request is processed. The reply itself is discarded.
    std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
}

xcb_atom_t XTestClient::atom(std::string_view name)
{
    // only_if_exists is 0, so an unknown name is created; a failed request yields XCB_NONE.
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        m_connection,
        xcb_intern_atom(m_connection, 0, static_cast<uint16_t>(name.size()), name.data()), nullptr);
    const xcb_atom_t result = reply != nullptr ? reply->atom : XCB_NONE;
    std::free(reply);
    return result;
}

xcb_window_t XTestClient::window(xcb_window_t parent, int x, int y, int width, int height)
{
    const xcb_window_t id = xcb_generate_id(m_connection);
    // The window's background pixel; pixel() masks to 24 bits, so an uncovered spot is expected to
    // read 0xC0C0C0.
    const uint32_t background = 0x00C0C0C0;
    // A parent of XCB_NONE means the root; position and size are narrowed to the protocol's 16-bit
    // fields, border width 0.
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, id, parent == XCB_NONE ? m_root : parent,
                      static_cast<int16_t>(x), static_cast<int16_t>(y),
                      static_cast<uint16_t>(width), static_cast<uint16_t>(height), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL,
                      &background);
    // Mapped and synced at once so viewable() and pixel() see it shown.
    xcb_map_window(m_connection, id);
    sync();
    return id;
}

void XTestClient::setProperty(xcb_window_t window, std::string_view name, std::string_view type,
                              std::string_view bytes)
{
    // Format 8 makes the length a byte count; REPLACE discards any earlier value.
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, atom(name), atom(type), 8,
                        static_cast<uint32_t>(bytes.size()), bytes.data());
    sync();
}

void XTestClient::setNetWmName(xcb_window_t window, std::string_view utf8)
{
    setProperty(window, "_NET_WM_NAME", "UTF8_STRING", utf8);
}

void XTestClient::setWmName(xcb_window_t window, std::string_view latin1)
{
    setProperty(window, "WM_NAME", "STRING", latin1);
}

void XTestClient::setWmClass(xcb_window_t window, std::string_view instance,
                             std::string_view className)
{
    // Two NUL-terminated strings back to back: "xterm" and "XTerm" give 12 bytes, xterm\0XTerm\0.
    std::string value(instance);
    value.push_back('\0');
    value.append(className);
    value.push_back('\0');
    setProperty(window, "WM_CLASS", "STRING", value);
}

void XTestClient::setWmState(xcb_window_t window)
{
    const xcb_atom_t wmState = atom("WM_STATE");
    // State 1 (NormalState in ICCCM) and no icon window; the property's type is the WM_STATE atom
    // itself.
    const uint32_t normalNoIcon[2] = {1, XCB_NONE};
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, wmState, wmState, 32, 2,
                        normalNoIcon);
    sync();
}

void XTestClient::setOwner(xcb_window_t window, uint32_t pid, std::string_view machine)
{
    // One 32-bit CARDINAL; no sync here, because the setProperty call that follows syncs and its
    // round trip covers this request too.
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_PID"),
                        XCB_ATOM_CARDINAL, 32, 1, &pid);
    setProperty(window, "WM_CLIENT_MACHINE", "STRING", machine);
}

void XTestClient::actAsWindowManager()
{
    // After this, map and configure requests from other clients for the root's children arrive
    // here as events instead of taking effect.
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT;
    xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
    sync();
}

std::string XTestClient::atomName(xcb_atom_t atom)
{
    xcb_get_atom_name_reply_t* reply =
        xcb_get_atom_name_reply(m_connection, xcb_get_atom_name(m_connection, atom), nullptr);
    // A lookup that fails gives an empty name.
    if (reply == nullptr) return {};
    std::string name(xcb_get_atom_name_name(reply),
                     static_cast<std::size_t>(xcb_get_atom_name_name_length(reply)));
    std::free(reply);
    return name;
}

void XTestClient::serveWindowManagerRequests()
{
    // Interned once before the loop, so each client message is compared with a plain integer.
    const xcb_atom_t netWmState = atom("_NET_WM_STATE");
    // Never blocks: only events already received are handled, and the loop stops when the queue is
    // empty.
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
        // The high bit marks events delivered through SendEvent, as a client's _NET_WM_STATE
        // message is, so it is masked off before matching the type.
        switch (event->response_type & 0x7F) {
        case XCB_MAP_REQUEST: {
            const auto* request = reinterpret_cast<xcb_map_request_event_t*>(event);
            // This client's own map request is not redirected, so the window is shown; its id is
            // kept for mappedForClients().
            xcb_map_window(m_connection, request->window);
            m_mapped.push_back(request->window);
            break;
        }
        case XCB_CONFIGURE_REQUEST: {
            const auto* request = reinterpret_cast<xcb_configure_request_event_t*>(event);
            // The values in the order of their mask bits, only those asked for.
            std::vector<uint32_t> values;
            // For example a mask of X and WIDTH gives values {x, width}; x and y are cast so
            // negative positions keep their two's-complement form.
            const uint16_t mask = request->value_mask;
            if (mask & XCB_CONFIG_WINDOW_X) values.push_back(static_cast<uint32_t>(request->x));
            if (mask & XCB_CONFIG_WINDOW_Y) values.push_back(static_cast<uint32_t>(request->y));
            if (mask & XCB_CONFIG_WINDOW_WIDTH) values.push_back(request->width);
            if (mask & XCB_CONFIG_WINDOW_HEIGHT) values.push_back(request->height);
            if (mask & XCB_CONFIG_WINDOW_BORDER_WIDTH) values.push_back(request->border_width);
            if (mask & XCB_CONFIG_WINDOW_SIBLING) values.push_back(request->sibling);
            if (mask & XCB_CONFIG_WINDOW_STACK_MODE) values.push_back(request->stack_mode);
            xcb_configure_window(m_connection, request->window, mask, values.data());
            break;
        }
        case XCB_CLIENT_MESSAGE: {
            const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
            // Action, then up to two state atoms in data32[0..2]; an unused slot holds 0, whose
            // lookup fails and gives an empty name.
            if (message->type == netWmState && message->format == 32) {
                m_stateRequests.push_back({message->window, message->data.data32[0],
                                           atomName(message->data.data32[1]),
                                           atomName(message->data.data32[2])});
            }
            break;
        }
        default:
            break;
        }
        // Each event from xcb_poll_for_event is malloc'd and owned by the caller.
        std::free(event);
    }
    // Sends the granted map and configure requests without waiting for them.
    xcb_flush(m_connection);
}

std::vector<std::string> XTestClient::netWmState(xcb_window_t window)
{
    std::vector<std::string> names;
    // long_length counts 4-byte units, so up to 64 atoms are read, and the property is not
    // deleted; a window without it gives an empty list.
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        m_connection,
        xcb_get_property(m_connection, 0, window, atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 0, 64),
        nullptr);
    if (reply == nullptr) return names;
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
    // The value length is in bytes, so two atoms are 8 bytes and a count of 2.
    const int count = xcb_get_property_value_length(reply) / static_cast<int>(sizeof(xcb_atom_t));
    for (int i = 0; i < count; ++i) names.push_back(atomName(atoms[i]));
    std::free(reply);
    return names;
}

bool XTestClient::viewable(xcb_window_t window)
{
    xcb_get_window_attributes_reply_t* reply = xcb_get_window_attributes_reply(
        m_connection, xcb_get_window_attributes(m_connection, window), nullptr);
    // A destroyed window yields no reply and counts as not viewable, as does a mapped window whose
    // parent is unmapped.
    const bool result = reply != nullptr && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(reply);
    return result;
}

uint32_t XTestClient::pixel(xcb_window_t window, int x, int y)
{
    // A 1 x 1 ZPixmap of every plane, so the data holds just that pixel.
    xcb_get_image_reply_t* reply = xcb_get_image_reply(
        m_connection,
        xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, static_cast<int16_t>(x),
                      static_cast<int16_t>(y), 1, 1, ~0U),
        nullptr);
    if (reply == nullptr) return 0xFF000000;  // no such window or place: no colour at all
    uint32_t value = 0;
    // Bytes 33 22 11 00 fold from the last down to become 0x00112233; the top byte is then masked
    // off.
    const int length = xcb_get_image_data_length(reply);
    const uint8_t* data = xcb_get_image_data(reply);
    // 24-bit colour comes as 32-bit pixels, least significant byte first.
    for (int i = std::min(length, 4) - 1; i >= 0; --i) value = (value << 8) | data[i];
    std::free(reply);
    return value & 0xFFFFFF;
}

void XTestClient::destroy(xcb_window_t window)
{
    // Synced so viewable() afterwards reports false.
    xcb_destroy_window(m_connection, window);
    sync();
}

void XTestClient::warpPointer(int x, int y)
{
    // With no source window the pointer moves unconditionally to x, y of the root.
    xcb_warp_pointer(m_connection, XCB_NONE, m_root, 0, 0, 0, 0, static_cast<int16_t>(x),
                     static_cast<int16_t>(y));
    sync();
}

}  // namespace testsupport
