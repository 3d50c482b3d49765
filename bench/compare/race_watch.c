// Starts a program and times, from its exec, the marks it reaches: a top-level window mapped
// whose title matches a pattern ("w:REGEX"), the first drawing into such a window once it is
// shown under that title ("d:REGEX", an X DAMAGE event), a line it writes ("l:TEXT"), or the last
// drawing into such a window before the end of the run ("s:REGEX": the time it settled; the run
// ends SETTLE ms after the other marks, so a window still drawing then has not settled). It waits
// on the X connection and the program's output instead of polling, so it takes no processor from
// the program it times. Once the last mark is reached (or after the time-out) it waits SETTLE ms,
// ends the program's process group and prints one line: each mark's milliseconds ("timeout"
// when not reached) and the program's peak resident memory in kB.
//   race_watch TIMEOUT_S SETTLE_MS LOG MARK... -- COMMAND [ARG...]
// The program's output is copied to LOG. Built by window_race.sh:
//   cc -O2 race_watch.c -lX11 -lXdamage
#define _GNU_SOURCE
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <regex.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

enum { MaxMarks = 8 };
struct Mark {
    char kind; // 'w', 'd', 'l' or 's'
    const char *text;
    regex_t pattern;
    long ms; // -1 until reached
};
static struct Mark marks[MaxMarks];
static int markCount;
static struct timespec start;

static long sinceStart(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
}

static int allReached(void)
{
    for (int i = 0; i < markCount; ++i)
        if (marks[i].kind != 's' && marks[i].ms < 0)
            return 0;
    return 1;
}

// The window's title: _NET_WM_NAME (UTF-8) when set, else WM_NAME.
static char *titleOf(Display *d, Window w)
{
    static Atom netName, utf8;
    if (!netName) {
        netName = XInternAtom(d, "_NET_WM_NAME", False);
        utf8 = XInternAtom(d, "UTF8_STRING", False);
    }
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char *data = NULL;
    if (XGetWindowProperty(d, w, netName, 0, 1024, False, utf8, &type, &format, &items, &after, &data) == Success
        && data && items > 0)
        return (char *)data;
    if (data)
        XFree(data);
    char *name = NULL;
    if (XFetchName(d, w, &name) && name)
        return name;
    return NULL;
}

// The top-level windows seen, and for each whether it is shown under a 'd' mark's title (bit i
// for mark i), so that a drawing is judged without asking the X server anything.
enum { MaxWindows = 64 };
static struct Shown {
    Window window;
    unsigned underTitle;
} shown[MaxWindows];
static int shownCount;

static struct Shown *shownEntry(Window w)
{
    for (int i = 0; i < shownCount; ++i)
        if (shown[i].window == w)
            return &shown[i];
    if (shownCount == MaxWindows)
        return NULL;
    shown[shownCount] = (struct Shown){w, 0};
    return &shown[shownCount++];
}

static void checkWindow(Display *d, Window w)
{
    struct Shown *entry = shownEntry(w);
    if (entry)
        entry->underTitle = 0;
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable)
        return;
    char *title = titleOf(d, w);
    if (!title)
        return;
    for (int i = 0; i < markCount; ++i) {
        if (marks[i].kind == 'l' || regexec(&marks[i].pattern, title, 0, NULL, 0) != 0)
            continue;
        if (marks[i].kind == 'w' && marks[i].ms < 0)
            marks[i].ms = sinceStart();
        if ((marks[i].kind == 'd' || marks[i].kind == 's') && entry)
            entry->underTitle |= 1u << i;
    }
    XFree(title);
}

// A drawing into a window: a 'd' mark is reached by the first one that lands while the window is
// shown under the mark's title.
static void checkDamage(Window w)
{
    const struct Shown *entry = shownEntry(w);
    for (int i = 0; entry && i < markCount; ++i) {
        if (!(entry->underTitle & (1u << i)))
            continue;
        if ((marks[i].kind == 'd' && marks[i].ms < 0) || marks[i].kind == 's')
            marks[i].ms = sinceStart();
    }
}

static void checkLines(char *buffer, size_t *filled, FILE *log)
{
    char *line = buffer;
    char *end;
    while ((end = memchr(line, '\n', *filled - (size_t)(line - buffer)))) {
        *end = '\0';
        fprintf(log, "%s\n", line);
        for (int i = 0; i < markCount; ++i)
            if (marks[i].kind == 'l' && marks[i].ms < 0 && strstr(line, marks[i].text))
                marks[i].ms = sinceStart();
        line = end + 1;
    }
    *filled -= (size_t)(line - buffer);
    memmove(buffer, line, *filled);
    if (*filled == 4095) { // a line longer than the buffer: written as it is
        fwrite(buffer, 1, *filled, log);
        *filled = 0;
    }
}

static int ignoreErrors(Display *d, XErrorEvent *e)
{
    (void)d;
    (void)e;
    return 0; // a window gone before it was looked at
}

