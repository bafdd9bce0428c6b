/* tessarind-xembed: puts Chromium's own windows inside the client's windows
 * on the same X server, for the engine's native frame path under Wine (a
 * Windows program cannot call Xlib itself).
 *
 *   TESSARIND_LINK_SECRET=SECRET tessarind-xembed PORT CLASS
 *
 * Connects to 127.0.0.1:PORT (the engine listens there) and speaks lines of
 * text, at most 4096 bytes each either way (a longer one is dropped whole).
 * Any local program may connect to that port: the first line, "hello
 * SECRET", shows the engine this is the program it started, with the
 * one-time secret it put in the environment (never on the command line,
 * which every user can read). CLASS is unique to the client's start, so
 * two clients on one display never touch each other's windows.
 *
 * Every top-level window whose WM_CLASS is CLASS is taken into a pen,
 * a window of this program that is never mapped, as soon as it is created,
 * so no Chromium window ever shows on the screen by itself. The engine then
 * asks for windows by the size it had Chromium make them and has them placed
 * inside its own X windows.
 *
 * Commands (engine to helper), one a line:
 *   embed TOKEN W H GEOMETRY VISIBLE [BACKGROUND]
 *                                  the penned window Chromium made W x H (a
 *                                  size the engine asked for it, unique among
 *                                  the client's pages, give or take
 *                                  MATCH_SLACK pixels) goes into an X window
 *                                  of the engine as TOKEN; BACKGROUND (RRGGBB,
 *                                  hexadecimal) is what shows there wherever
 *                                  Chromium has not drawn (black if not given)
 *   place TOKEN GEOMETRY           moves it (and changes its parent)
 * GEOMETRY is "PARENT X Y W H LEFT TOP RIGHT BOTTOM": the page's rectangle
 * inside X window PARENT (hexadecimal id) and the size of Chromium's own
 * frame around the page on each side, which is clipped away.
 *   show TOKEN 0|1                       hidden: unmapped and marked hidden,
 *                                        so the page stops drawing
 *   release TOKEN                        back into the pen (before PARENT goes)
 *   cover TOKEN 0|1                      1: a window of ours over the page's
 *                                        place shows a still copy of it (taken
 *                                        now, or when it was last hidden),
 *                                        answered "covered TOKEN"; 0: removed
 * Events (helper to engine), after the hello:
 *   ready | embedded TOKEN XID | released TOKEN | gone TOKEN | failed TOKEN WHY
 *   | covered TOKEN | dropped -          (an overlong command line)
 *
 * The process ends when the connection closes or the X server goes away. */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
/* For the connection's resource mask: which bits of an id name the X
 * client that made it. */
#include <X11/Xlibint.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/shape.h>
#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/select.h>
#include <sys/time.h>
#include <sys/socket.h>
#include <unistd.h>

#define MAX_WINDOWS 64
#define MAX_TOKEN 64
#define LINE_MAX_BYTES 512
/* The longest command line taken; the engine keeps to the same cap
 * (chromium/link_lines.h). */
#define COMMAND_MAX_BYTES 4096

struct tracked {
    Window xid;
    int penned;                   /* taken into the pen (ours to place) */
    char token[MAX_TOKEN];        /* claimed by the engine under this token */
    Window parent;                /* where it is placed; 0 in the pen */
    Window frame;                 /* our clipping window inside the parent */
    int left, top, right, bottom; /* Chromium's own frame around the page */
    int shown;                    /* mapped where the engine placed it */
    unsigned long background;     /* RRGGBB where Chromium has not drawn */
    long long expose_at[3];       /* when to ask it to draw again (ms) */
    Damage damage;                /* drawing on the parent, to see the client's */
    int x, y, w, h;               /* the page's place inside the parent */
    Pixmap still;                 /* a copy of the page's place, w x h */
    Window cover;                 /* over the page's place, showing `still` */
};

struct geometry {
    Window parent;
    int x, y, w, h;               /* the page's place inside parent */
    int left, top, right, bottom; /* Chromium's frame around the page */
};

