#pragma once

// The few X11 calls the program's smoke run needs, kept apart from Qt and
// GoogleTest (Xlib's macros clash with both).

#include <vector>
class XSession {
public:
    XSession(); // the display named by DISPLAY
    ~XSession();
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    bool connected() const { return m_display != nullptr; }

    // The largest mapped top-level window of the process, 0 when none yet.
    unsigned long mainWindowOf(long long pid);

    // Every mapped top-level window of the process, the largest first: the
    // main window, then a message box over it.
    std::vector<unsigned long> windowsOf(long long pid);

    // What a window manager's close button sends: the window's own close
    // path runs (unsaved-changes question, tear-down), unlike a kill.
    void askToClose(unsigned long window);

private:
    void* m_display;
};
