#!/usr/bin/python3
"""What a user sees and copies in the X server, for the system tests.
  x_probe.py field WINDOW_ID   prints "X Y": the middle of the first merge
                               field (the editor's tint) in the window
  x_probe.py clipboard         prints the clipboard's text (UTF-8)
Exits 1, saying why, when there is no field or no clipboard text."""

import select
import sys
import time

from Xlib import X, display

# The editor's merge field tint (widget/EditorView.cpp).
TINT = (255, 236, 160)


def first_field(d, window_id):
    window = d.create_resource_object("window", window_id)
    geometry = window.get_geometry()
    image = window.get_image(0, 0, geometry.width, geometry.height, X.ZPixmap, 0xFFFFFFFF)
    data = image.data
    stride = len(data) // geometry.height
    per_pixel = stride // geometry.width
    if per_pixel != 4:
        raise SystemExit(f"x_probe: {per_pixel} bytes per pixel, not 4")
    wanted = bytes((TINT[2], TINT[1], TINT[0]))  # BGRX in memory
    # The topmost tinted row, and in it the first run: the first field.
    for y in range(geometry.height):
        row = data[y * stride:(y + 1) * stride]
        xs = [x for x in range(geometry.width) if row[x * 4:x * 4 + 3] == wanted]
        if not xs:
            continue
        end = xs[0]
        while end + 1 < geometry.width and row[(end + 1) * 4:(end + 1) * 4 + 3] == wanted:
            end += 1
        left = xs[0]
        # Down to where the run's middle column is no longer tinted.
        middle = (left + end) // 2
        bottom = y
        while bottom + 1 < geometry.height:
            at = (bottom + 1) * stride + middle * 4
            if data[at:at + 3] != wanted:
                break
            bottom += 1
        return middle, (y + bottom) // 2
    raise SystemExit("x_probe: no merge field tint in the window")


def clipboard_text(d):
    owner = d.screen().root.create_window(0, 0, 1, 1, 0, X.CopyFromParent)
    clipboard = d.intern_atom("CLIPBOARD")
    utf8 = d.intern_atom("UTF8_STRING")
    target = d.intern_atom("QV_PROBE")
    owner.convert_selection(clipboard, utf8, target, X.CurrentTime)
    d.flush()
    deadline = time.monotonic() + 10
    while True:
        while d.pending_events():
            event = d.next_event()
            if event.type == X.SelectionNotify:
                if event.property == X.NONE:
                    raise SystemExit("x_probe: the clipboard holds no text")
                value = owner.get_full_property(target, X.AnyPropertyType)
                return bytes(value.value).decode("utf-8")
        left = deadline - time.monotonic()
        if left <= 0:
            raise SystemExit("x_probe: no answer from the clipboard's owner within 10 s")
        select.select([d.fileno()], [], [], left)


def main() -> int:
    d = display.Display()
    if sys.argv[1:2] == ["field"] and len(sys.argv) == 3:
        x, y = first_field(d, int(sys.argv[2], 0))
        print(x, y)
    elif sys.argv[1:] == ["clipboard"]:
        sys.stdout.write(clipboard_text(d))
    else:
        raise SystemExit(__doc__)
    return 0


if __name__ == "__main__":
    sys.exit(main())
