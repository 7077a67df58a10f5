// Waits for a top-level window with the given title and asks it to close, as a window manager's close
// button does (WM_DELETE_WINDOW). Exits 0 once the request is sent, 1 when no such window appears.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace
{
std::string windowTitle (Display* display, Window window)
{
    std::string title;
    XTextProperty property;
    if (XGetWMName (display, window, &property) != 0 && property.value != nullptr)
    {
        title.assign (reinterpret_cast<const char*> (property.value), property.nitems);
        XFree (property.value);
    }
    return title;
}

Window findWindow (Display* display, Window parent, const std::string& title)
{
    if (windowTitle (display, parent) == title)
        return parent;
    Window root, parentOut, *children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (XQueryTree (display, parent, &root, &parentOut, &children, &count) != 0)
    {
        for (unsigned int i = 0; i < count && found == 0; ++i)
            found = findWindow (display, children[i], title);
        if (children != nullptr)
            XFree (children);
    }
    return found;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf (stderr, "usage: %s TITLE [SECONDS]\n", argv[0]);
        return 2;
    }
    const std::string title = argv[1];
    const int seconds = argc > 2 ? std::atoi (argv[2]) : 30;

    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
    {
        std::fprintf (stderr, "no display\n");
        return 1;
    }
    // The framework looks the close protocol's atoms up only if they already exist, and a bare X server
    // without a window manager has none: make them before the app starts (this program starts first).
    const Atom protocols = XInternAtom (display, "WM_PROTOCOLS", False);
    const Atom deleteWindow = XInternAtom (display, "WM_DELETE_WINDOW", False);
    XFlush (display);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (seconds);
    Window window = 0;
    while (window == 0 && std::chrono::steady_clock::now() < deadline)
    {
        window = findWindow (display, DefaultRootWindow (display), title);
        if (window == 0)
            std::this_thread::sleep_for (std::chrono::milliseconds (200));
    }
    if (window == 0)
    {
        std::fprintf (stderr, "no window titled \"%s\"\n", title.c_str());
        XCloseDisplay (display);
        return 1;
    }
    std::this_thread::sleep_for (std::chrono::seconds (1));

    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long) deleteWindow;
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent (display, window, False, NoEventMask, &event);
    XFlush (display);
    XCloseDisplay (display);
    std::printf ("closed \"%s\"\n", title.c_str());
    return 0;
}
