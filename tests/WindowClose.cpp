// Waits for a shown window with the given title and asks it to close, as a window manager's close
// button does (WM_DELETE_WINDOW). Exits 0 once the request is sent and the window has gone (or the time
// is up), 1 when no such window appears.
// The framework may make a window again while it starts up (a title bar's style changes), so the
// window is looked up again just before the request, and a request to a window gone meanwhile is
// made again to its successor.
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

bool badWindowSeen = false;

int noteError (Display*, XErrorEvent* error)
{
    if (error->error_code == BadWindow)
        badWindowSeen = true;
    return 0;
}

bool isShown (Display* display, Window window)
{
    XWindowAttributes attributes;
    return XGetWindowAttributes (display, window, &attributes) != 0 && attributes.map_state == IsViewable;
}

Window findWindow (Display* display, Window parent, const std::string& title)
{
    if (windowTitle (display, parent) == title && isShown (display, parent))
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

    // A window destroyed between the lookup and a query is no error here; it is looked up again.
    XSetErrorHandler (noteError);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (seconds);
    const auto lookUp = [&]
    {
        Window window = 0;
        while (window == 0 && std::chrono::steady_clock::now() < deadline)
        {
            window = findWindow (display, DefaultRootWindow (display), title);
            if (window == 0)
                std::this_thread::sleep_for (std::chrono::milliseconds (200));
        }
        return window;
    };

    // Asked again while the window stays, as a user clicks the close button again: under a busy
    // virtual display the framework now and then leaves a request unread until the next event comes.
    bool sent = false;
    for (Window window = lookUp(); window != 0 && std::chrono::steady_clock::now() < deadline;)
    {
        // Give the app time to settle once its window is shown, then ask the one shown now.
        std::this_thread::sleep_for (std::chrono::seconds (sent ? 3 : 1));
        window = findWindow (display, DefaultRootWindow (display), title);
        if (window == 0)
            break;

        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = protocols;
        event.xclient.format = 32;
        event.xclient.data.l[0] = (long) deleteWindow;
        event.xclient.data.l[1] = CurrentTime;
        badWindowSeen = false;
        XSendEvent (display, window, False, NoEventMask, &event);
        XSync (display, False);
        sent = sent || ! badWindowSeen;
    }
    if (! sent)
    {
        std::fprintf (stderr, "no window titled \"%s\"\n", title.c_str());
        XCloseDisplay (display);
        return 1;
    }
    XCloseDisplay (display);
    std::printf ("closed \"%s\"\n", title.c_str());
    return 0;
}
