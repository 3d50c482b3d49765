// Counts a program's redraws as the X server sees them: starts COMMAND, finds its top-level window
// titled TITLE (a regular expression), and from FROM_MS to TO_MS after the exec counts the frames
// drawn into it (X DAMAGE rectangles, those of one server millisecond taken as one frame) and the
// area they cover. Prints "frames_per_s mean_area_percent_of_window max_area_percent".
//   redraws TITLE FROM_MS TO_MS -- COMMAND [ARG...]
// Built by spinner_redraws.sh: cc -O2 redraws.c -lX11 -lXdamage
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>

#include <poll.h>
#include <regex.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

// Set just before the fork, so FROM_MS and TO_MS are both measured from that moment.
static struct timespec start;

static long sinceStart(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // The nanosecond term may be negative and then corrects the seconds: from 1.9 s to 3.1 s it is
    // 2000 - 800 = 1200 ms.
    return (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
}

// Tests the root window's direct children and returns the first viewable one whose name matches
// the pattern, or 0 when none does.
static Window findWindow(Display *d, regex_t *title)
{
    Window root, parent, *children = NULL, found = 0;
    unsigned int n = 0;
    if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n))
        return 0;
    for (unsigned int i = 0; i < n && !found; ++i) {
        XWindowAttributes a;
        char *name = NULL;
        // The map state is tested before the name is fetched, so a hidden window allocates no
        // string; a fetched name must go back through XFree whether or not it matches.
        if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable && XFetchName(d, children[i], &name)
            && name) {
            if (regexec(title, name, 0, NULL, 0) == 0)
                found = children[i];
            XFree(name);
        }
    }
    if (children)
        XFree(children);
    return found;
}

int main(int argc, char **argv)
{
    if (argc < 6 || strcmp(argv[4], "--") != 0) {
        fprintf(stderr, "usage: redraws TITLE FROM_MS TO_MS -- COMMAND [ARG...]\n");
        return 2;
    }
    regex_t title;
    if (regcomp(&title, argv[1], REG_EXTENDED | REG_NOSUB) != 0)
        return 2;
    const long from = atol(argv[2]), to = atol(argv[3]);
    Display *d = XOpenDisplay(NULL);
    int damageEvent, damageError;
    if (!d || !XDamageQueryExtension(d, &damageEvent, &damageError)) {
        fprintf(stderr, "redraws: no X display with DAMAGE\n");
        return 2;
    }
    clock_gettime(CLOCK_MONOTONIC, &start);
    const pid_t child = fork();
    if (child == 0) {
        // The child leads its own process group, so the kill at the end also reaches processes it
        // started in that group.
        setpgid(0, 0);
        execvp(argv[5], argv + 5);
        _exit(127);
    }
    Window w = 0;
    // The search stops at FROM_MS, looking about every 50 ms; a window not found by then gives
    // "no-window".
    while (!w && sinceStart() < from) {
        w = findWindow(d, &title);
        if (!w)
            usleep(50000);
    }
    long frames = 0;
    double areaSum = 0, areaMax = 0, windowArea = 1;
    if (w) {
        XWindowAttributes a;
        XGetWindowAttributes(d, w, &a);
        windowArea = (double)a.width * a.height;
        // Raw rectangles arrive for each drawing operation without the damage having to be
        // subtracted. They may overlap, so a frame's area can exceed 100 percent of the window.
        XDamageCreate(d, w, XDamageReportRawRectangles);
        XFlush(d);
        Time frameTime = 0;
        double frameArea = 0;
        const int fd = ConnectionNumber(d);
        for (;;) {
            const long now = sinceStart();
            if (now >= to)
                break;
            struct pollfd p = {fd, POLLIN, 0};
            // Xlib may already have read events into its own queue, where poll cannot see them, so
            // the queue is checked first. The timeout is the time left, which ends the loop at
            // TO_MS even when nothing is drawn.
            if (!XPending(d))
                poll(&p, 1, (int)(to - now));
            while (XPending(d)) {
                XEvent e;
                XNextEvent(d, &e);
                if (e.type != damageEvent + XDamageNotify)
                    continue;
                const XDamageNotifyEvent *de = (const XDamageNotifyEvent *)&e;
                // Early events are taken off the queue but not counted.
                if (sinceStart() < from)
                    continue;
                // A new timestamp closes the open frame and starts another; 0 means none is open.
                // Rectangles stamped 500, 500 and 516 make two frames, the second still open.
                if (de->timestamp != frameTime) {
                    if (frameTime) {
                        ++frames;
                        areaSum += frameArea;
                        if (frameArea > areaMax)
                            areaMax = frameArea;
                    }
                    frameTime = de->timestamp;
                    frameArea = 0;
                }
                frameArea += (double)de->area.width * de->area.height;
            }
        }
        // No later event closes the last frame, so it is added here.
        if (frameTime) {
            ++frames;
            areaSum += frameArea;
            if (frameArea > areaMax)
                areaMax = frameArea;
        }
    }
    kill(-child, SIGTERM);
    waitpid(child, NULL, 0);
    if (!w) {
        printf("no-window\n");
        return 1;
    }
    // 120 frames between 1000 and 3000 ms print as 120 * 1000 / 2000 = 60.0 per second. The mean
    // is per frame drawn, and is 0.0 without frames.
    printf("%.1f %.1f %.1f\n", frames * 1000.0 / (double)(to - from), frames ? 100.0 * areaSum / frames / windowArea : 0.0,
           100.0 * areaMax / windowArea);
    return 0;
}
