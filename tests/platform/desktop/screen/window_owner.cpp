// A second X client for the screen-window tests: shows one window on the display named by its
// first argument, at the place its next two arguments give, titled by the fourth; then says
// "<window id> <instance handle>" on standard output and keeps the window until its standard
// input closes.

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "platform/runtime/app.h"

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::cerr << "usage: window_owner DISPLAY X Y TITLE\n";
        return 2;
    }
    int screen = 0;
    xcb_connection_t* connection = xcb_connect(argv[1], &screen);
    if (xcb_connection_has_error(connection) != 0) {
        std::cerr << "window_owner: cannot connect to " << argv[1] << "\n";
        return 1;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const xcb_window_t window = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, root,
                      static_cast<int16_t>(std::atoi(argv[2])), static_cast<int16_t>(std::atoi(argv[3])),
                      120, 90, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME,
                        XCB_ATOM_STRING, 8, static_cast<uint32_t>(std::strlen(argv[4])), argv[4]);
    xcb_map_window(connection, window);
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));

    std::cout << window << " " << vb::App().hInstance << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    xcb_disconnect(connection);
    return 0;
}
