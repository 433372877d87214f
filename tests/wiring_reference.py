"""The wiring of a display of panels worked out on its own, as WLED documents
its 2D set-up, for the tests that check speckwork-cli's wiring against it
(tests/cli/cli_test.py, tests/live/live_test.py)."""


def wled_places(panel_w, panel_h, panels_x, panels_y, each, arrangement):
    """The LED at every place of a display of panels, as WLED documents its 2D
    set-up: `each` and `arrangement` are (bottom_start, right_start, vertical,
    serpentine), for every panel and for the order of the panels. Returns the
    display's width and height and its places row by row, -1 for none."""
    width, height = panel_w * panels_x, panel_h * panels_y
    places = [-1] * (width * height)
    bottom, right, vertical, serpentine = arrangement
    along, lines = (panels_y, panels_x) if vertical else (panels_x, panels_y)
    offsets = []
    for j in range(lines):
        for i in range(along):
            y = lines - j - 1 if (right if vertical else bottom) else j
            x = along - i - 1 if (bottom if vertical else right) else i
            x = along - x - 1 if serpentine and j % 2 else x
            offsets.append(((y if vertical else x) * panel_w, (x if vertical else y) * panel_h))
    bottom, right, vertical, serpentine = each
    h, v = (panel_h, panel_w) if vertical else (panel_w, panel_h)
    pix = 0
    for x_offset, y_offset in offsets:
        for j in range(v):
            for i in range(h):
                y = v - j - 1 if (right if vertical else bottom) else j
                x = h - i - 1 if (bottom if vertical else right) else i
                x = h - x - 1 if serpentine and j % 2 else x
                places[(y_offset + (x if vertical else y)) * width + x_offset +
                       (y if vertical else x)] = pix
                pix += 1
    return width, height, places