struct pending_embed {
    char token[MAX_TOKEN];
    int match_w, match_h; /* the size Chromium made the window with */
    struct geometry g;
    int visible;
    unsigned long background;
    int active;
};

static Display* dpy;
static Window root, pen;
static const char* wanted_class;
static int sock = -1;
static struct tracked windows[MAX_WINDOWS];
static struct pending_embed pending[MAX_WINDOWS];
static Atom atom_wm_state, atom_hidden, atom_window_type, atom_type_notification;
/* The background given to Chromium's windows when they are made: the last
 * one the engine asked for. */
static unsigned long default_background = 0x000000;
static int damage_event_base = -1; /* -1: no DAMAGE extension */
static int x_error;

static int on_x_error(Display* d, XErrorEvent* e) {
    (void)d;
    /* Windows come and go under us (Chromium closes them, Wine destroys its
     * own): a request on a window that is gone is not fatal. */
    x_error = e->error_code;
    return 0;
}

static void say(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
static void say(const char* fmt, ...) {
    char line[LINE_MAX_BYTES];
    va_list args;
    va_start(args, fmt);
    int n = vsnprintf(line, sizeof line - 1, fmt, args);
    va_end(args);
    if (n < 0) return;
    if (n > (int)sizeof line - 2) n = sizeof line - 2;
    line[n++] = '\n';
    if (send(sock, line, (size_t)n, MSG_NOSIGNAL) < 0) exit(0);
}

static struct tracked* find_window(Window xid) {
    for (int i = 0; i < MAX_WINDOWS; ++i)
        if (windows[i].xid == xid) return &windows[i];
    return NULL;
}

static struct tracked* find_token(const char* token) {
    for (int i = 0; i < MAX_WINDOWS; ++i)
        if (windows[i].xid && strcmp(windows[i].token, token) == 0) return &windows[i];
    return NULL;
}

static struct tracked* track(Window xid) {
    struct tracked* t = find_window(xid);
    if (t) return t;
    for (int i = 0; i < MAX_WINDOWS; ++i) {
        if (!windows[i].xid) {
            memset(&windows[i], 0, sizeof windows[i]);
            windows[i].xid = xid;
            return &windows[i];
        }
    }
    return NULL;
}

static int has_wanted_class(Window w) {
    XClassHint hint = {0, 0};
    int match = 0;
    if (XGetClassHint(dpy, w, &hint)) {
        match = (hint.res_class && strcmp(hint.res_class, wanted_class) == 0) ||
                (hint.res_name && strcmp(hint.res_name, wanted_class) == 0);
        if (hint.res_name) XFree(hint.res_name);
        if (hint.res_class) XFree(hint.res_class);
    }
    return match;
}

/* Chromium reads the page's visibility from _NET_WM_STATE, as a window
 * manager sets it: hidden (as minimised) while it holds
 * _NET_WM_STATE_HIDDEN. */
static void set_hidden_state(Window w, int hidden) {
    Atom states[1] = {atom_hidden};
    XChangeProperty(dpy, w, atom_wm_state, XA_ATOM, 32, PropModeReplace, (unsigned char*)states,
                    hidden ? 1 : 0);
}

/* The pixel of an RRGGBB colour in a window's visual: opaque where the
 * window has an alpha channel. */
static unsigned long pixel_for(Window w, unsigned long rgb) {
    XWindowAttributes a;
    if (XGetWindowAttributes(dpy, w, &a) && a.depth == 32) return 0xFF000000UL | rgb;
    return rgb;
}

/* Where Chromium has not drawn, its window shows its X background: its
 * theme's light grey unless set. The X server paints it when the window
 * first shows, when it grows, and wherever Chromium's own frame for the new
 * size is not there yet. */
static void set_background(Window w, unsigned long rgb) {
    XSetWindowBackground(dpy, w, pixel_for(w, rgb));
}

static void stop_watching(struct tracked* t) {
    if (t->damage) XDamageDestroy(dpy, t->damage);
    t->damage = 0;
}

/* The still copy of the page and the window showing it go. */
static void drop_cover(struct tracked* t) {
    if (t->cover) XDestroyWindow(dpy, t->cover);
    if (t->still) XFreePixmap(dpy, t->still);
    t->cover = 0;
    t->still = 0;
}

/* Copies what the page's place shows now (Chromium's window through our
 * clipping window) into `still`. */
static void take_still(struct tracked* t) {
    XWindowAttributes a;
    if (!t->frame || !XGetWindowAttributes(dpy, t->frame, &a)) return;
    if (t->still) XFreePixmap(dpy, t->still);
    t->still = XCreatePixmap(dpy, t->frame, (unsigned)t->w, (unsigned)t->h, (unsigned)a.depth);
    XGCValues values;
    values.subwindow_mode = IncludeInferiors;
    values.graphics_exposures = False;
    GC gc = XCreateGC(dpy, t->still, GCSubwindowMode | GCGraphicsExposures, &values);
    XCopyArea(dpy, t->frame, t->still, gc, 0, 0, (unsigned)t->w, (unsigned)t->h, 0, 0);
    XFreeGC(dpy, gc);
}

/* Chromium draws a dialog card of its own into the page's window (dimming
 * the page first, a frame after the dialog opens), which the engine shows
 * as a Windows dialog instead: while the dialog is open the page's place
 * shows a copy of itself from before. The copy is taken from the screen
 * before the engine's dialog shows, or, for a page that is hidden, when it
 * was hidden. */
static void cover(struct tracked* t, int on) {
    if (!on) {
        /* What the cover showed stays on the screen until Chromium draws
         * its page again: the X server keeps no pixels of a window that
         * was covered, and would paint Chromium's grey background over
         * the page's place for the frames that takes. */
        if (t->cover) XSetWindowBackgroundPixmap(dpy, t->xid, None);
        drop_cover(t);
        return;
    }
    if (t->cover || !t->frame) return;
    if (t->shown) take_still(t);
    if (!t->still) return; /* hidden before it ever showed: nothing to show */
    XSetWindowAttributes attrs;
    attrs.background_pixmap = t->still;
    attrs.override_redirect = True;
    t->cover =
        XCreateWindow(dpy, t->parent, t->x, t->y, (unsigned)t->w, (unsigned)t->h, 0, CopyFromParent,
                      InputOutput, CopyFromParent, CWBackPixmap | CWOverrideRedirect, &attrs);
    /* As the page's own place: the pointer passes through to the client. */
    XShapeCombineRectangles(dpy, t->cover, ShapeInput, 0, 0, NULL, 0, ShapeSet, Unsorted);
    if (t->shown) XMapRaised(dpy, t->cover);
}

static void take_into_pen(struct tracked* t) {
    if (t->penned && !t->parent) return;
    drop_cover(t);
    stop_watching(t);
    XReparentWindow(dpy, t->xid, pen, 0, 0);
    t->penned = 1;
    t->parent = 0;
    if (t->frame) {
        XDestroyWindow(dpy, t->frame);
        t->frame = 0;
    }
}

static void consider(Window w) {
    if (!has_wanted_class(w)) return;
    int known = find_window(w) != NULL;
    struct tracked* t = track(w);
    if (!t) return;
    /* As early as it is known: a background set once the window has shown
     * takes effect only where it grows. */
    if (!known) {
        t->background = default_background;
        set_background(w, t->background);
    }
    if (!t->token[0]) take_into_pen(t);
}

/* The page goes at (x, y) of parent with size w x h: Chromium's window sits
 * in a clipping window of ours there, shifted so that its own frame (tab
 * strip, tool bar, borders) falls outside. */
static void place(struct tracked* t, const struct geometry* g) {
    int w = g->w < 1 ? 1 : g->w, h = g->h < 1 ? 1 : g->h;
    if (t->parent != g->parent || !t->frame) {
        /* A new parent (Wine made the top-level a new X window): out of the
         * old clipping window first, which would take it down with it. */
        if (t->frame) take_into_pen(t);
        XSetWindowAttributes attrs;
        attrs.background_pixel = pixel_for(g->parent, t->background);
        attrs.override_redirect = True;
        t->frame =
            XCreateWindow(dpy, g->parent, g->x, g->y, (unsigned)w, (unsigned)h, 0, CopyFromParent,
                          InputOutput, CopyFromParent, CWBackPixel | CWOverrideRedirect, &attrs);
        /* The pointer passes through to the client's window below, which
         * hands it to the page as it does on the screencast path: the
         * client's windows keep knowing where the pointer is (hover, leave,
         * cursor shape, focus on click), and no click reaches Chromium's own
         * tool bar. */
        XShapeCombineRectangles(dpy, t->frame, ShapeInput, 0, 0, NULL, 0, ShapeSet, Unsorted);
        /* Mapped only when the page is to show: Chromium's window, mapped in
         * the pen, would show inside it at once, at whatever size and with
         * whatever it last drew, until the X server has done the rest. */
        XReparentWindow(dpy, t->xid, t->frame, -g->left, -g->top);
        if (t->shown) XMapWindow(dpy, t->frame);
        t->parent = g->parent;
        /* Wine's top-level window has no background of its own: where it
         * grows (full screen, a maximise) the X server leaves whatever lay
         * there before until Wine has painted the new size. With the page's
         * background the X server fills the new part at once, in the colour
         * the window's loading look has there. */
        set_background(g->parent, t->background);
        /* Wine draws a top-level window by writing its own copy of the
         * window's pixels to the X server, and writes them over inferiors
         * as well: over the page, which a page that is not animating never
         * draws again. Drawing on the parent is watched to see when. */
        if (damage_event_base >= 0)
            t->damage = XDamageCreate(dpy, g->parent, XDamageReportRawRectangles);
    }
    t->x = g->x;
    t->y = g->y;
    t->w = w;
    t->h = h;
    t->left = g->left;
    t->top = g->top;
    t->right = g->right;
    t->bottom = g->bottom;
    XMoveResizeWindow(dpy, t->frame, g->x, g->y, (unsigned)w, (unsigned)h);
    XMoveResizeWindow(dpy, t->xid, -g->left, -g->top, (unsigned)(w + g->left + g->right),
                      (unsigned)(h + g->top + g->bottom));
    if (t->cover) XMoveWindow(dpy, t->cover, g->x, g->y);
}

static long long now_ms(void) {
    struct timeval tv;
    gettimeofday(&tv, NULL);
    return (long long)tv.tv_sec * 1000 + tv.tv_usec / 1000;
}

static void show(struct tracked* t, int visible) {
    const int was_shown = t->shown;
    set_hidden_state(t->xid, !visible);
    t->shown = visible && t->frame;
    if (!t->frame) return;
    if (visible && t->cover) {
        /* Under its cover, which shows first: no moment of the page's own
         * window (the dialog card) between the two. */
        XRaiseWindow(dpy, t->frame);
        XMapRaised(dpy, t->cover);
        XMapWindow(dpy, t->xid);
        XMapWindow(dpy, t->frame);
        t->expose_at[0] = now_ms() + 150;
        t->expose_at[1] = now_ms() + 600;
    } else if (visible) {
        if (t->still) XFreePixmap(dpy, t->still);
        t->still = 0;
        XMapWindow(dpy, t->xid);
        XMapRaised(dpy, t->frame);
        /* Chromium may take the exposure of a window it still believes
         * hidden as nothing to draw, and a page that does not change never
         * draws again: expose it once more when it has seen it is shown. */
        t->expose_at[0] = now_ms() + 150;
        t->expose_at[1] = now_ms() + 600;
    } else {
        /* What it showed, for a dialog that comes while it is hidden. */
        if (!t->cover && was_shown) take_still(t);
        if (t->cover) XUnmapWindow(dpy, t->cover);
        XUnmapWindow(dpy, t->frame);
        t->expose_at[0] = t->expose_at[1] = t->expose_at[2] = 0;
    }
}

/* Asks the page to draw all of its window again without the X server
 * painting the background over what it shows meanwhile: with no
 * background, clearing only sends the exposure. */
static void expose_without_clearing(struct tracked* t) {
    XSetWindowBackgroundPixmap(dpy, t->xid, None);
    XClearArea(dpy, t->xid, 0, 0, 0, 0, True);
    set_background(t->xid, t->background);
}

/* Re-exposes the windows that are due; returns the milliseconds to the next
 * one, or -1 for none. */
static long long expose_due(void) {
    long long now = now_ms(), next = -1;
    for (int i = 0; i < MAX_WINDOWS; ++i) {
        struct tracked* t = &windows[i];
        for (int k = 0; k < 3; ++k) {
            if (!t->xid || !t->expose_at[k]) continue;
            if (t->expose_at[k] <= now) {
                t->expose_at[k] = 0;
                if (t->shown) expose_without_clearing(t);
            } else if (next < 0 || t->expose_at[k] - now < next) {
                next = t->expose_at[k] - now;
            }
        }
    }
    return next;
}

/* The window's rectangle on the screen. */
static int root_rect(Window w, int* x, int* y, int* width, int* height) {
    Window r, child;
    int wx, wy;
    unsigned ww, wh, border, depth;
    if (!XGetGeometry(dpy, w, &r, &wx, &wy, &ww, &wh, &border, &depth) ||
        !XTranslateCoordinates(dpy, w, root, 0, 0, x, y, &child))
        return 0;
    *width = (int)ww;
    *height = (int)wh;
    return 1;
}

/* Chromium's own pop-up windows (tooltips, bubbles) are override-redirect
 * windows of the screen. One that belongs to a page shows over that page's
 * place; one that does not (the tool bar's tooltips, which Chromium may
 * still show for the part of its window that is clipped away when its
 * layout changes under a pointer that is elsewhere) must not show at all. */
/* Whether `w` was made by the same X client as a window of the class: its
 * tooltips carry no class of their own. */
static int made_by_chromium(Window w) {
    const XID client_bits = ~dpy->resource_mask;
    for (int i = 0; i < MAX_WINDOWS; ++i)
        if (windows[i].xid && (windows[i].xid & client_bits) == (w & client_bits)) return 1;
    return 0;
}

/* Chromium's own bubbles ("press Esc to exit full screen", "Restore
 * pages?", the permission and download bubbles) are windows of type
 * notification; a page's own pop-ups are tooltips and menus (its choice
 * lists). */
static int is_chromium_bubble(Window w) {
    Atom type = None, *types = NULL;
    int format = 0, found = 0;
    unsigned long count = 0, after = 0;
    if (XGetWindowProperty(dpy, w, atom_window_type, 0, 8, False, XA_ATOM, &type, &format, &count,
                           &after, (unsigned char**)&types) != Success)
        return 0;
    for (unsigned long i = 0; types && format == 32 && i < count; ++i)
        if (types[i] == atom_type_notification) found = 1;
    if (types) XFree(types);
    return found;
}

static void check_popup(Window w) {
    XWindowAttributes a;
    /* Another client's windows (a second client on the display, its
     * Chromium) are none of this helper's business: not even asked about. */
    if (!made_by_chromium(w)) return;
    if (!XGetWindowAttributes(dpy, w, &a) || !a.override_redirect) return;
    /* None of Chromium's own look shows over a page, wherever it is. */
    if (a.map_state != IsUnmapped && is_chromium_bubble(w)) {
        XUnmapWindow(dpy, w);
        return;
    }
    int px, py, pw, ph;
    if (!root_rect(w, &px, &py, &pw, &ph)) return;
    for (int i = 0; i < MAX_WINDOWS; ++i) {
        const struct tracked* t = &windows[i];
        int fx, fy, fw, fh;
        if (!t->xid || !t->shown || !root_rect(t->frame, &fx, &fy, &fw, &fh)) continue;
        if (px < fx + fw && fx < px + pw && py < fy + fh && fy < py + ph) return;
    }
    XUnmapWindow(dpy, w);
}

/* How far a window's size may lie from the size asked for: at a display
 * scale Chromium rounds its window's edges, not its size, so a window may
 * come up to two pixels larger than its size in DIPs times the scale. The
 * engine keeps the sizes it asks for further apart than that
 * (native/frame_path.h, kPageWindowSlack). */
#define MATCH_SLACK 2

static int near_size(int a, int b) { return a - b <= MATCH_SLACK && b - a <= MATCH_SLACK; }

static int has_size(Window w, int width, int height) {
    Window r;
    int x, y;
    unsigned w_, h_, border, depth;
    if (!XGetGeometry(dpy, w, &r, &x, &y, &w_, &h_, &border, &depth)) return 0;
    return near_size((int)w_, width) && near_size((int)h_, height);
}

/* Embeds every pending request whose window has shown up. */
static void try_pending(void) {
    for (int i = 0; i < MAX_WINDOWS; ++i) {
        struct pending_embed* p = &pending[i];
        if (!p->active) continue;
        for (int j = 0; j < MAX_WINDOWS; ++j) {
            struct tracked* t = &windows[j];
            if (!t->xid || !t->penned || t->token[0] || !has_size(t->xid, p->match_w, p->match_h))
                continue;
            memcpy(t->token, p->token, sizeof t->token);
            x_error = 0;
            t->background = p->background;
            set_background(t->xid, t->background);
            place(t, &p->g);
            show(t, p->visible);
            XSync(dpy, False);
            p->active = 0;
            if (x_error) {
                say("failed %s x-error-%d", t->token, x_error);
                take_into_pen(t);
                t->token[0] = 0;
            } else {
                say("embedded %s 0x%lx", t->token, t->xid);
            }
            break;
        }
    }
}

/* "PARENT X Y W H LEFT TOP RIGHT BOTTOM" */
static int parse_geometry(const char* text, struct geometry* g) {
    unsigned long parent = 0;
    if (sscanf(text, "%lx %d %d %d %d %d %d %d %d", &parent, &g->x, &g->y, &g->w, &g->h, &g->left,
               &g->top, &g->right, &g->bottom) != 9)
        return 0;
    g->parent = (Window)parent;
    return parent != 0;
}

static void on_command(char* line) {
    char verb[16], token[MAX_TOKEN];
    int visible = 1, used = 0;
    if (sscanf(line, "%15s %63s %n", verb, token, &used) < 2) return;
    const char* rest = line + used;
    struct tracked* t = find_token(token);
    struct geometry g;
    if (strcmp(verb, "embed") == 0) {
        int mw = 0, mh = 0, skip = 0;
        if (sscanf(rest, "%d %d %n", &mw, &mh, &skip) != 2) return;
        rest += skip;
        unsigned long background = 0;
        int fields = 0;
        if (!parse_geometry(rest, &g) ||
            (fields = sscanf(rest, "%*s %*d %*d %*d %*d %*d %*d %*d %*d %d %6lx", &visible,
                             &background)) < 1)
            return;
        if (fields < 2) background = 0x000000;
        default_background = background;
        for (int i = 0; i < MAX_WINDOWS; ++i) {
            if (!pending[i].active) {
                memset(&pending[i], 0, sizeof pending[i]);
                snprintf(pending[i].token, sizeof pending[i].token, "%s", token);
                pending[i].match_w = mw;
                pending[i].match_h = mh;
                pending[i].g = g;
                pending[i].visible = visible;
                pending[i].background = background;
                pending[i].active = 1;
                break;
            }
        }
        try_pending();
    } else if (strcmp(verb, "place") == 0 && t) {
        if (parse_geometry(rest, &g)) place(t, &g);
    } else if (strcmp(verb, "show") == 0 && t) {
        if (sscanf(line, "%*s %*s %d", &visible) != 1) return;
        show(t, visible);
    } else if (strcmp(verb, "cover") == 0) {
        int on = 0;
        if (sscanf(line, "%*s %*s %d", &on) != 1) return;
        if (t) cover(t, on);
        if (on) {
            /* Answered once the X server shows it: the dialog may show. */
            XSync(dpy, False);
            say("covered %s", token);
        }
    } else if (strcmp(verb, "release") == 0) {
        for (int i = 0; i < MAX_WINDOWS; ++i)
            if (pending[i].active && strcmp(pending[i].token, token) == 0) pending[i].active = 0;
        if (t) {
            take_into_pen(t);
            t->token[0] = 0;
        }
        /* Answered only once the X server has done it: the engine waits for
         * this before its own window (the old parent) may go. */
        XSync(dpy, False);
        say("released %s", token);
    }
    XFlush(dpy);
}

/* Drawing on a page's parent. The page's own drawing stays inside its place
 * there; drawing that covers some of the place and reaches beyond it is the
 * client's (Wine writes a rectangle of its window that takes in what it
 * repainted): the page is asked to draw itself again, at once, since the
 * drawing has been done by the time its report comes. */
static void on_damage(const XDamageNotifyEvent* d) {
    for (int i = 0; i < MAX_WINDOWS; ++i) {
        struct tracked* t = &windows[i];
        if (!t->xid || t->damage != d->damage || !t->shown) continue;
        const XRectangle* a = &d->area;
        const int ax = a->x, ay = a->y, aw = a->width, ah = a->height;
        const int covers = ax < t->x + t->w && t->x < ax + aw && ay < t->y + t->h && t->y < ay + ah;
        const int inside =
            ax >= t->x && ay >= t->y && ax + aw <= t->x + t->w && ay + ah <= t->y + t->h;
        if (covers && !inside) t->expose_at[2] = now_ms();
    }
}

static void on_x_event(XEvent* e) {
    if (damage_event_base >= 0 && e->type == damage_event_base + XDamageNotify) {
        on_damage((const XDamageNotifyEvent*)e);
        return;
    }
    switch (e->type) {
        case CreateNotify:
            if (e->xcreatewindow.parent != root) break;
            if (e->xcreatewindow.override_redirect) {
                XSelectInput(dpy, e->xcreatewindow.window, StructureNotifyMask);
            } else {
                XSelectInput(dpy, e->xcreatewindow.window,
                             PropertyChangeMask | StructureNotifyMask);
                consider(e->xcreatewindow.window);
            }
            break;
        case MapNotify:
            if (!find_window(e->xmap.window)) check_popup(e->xmap.window);
            break;
        case ConfigureNotify:
            /* Chromium sizes a new window as the engine asked: that names it. */
            if (find_window(e->xconfigure.window)) {
                try_pending();
            } else if (e->xconfigure.override_redirect) {
                check_popup(e->xconfigure.window);
            }
            break;
        case PropertyNotify:
            if (e->xproperty.atom == XA_WM_CLASS) {
                consider(e->xproperty.window);
                try_pending();
            }
            break;

        case ReparentNotify: {
            /* A window manager that framed the window before the pen took it
             * gives it back. */
            struct tracked* t = find_window(e->xreparent.window);
            if (t && !t->token[0] && e->xreparent.parent != pen) {
                t->penned = 0;
                take_into_pen(t);
            }
            break;
        }
        case DestroyNotify: {
            struct tracked* t = find_window(e->xdestroywindow.window);
            if (t) {
                if (t->token[0]) say("gone %s", t->token);
                drop_cover(t);
                stop_watching(t);
                /* The clipping window would stay in the client's window,
                 * mapped and white, over the page that comes next. */
                if (t->frame) XDestroyWindow(dpy, t->frame);
                memset(t, 0, sizeof *t);
            }
            break;
        }
        default:
            break;
    }
}

static char command[COMMAND_MAX_BYTES + 1];
static size_t command_used;
static int command_dropping; /* inside an overlong line */

/* Bytes from the engine, a command a line. A line longer than the cap is
 * dropped whole, up to its newline, and reported: the buffer never grows. */
static void on_bytes(const char* data, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        const char c = data[i];
        if (c == '\n') {
            command[command_used] = 0;
            if (!command_dropping) on_command(command);
            command_used = 0;
            command_dropping = 0;
        } else if (command_dropping) {
            continue;
        } else if (command_used == COMMAND_MAX_BYTES) {
            command_dropping = 1;
            command_used = 0;
            say("dropped -");
        } else {
            command[command_used++] = c;
        }
    }
}

