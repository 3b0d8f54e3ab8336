/* Helper of the whole-program tests, doing what a window manager would:
 *   zorvik_xwin wait PID TITLE SECONDS   waits until process PID shows a viewable window TITLE
 *   zorvik_xwin close PID TITLE          asks that window to close (WM_DELETE_WINDOW)
 * Windows of other processes (tests run side by side on one display) are left alone.
 * Exit status 0 on success. */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

/* The process that owns window W (_NET_WM_PID), or 0. */
static long window_pid(Display* dpy, Window w) {
    Atom type;
    int format;
    unsigned long count, left;
    unsigned char* data = NULL;
    long pid = 0;
    if (XGetWindowProperty(dpy, w, XInternAtom(dpy, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL,
                           &type, &format, &count, &left, &data) == Success &&
        data && count == 1 && format == 32)
        pid = *(long*)data;
    if (data)
        XFree(data);
    return pid;
}

/* A viewable window named TITLE of process PID among the children of PARENT, down to DEPTH
 * levels; 0 if none. */
static Window find_window(Display* dpy, Window parent, long pid, const char* title, int depth) {
    Window root, up, *children = NULL, found = 0;
    unsigned int n = 0, i;
    if (!XQueryTree(dpy, parent, &root, &up, &children, &n))
        return 0;
    for (i = 0; i < n && !found; ++i) {
        char* name = NULL;
        XWindowAttributes attrs;
        if (XFetchName(dpy, children[i], &name) && name) {
            if (strcmp(name, title) == 0 && window_pid(dpy, children[i]) == pid &&
                XGetWindowAttributes(dpy, children[i], &attrs) && attrs.map_state == IsViewable)
                found = children[i];
            XFree(name);
        }
        if (!found && depth > 1)
            found = find_window(dpy, children[i], pid, title, depth - 1);
    }
    if (children)
        XFree(children);
    return found;
}

/* Windows of other processes may vanish while they are looked at; such errors are ignored. */
static int ignore_error(Display* dpy, XErrorEvent* error) {
    (void)dpy;
    (void)error;
    return 0;
}

static double now(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

int main(int argc, char** argv) {
    Display* dpy;
    Window w = 0;
    long pid;
    const char* title;
    if (argc < 4 || (strcmp(argv[1], "wait") != 0 && strcmp(argv[1], "close") != 0)) {
        fprintf(stderr, "usage: %s wait PID TITLE SECONDS | close PID TITLE\n", argv[0]);
        return 2;
    }
    pid = atol(argv[2]);
    XSetErrorHandler(ignore_error);
    title = argv[3];
    /* A display server busy with many test clients at once can refuse a connection for a
     * moment, so opening is retried until the deadline. */
    double end = now() + (argc > 4 ? atof(argv[4]) : 10.0);
    while (!(dpy = XOpenDisplay(NULL)) && now() < end) {
        struct timespec pause = {0, 100 * 1000 * 1000};
        nanosleep(&pause, NULL);
    }
    if (!dpy) {
        const char* name = getenv("DISPLAY");
        fprintf(stderr, "%s: cannot open the display \"%s\"\n", argv[0], name ? name : "");
        return 2;
    }
    if (strcmp(argv[1], "wait") == 0) {
        while (!(w = find_window(dpy, DefaultRootWindow(dpy), pid, title, 3)) && now() < end) {
            struct timespec pause = {0, 50 * 1000 * 1000};
            nanosleep(&pause, NULL);
        }
    } else {
        w = find_window(dpy, DefaultRootWindow(dpy), pid, title, 3);
        if (w) {
            XEvent ev;
            memset(&ev, 0, sizeof ev);
            ev.xclient.type = ClientMessage;
            ev.xclient.window = w;
            ev.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
            ev.xclient.format = 32;
            ev.xclient.data.l[0] = (long)XInternAtom(dpy, "WM_DELETE_WINDOW", False);
            ev.xclient.data.l[1] = CurrentTime;
            XSendEvent(dpy, w, False, NoEventMask, &ev);
            XFlush(dpy);
        }
    }
    XCloseDisplay(dpy);
    if (!w)
        fprintf(stderr, "%s: no window \"%s\" of process %ld\n", argv[0], title, pid);
    return w ? 0 : 1;
}
