/*
 * Asks the X server directly which windows belong to a process and requests one to close. The
 * constructor opens the connection that the other methods share, and the destructor closes it.
 * mainWindowOf takes the first entry of the size-ordered list that windowsOf builds, and
 * askToClose accepts such a window id. Callers must see connected() return true first, since the
 * queries use the display as it is.
 */
#include "XSession.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <utility>

XSession::XSession() : m_display(XOpenDisplay(nullptr)) {}

XSession::~XSession()
{
    if (m_display)
        XCloseDisplay(static_cast<Display*>(m_display));
}


unsigned long XSession::mainWindowOf(long long pid)
{
    const std::vector<unsigned long> windows = windowsOf(pid);
    return windows.empty() ? 0 : windows.front();
}

std::vector<unsigned long> XSession::windowsOf(long long pid)
{
    std::vector<std::pair<long, unsigned long>> found; // area, window
    Display* d = static_cast<Display*>(m_display);
    // True means the atom is looked up, not created: if it does not exist, no window can carry the
    // property.
    const Atom pidAtom = XInternAtom(d, "_NET_WM_PID", True);
    if (pidAtom == None)
        return {};
    Window root = DefaultRootWindow(d), parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(d, root, &root, &parent, &children, &count))
        return {};
    for (unsigned int i = 0; i < count; ++i) {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(d, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items,
                               &after, &data)
                != Success
            || !data)
            continue;
        // Xlib hands back format 32 items as longs, even where a long has 64 bits. -1 matches no
        // process id.
        const long owner = items == 1 ? *reinterpret_cast<long*>(data) : -1;
        XFree(data);
        XWindowAttributes attributes;
        if (owner != pid || !XGetWindowAttributes(d, children[i], &attributes)
            || attributes.map_state != IsViewable)
            continue;
        found.emplace_back(long(attributes.width) * attributes.height, children[i]);
    }
    if (children)
        XFree(children);
    // Windows of equal area keep the server's stacking order, bottom first.
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<unsigned long> windows;
    for (const auto& window : found)
        windows.push_back(window.second);
    return windows;
}

void XSession::askToClose(unsigned long window)
{
    Display* d = static_cast<Display*>(m_display);
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, window, False, NoEventMask, &event);
    // Requests are buffered, so without the flush the message could stay in this process.
    XFlush(d);
}

