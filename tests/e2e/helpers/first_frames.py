#!/usr/bin/python3
# SPDX-License-Identifier: MIT
# Watches the screen for a window with the given title and, from the moment it is
# mapped, reads what the screen shows in its area over and over for some seconds, as a
# person would see it. Prints one JSON line: how many frames were read and, for each,
# the time since the window was found, the share of sampled points that are light, and
# the colour near the window's top left corner.
# Usage: first_frames.py <title> <seconds> [<timeout seconds>]
import ctypes
import json
import sys
import time

title = sys.argv[1].encode()
seconds = float(sys.argv[2])
timeout = float(sys.argv[3]) if len(sys.argv) > 3 else 30.0

xlib = ctypes.cdll.LoadLibrary("libX11.so.6")
Window = ctypes.c_ulong
xlib.XOpenDisplay.restype = ctypes.c_void_p
xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
xlib.XDefaultRootWindow.restype = Window
xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
xlib.XQueryTree.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(Window), ctypes.POINTER(Window),
                            ctypes.POINTER(ctypes.POINTER(Window)), ctypes.POINTER(ctypes.c_uint)]
xlib.XFetchName.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(ctypes.c_char_p)]
xlib.XFree.argtypes = [ctypes.c_void_p]
xlib.XTranslateCoordinates.argtypes = [ctypes.c_void_p, Window, Window, ctypes.c_int, ctypes.c_int,
                                       ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int),
                                       ctypes.POINTER(Window)]
xlib.XGetImage.restype = ctypes.c_void_p
xlib.XGetImage.argtypes = [ctypes.c_void_p, Window, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                           ctypes.c_ulong, ctypes.c_int]
xlib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]


class WindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", Window), ("class_", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong),
                ("map_installed", ctypes.c_int), ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


class Image(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


xlib.XGetWindowAttributes.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(WindowAttributes)]

IS_VIEWABLE = 2
Z_PIXMAP = 2
ALL_PLANES = 0xFFFFFFFF

display = xlib.XOpenDisplay(None)
if not display:
    sys.exit("cannot open display")
root = xlib.XDefaultRootWindow(display)
# Windows come and go while the tree is walked: a request on one just gone is no error here.
ErrorHandler = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
ignore_errors = ErrorHandler(lambda _display, _event: 0)
xlib.XSetErrorHandler(ignore_errors)


def children(window):
    root_return, parent, found, count = Window(), Window(), ctypes.POINTER(Window)(), ctypes.c_uint()
    if not xlib.XQueryTree(display, window, ctypes.byref(root_return), ctypes.byref(parent), ctypes.byref(found),
                           ctypes.byref(count)):
        return []
    result = [found[i] for i in range(count.value)]
    if found:
        xlib.XFree(found)
    return result


def find(window, depth=0):
    """The viewable window with the title, searched through window-manager frames."""
    name = ctypes.c_char_p()
    if xlib.XFetchName(display, window, ctypes.byref(name)) and name.value is not None:
        matches = name.value == title
        xlib.XFree(name)
        if matches:
            attributes = WindowAttributes()
            if xlib.XGetWindowAttributes(display, window, ctypes.byref(attributes)) and \
                    attributes.map_state == IS_VIEWABLE:
                return window, attributes
    if depth < 3:
        for child in children(window):
            hit = find(child, depth + 1)
            if hit:
                return hit
    return None


deadline = time.monotonic() + timeout
while True:
    hit = find(root)
    if hit:
        break
    if time.monotonic() > deadline:
        sys.exit("no window titled " + title.decode())
window, attributes = hit
x, y, child = ctypes.c_int(), ctypes.c_int(), Window()
xlib.XTranslateCoordinates(display, window, root, 0, 0, ctypes.byref(x), ctypes.byref(y), ctypes.byref(child))
width, height = attributes.width, attributes.height
# A grid of points over the whole window, read one row of pixels at a time (a whole
# window per frame would read too slowly to see a short flash). The product's name and
# the loader in the middle are white, so a frame is "light" only when much of it is.
columns = [int(width * (i + 0.5) / 24) for i in range(24)]
rows = [int(height * (j + 0.5) / 18) for j in range(18)]


def row_colours(row):
    address = xlib.XGetImage(display, root, x.value, y.value + row, width, 1, ALL_PLANES, Z_PIXMAP)
    if not address:
        return None
    image = Image.from_address(address)
    if image.bits_per_pixel != 32:
        sys.exit("only 32-bit screens are read")
    line = ctypes.string_at(image.data, image.bytes_per_line)
    xlib.XFree(image.data)
    xlib.XFree(address)
    return [(line[column * 4 + 2], line[column * 4 + 1], line[column * 4]) for column in columns]


def luminance(colour):
    red, green, blue = colour
    return 0.2126 * red + 0.7152 * green + 0.0722 * blue


frames = []
start = time.monotonic()
end = start + seconds
while time.monotonic() < end:
    colours = []
    for row in [2] + rows:
        colours.append(row_colours(row))
    if None in colours:
        continue
    corner = colours[0][0]
    points = [colour for line in colours[1:] for colour in line]
    light = sum(1 for colour in points if luminance(colour) > 128)
    frames.append({"at": round(time.monotonic() - start, 3), "light": light / len(points),
                   "corner": "#%02x%02x%02x" % corner})

print(json.dumps({"window": window, "frames": frames}))