int main(int argc, char **argv)
{
    if (argc < 6) {
        fprintf(stderr, "usage: race_watch TIMEOUT_S SETTLE_MS LOG MARK... -- COMMAND [ARG...]\n");
        return 2;
    }
    const long timeoutMs = atol(argv[1]) * 1000, settleMs = atol(argv[2]);
    FILE *log = fopen(argv[3], "w");
    int arg = 4;
    for (; arg < argc && strcmp(argv[arg], "--") != 0; ++arg) {
        if (markCount == MaxMarks || strlen(argv[arg]) < 3 || argv[arg][1] != ':'
            || (argv[arg][0] != 'w' && argv[arg][0] != 'l' && argv[arg][0] != 'd' && argv[arg][0] != 's')) {
            fprintf(stderr, "race_watch: bad mark %s\n", argv[arg]);
            return 2;
        }
        struct Mark *m = &marks[markCount++];
        m->kind = argv[arg][0];
        m->text = argv[arg] + 2;
        m->ms = -1;
        if (m->kind != 'l' && regcomp(&m->pattern, m->text, REG_EXTENDED | REG_NOSUB) != 0) {
            fprintf(stderr, "race_watch: bad pattern %s\n", m->text);
            return 2;
        }
    }
    if (!log || arg + 1 >= argc) {
        fprintf(stderr, "race_watch: no log or no command\n");
        return 2;
    }
    Display *d = XOpenDisplay(NULL);
    if (!d) {
        fprintf(stderr, "race_watch: cannot open the display\n");
        return 2;
    }
    XSetErrorHandler(ignoreErrors);
    const Atom netWmName = XInternAtom(d, "_NET_WM_NAME", False);
    int drawMarks = 0;
    for (int i = 0; i < markCount; ++i)
        drawMarks = drawMarks || marks[i].kind == 'd' || marks[i].kind == 's';
    int damageEvent = 0, damageError = 0;
    if (drawMarks && !XDamageQueryExtension(d, &damageEvent, &damageError)) {
        fprintf(stderr, "race_watch: the X server has no DAMAGE extension\n");
        return 2;
    }
    // Watching before the program starts: none of its windows can be missed.
    XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
    XSync(d, False);
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0)
        return 2;
    clock_gettime(CLOCK_MONOTONIC, &start);
    const pid_t pid = fork();
    if (pid == 0) {
        setsid();
        dup2(out[1], 1);
        dup2(out[1], 2);
        execvp(argv[arg + 1], argv + arg + 1);
        _exit(127);
    }
    close(out[1]);
    char buffer[4096];
    size_t filled = 0;
    int outOpen = 1;
    long settleFrom = -1;
    for (;;) {
        const long now = sinceStart();
        if (settleFrom < 0 && (allReached() || now >= timeoutMs))
            settleFrom = now;
        if (settleFrom >= 0 && now >= settleFrom + settleMs)
            break;
        while (XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type == damageEvent + XDamageNotify && drawMarks) {
                const XDamageNotifyEvent *n = (const XDamageNotifyEvent *)&e;
                XDamageSubtract(d, n->damage, None, None); // to hear of the next drawing too
                checkDamage(n->drawable);
                continue;
            }
            if (allReached())
                continue; // the rest only waits: no more questions to the X server
            if (e.type == CreateNotify && e.xcreatewindow.parent == DefaultRootWindow(d)) {
                XSelectInput(d, e.xcreatewindow.window, PropertyChangeMask);
                if (drawMarks) // only then: tracking drawings costs the X server work
                    XDamageCreate(d, e.xcreatewindow.window, XDamageReportNonEmpty);
            } else if (e.type == MapNotify) {
                checkWindow(d, e.xmap.window);
            } else if (e.type == UnmapNotify) {
                struct Shown *entry = shownEntry(e.xunmap.window);
                if (entry)
                    entry->underTitle = 0;
            } else if (e.type == PropertyNotify && (e.xproperty.atom == XA_WM_NAME || e.xproperty.atom == netWmName)) {
                checkWindow(d, e.xproperty.window);
            }
        }
        struct pollfd fds[2] = {{ConnectionNumber(d), POLLIN, 0}, {outOpen ? out[0] : -1, POLLIN, 0}};
        const long until = settleFrom >= 0 ? settleFrom + settleMs : timeoutMs;
        if (poll(fds, 2, (int)(until > now ? until - now : 0)) < 0 && errno != EINTR)
            break;
        if (fds[1].revents) {
            const ssize_t n = read(out[0], buffer + filled, sizeof buffer - 1 - filled);
            if (n <= 0)
                outOpen = 0;
            else {
                filled += (size_t)n;
                checkLines(buffer, &filled, log);
            }
        }
    }
    kill(-pid, SIGTERM);
    struct rusage usage;
    int status;
    for (int i = 0; i < 40; ++i) {
        if (wait4(pid, &status, WNOHANG, &usage) == pid)
            goto ended;
        usleep(50000);
    }
    kill(-pid, SIGKILL);
    wait4(pid, &status, 0, &usage);
ended:
    kill(-pid, SIGKILL); // anything it left in its group
    for (int i = 0; i < markCount; ++i) {
        if (marks[i].ms < 0)
            printf("timeout ");
        else
            printf("%ld ", marks[i].ms);
    }
    printf("%ld\n", usage.ru_maxrss);
    fclose(log);
    return 0;
}
