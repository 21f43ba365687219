#include "tests/support/x_test_client.h"

#include <cstdlib>
#include <string>

namespace testsupport {

XTestClient::XTestClient(const std::string& display)
{
    int screen = 0;
    xcb_connection_t* connection = xcb_connect(display.c_str(), &screen);
    if (xcb_connection_has_error(connection) != 0) {
        xcb_disconnect(connection);
        return;
    }
    m_connection = connection;
    m_root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
}

XTestClient::~XTestClient()
{
    if (m_connection != nullptr) xcb_disconnect(m_connection);
}

void XTestClient::sync()
{
    std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
}

xcb_atom_t XTestClient::atom(std::string_view name)
{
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
    const uint32_t background = 0x00C0C0C0;
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, id, parent == XCB_NONE ? m_root : parent,
                      static_cast<int16_t>(x), static_cast<int16_t>(y),
                      static_cast<uint16_t>(width), static_cast<uint16_t>(height), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL,
                      &background);
    xcb_map_window(m_connection, id);
    sync();
    return id;
}

void XTestClient::setProperty(xcb_window_t window, std::string_view name, std::string_view type,
                              std::string_view bytes)
{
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
    std::string value(instance);
    value.push_back('\0');
    value.append(className);
    value.push_back('\0');
    setProperty(window, "WM_CLASS", "STRING", value);
}

void XTestClient::setWmState(xcb_window_t window)
{
    const xcb_atom_t wmState = atom("WM_STATE");
    const uint32_t normalNoIcon[2] = {1, XCB_NONE};
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, wmState, wmState, 32, 2,
                        normalNoIcon);
    sync();
}

void XTestClient::setOwner(xcb_window_t window, uint32_t pid, std::string_view machine)
{
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_PID"),
                        XCB_ATOM_CARDINAL, 32, 1, &pid);
    setProperty(window, "WM_CLIENT_MACHINE", "STRING", machine);
}

void XTestClient::actAsWindowManager()
{
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT;
    xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
    sync();
}

void XTestClient::destroy(xcb_window_t window)
{
    xcb_destroy_window(m_connection, window);
    sync();
}

void XTestClient::warpPointer(int x, int y)
{
    xcb_warp_pointer(m_connection, XCB_NONE, m_root, 0, 0, 0, 0, static_cast<int16_t>(x),
                     static_cast<int16_t>(y));
    sync();
}

}  // namespace testsupport