static int connect_back(int port) {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in addr;
    memset(&addr, 0, sizeof addr);
    addr.sin_family = AF_INET;
    addr.sin_port = htons((unsigned short)port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (s < 0 || connect(s, (struct sockaddr*)&addr, sizeof addr) < 0) return -1;
    return s;
}

int main(int argc, char** argv) {
    const char* secret = getenv("TESSARIND_LINK_SECRET");
    if (argc != 3 || !secret || !secret[0] || strlen(secret) > 256) {
        fprintf(stderr, "usage: TESSARIND_LINK_SECRET=SECRET tessarind-xembed PORT CLASS\n");
        return 2;
    }
    signal(SIGPIPE, SIG_IGN);
    wanted_class = argv[2];
    sock = connect_back(atoi(argv[1]));
    if (sock < 0) return 1;
    say("hello %s", secret);
    /* Of no use to anyone from here on; out of the environment. */
    unsetenv("TESSARIND_LINK_SECRET");
    dpy = XOpenDisplay(NULL);
    if (!dpy) {
        say("failed - no-display");
        return 1;
    }
    XSetErrorHandler(on_x_error);
    root = DefaultRootWindow(dpy);
    atom_wm_state = XInternAtom(dpy, "_NET_WM_STATE", False);
    atom_hidden = XInternAtom(dpy, "_NET_WM_STATE_HIDDEN", False);
    atom_window_type = XInternAtom(dpy, "_NET_WM_WINDOW_TYPE", False);
    atom_type_notification = XInternAtom(dpy, "_NET_WM_WINDOW_TYPE_NOTIFICATION", False);
    int damage_error_base = 0;
    if (!XDamageQueryExtension(dpy, &damage_event_base, &damage_error_base)) damage_event_base = -1;
    XSetWindowAttributes attrs;
    attrs.override_redirect = True;
    pen = XCreateWindow(dpy, root, -100, -100, 1, 1, 0, CopyFromParent, InputOutput, CopyFromParent,
                        CWOverrideRedirect, &attrs);
    XSelectInput(dpy, root, SubstructureNotifyMask);
    /* Windows of the class that exist already (none, normally). */
    Window r, p, *children = NULL;
    unsigned n = 0;
    if (XQueryTree(dpy, root, &r, &p, &children, &n)) {
        for (unsigned i = 0; i < n; ++i) consider(children[i]);
        if (children) XFree(children);
    }
    XSync(dpy, False);
    say("ready");

    char buffer[4096];
    int xfd = ConnectionNumber(dpy);
    for (;;) {
        while (XPending(dpy)) {
            XEvent e;
            XNextEvent(dpy, &e);
            on_x_event(&e);
        }
        XFlush(dpy);
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(xfd, &readable);
        FD_SET(sock, &readable);
        int top = xfd > sock ? xfd : sock;
        long long wait_ms = expose_due();
        XFlush(dpy);
        struct timeval timeout = {(time_t)(wait_ms / 1000), (suseconds_t)((wait_ms % 1000) * 1000)};
        if (select(top + 1, &readable, NULL, NULL, wait_ms < 0 ? NULL : &timeout) < 0) {
            if (errno == EINTR) continue;
            return 1;
        }
        if (FD_ISSET(sock, &readable)) {
            ssize_t got = recv(sock, buffer, sizeof buffer, 0);
            if (got <= 0) return 0; /* the engine is gone: so are we */
            on_bytes(buffer, (size_t)got);
        }
    }
}
