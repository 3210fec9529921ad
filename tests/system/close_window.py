#!/usr/bin/python3
"""Asks a window to close the way a window manager does: a WM_DELETE_WINDOW
client message. Usage: close_window.py WINDOW_ID"""

import sys

from Xlib import X, display, protocol


def main() -> int:
    window_id = int(sys.argv[1], 0)
    d = display.Display()
    window = d.create_resource_object("window", window_id)
    protocols = d.intern_atom("WM_PROTOCOLS")
    delete = d.intern_atom("WM_DELETE_WINDOW")
    event = protocol.event.ClientMessage(
        window=window, client_type=protocols, data=(32, [delete, X.CurrentTime, 0, 0, 0]))
    window.send_event(event, event_mask=X.NoEventMask)
    # A round trip, not only a flush: on a busy machine a flush followed by
    # the end of this client lost the message in about one close of four;
    # once the server has answered, it has delivered the message.
    d.sync()
    d.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
