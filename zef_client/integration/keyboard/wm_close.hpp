// A window asked to close as a window manager's close button asks it: the
// WM_DELETE_WINDOW message of the window's WM_PROTOCOLS.
#pragma once

namespace zef::play::keyboard {

// False when the display could not be opened or the message not sent.
bool ask_window_to_close(unsigned long window);

}  // namespace zef::play::keyboard
