/* The benchmark's floor: the shell's first frame, cell for cell, at the least cost.
 *
 *   ref                  the screen, in the working terminal (QUIRNET_DRIVE_C names the drive)
 *   ref --list DIR N     times N listings of DIR (readdir, names only); prints the median in ms
 *
 * It does the work the shell's first frame needs and nothing more: one pass over the names
 * of adlib/ (*.ROL, *.MUS with its .SND) and trakblas/ (*.MOD), keeping the 365 names that
 * sort first, a stat for each kept name only, the frames, texts, clock and credits drawn into
 * a page of cells and sent with terminfo's strings in one write. Up and Down move the
 * selection; each second the clock and the credits are sent again where they changed, and
 * only changed cells are ever sent. q or a lone Esc ends.
 *
 * Host names are taken as they stand (upper-cased): the benchmark's drives hold 8.3 names
 * only, so no alias is ever needed.
 */
#define _DEFAULT_SOURCE
#include <ctype.h>
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <term.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

enum { Rows = 25, Cols = 80, Cap = 365, ListTop = 7, ListRows = 17, Above = 8 };
enum { AttrBase = 0x13, AttrFrame = 0x17, AttrTitle = 0x1E, AttrHighlight = 0x70 };

struct Entry {
    char name[13];
    long size;
};

struct Cell {
    unsigned ch;  /* a Unicode code point */
    unsigned char attr;
};

static struct Entry entries[Cap];
static int count;
static struct Cell page[Rows][Cols], shown[Rows][Cols];
static int shownValid;
static char out[1 << 16];
static size_t outLength;
static int shownAttr = -1, cursorRow = -1, cursorCol = -1;
static int palette[16];
static int colours;

/* ---- the listing ---- */

static int hasPattern(const char *name, const char *ext) {
    const char *dot = strrchr(name, '.');
    return dot && dot != name && strcasecmp(dot + 1, ext) == 0;
}

static void upper(char *dst, const char *src) {
    size_t i = 0;
    for (; src[i] && i < 12; ++i) dst[i] = (char)toupper((unsigned char)src[i]);
    dst[i] = 0;
}

/* The kept names form a max-heap on name, so the largest kept name is dropped first. */
static char heap[Cap][13];
static int heapSize;

static void siftDown(int i) {
    for (;;) {
        int l = 2 * i + 1, r = l + 1, m = i;
        if (l < heapSize && strcmp(heap[l], heap[m]) > 0) m = l;
        if (r < heapSize && strcmp(heap[r], heap[m]) > 0) m = r;
        if (m == i) return;
        char t[13];
        memcpy(t, heap[i], 13);
        memcpy(heap[i], heap[m], 13);
        memcpy(heap[m], t, 13);
        i = m;
    }
}

static void keep(const char *name, int room) {
    if (heapSize < room) {
        int i = heapSize++;
        memcpy(heap[i], name, 13);
        while (i > 0 && strcmp(heap[(i - 1) / 2], heap[i]) < 0) {
            char t[13];
            int p = (i - 1) / 2;
            memcpy(t, heap[i], 13);
            memcpy(heap[i], heap[p], 13);
            memcpy(heap[p], t, 13);
            i = p;
        }
    } else if (room > 0 && strcmp(name, heap[0]) < 0) {
        memcpy(heap[0], name, 13);
        siftDown(0);
    }
}

static int byName(const void *a, const void *b) { return strcmp(a, b); }

static int byEntryName(const void *a, const void *b) {
    return strcmp(((const struct Entry *)a)->name, ((const struct Entry *)b)->name);
}

/* The kept names, as entries with their sizes: a stat for each of them and no other. */
static void takeKept(DIR *d) {
    qsort(heap, (size_t)heapSize, sizeof heap[0], byName);
    for (int i = 0; i < heapSize && count < Cap; ++i) {
        struct stat st;
        if (fstatat(dirfd(d), heap[i], &st, 0) != 0) {
            /* The host name differs in case: find it. */
            struct dirent *e;
            rewinddir(d);
            while ((e = readdir(d)) != NULL)
                if (strcasecmp(e->d_name, heap[i]) == 0) break;
            if (!e || fstatat(dirfd(d), e->d_name, &st, 0) != 0) continue;
        }
        if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) continue;
        memcpy(entries[count].name, heap[i], 13);
        entries[count].size = S_ISDIR(st.st_mode) ? 0 : (st.st_size > 2147483647 ? 2147483647 : (long)st.st_size);
        ++count;
    }
    heapSize = 0;
}

struct Names {
    char (*name)[13];
    int n, capacity;
};

static void add(struct Names *list, const char *name) {
    if (list->n == list->capacity) {
        list->capacity = list->capacity ? 2 * list->capacity : 16;
        list->name = realloc(list->name, (size_t)list->capacity * sizeof list->name[0]);
    }
    upper(list->name[list->n++], name);
}

/* One pass over a folder's names for its passes in order: the first pass's kind goes straight
 * into the kept set; a MUS waits until every .SND of the folder is known. */
static void scanFolder(const char *folder, const char *first, int withMus) {
    DIR *d = opendir(folder);
    if (!d) return;
    struct Names mus = {0}, snd = {0};
    struct dirent *e;
    int room = Cap - count;
    while ((e = readdir(d)) != NULL) {
        if (strlen(e->d_name) > 12 || e->d_name[0] == '.') continue;
        if (hasPattern(e->d_name, first)) {
            char name[13];
            upper(name, e->d_name);
            keep(name, room);
        } else if (withMus && hasPattern(e->d_name, "MUS")) {
            add(&mus, e->d_name);
        } else if (withMus && hasPattern(e->d_name, "SND")) {
            add(&snd, e->d_name);
        }
    }
    takeKept(d);
    if (withMus && mus.n > 0) {
        qsort(snd.name, (size_t)snd.n, sizeof snd.name[0], byName);
        room = Cap - count;
        for (int i = 0; i < mus.n; ++i) {
            char companion[13];
            memcpy(companion, mus.name[i], 13);
            memcpy(strrchr(companion, '.') + 1, "SND", 4);
            if (snd.n > 0 && bsearch(companion, snd.name, (size_t)snd.n, sizeof snd.name[0], byName))
                keep(mus.name[i], room);
        }
        takeKept(d);
    }
    free(mus.name);
    free(snd.name);
    closedir(d);
}

static void load(void) {
    const char *drive = getenv("QUIRNET_DRIVE_C");
    if (!drive) drive = ".";
    char path[4096];
    snprintf(path, sizeof path, "%s/adlib", drive);
    scanFolder(path, "ROL", 1);
    snprintf(path, sizeof path, "%s/trakblas", drive);
    scanFolder(path, "MOD", 0);
    qsort(entries, (size_t)count, sizeof entries[0], byEntryName);
}

/* ---- the page ---- */

static void put(int col, int row, unsigned ch, int attr) {
    if (col >= 1 && col <= Cols && row >= 1 && row <= Rows) page[row - 1][col - 1] = (struct Cell){ch, (unsigned char)attr};
}

static void text(int col, int row, const char *s, int attr) {
    for (; *s; ++s, ++col) put(col, row, (unsigned char)*s, attr);
}

static void centred(int centre, int row, const char *s, int attr) { text(centre - (int)strlen(s) / 2, row, s, attr); }

static void box(int col, int row, int width, int height, int edge, int fill) {
    for (int r = row; r <= row + height; ++r)
        for (int c = col; c <= col + width; ++c) {
            int top = r == row, bottom = r == row + height, left = c == col, right = c == col + width;
            unsigned ch = ' ';
            if ((top || bottom) && (left || right)) ch = top ? (left ? 0x250C : 0x2510) : (left ? 0x2514 : 0x2518);
            else if (top || bottom) ch = 0x2500;
            else if (left || right) ch = 0x2502;
            put(c, r, ch, (top || bottom || left || right) ? edge : fill);
        }
}

static const char *const credits[3][2] = {
    {"    ivolk@example.org   ", "   tquill@example.org   "},
    {"     12 Lantern Row     ", "   Fernwick, QN 00042   "},
    {"   Thank you for your   ", "    QUIRNET SUPPORT!    "},
};

static void clockAndCredits(void) {
    static const char *const months[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    time_t now = time(NULL);
    struct tm t;
    localtime_r(&now, &t);
    char clock[32];
    snprintf(clock, sizeof clock, "%s. %02d, %04d %02d:%02d:%02d", months[t.tm_mon], t.tm_mday, t.tm_year + 1900,
             t.tm_hour, t.tm_min, t.tm_sec);
    text(58, 5, clock, AttrTitle);
    int digit = t.tm_sec % 10, pair = digit <= 2 ? 0 : digit <= 5 ? 1 : 2;
    text(49, 14, credits[pair][0], AttrBase);
    text(49, 15, credits[pair][1], AttrBase);
}

static void drawList(int selected) {
    int top = selected - Above < 0 ? 0 : selected - Above;
    for (int i = 0; i < ListRows; ++i) {
        int e = top + i;
        char row[64];
        if (e < count)
            snprintf(row, sizeof row, " %-12s   (%3d)  %6ld bytes ", entries[e].name, (e + 1) & 0xFF, entries[e].size);
        else
            snprintf(row, sizeof row, "%36s", "");
        text(3, ListTop + i, row, e == selected && e < count ? AttrHighlight : AttrBase);
    }
    if (count == 0) {
        centred(20, 13, "There are NO Sound Samples", AttrBase);
        centred(20, 14, "Press ESC to return to DOS", AttrBase);
    }
}

static void drawScreen(void) {
    for (int r = 1; r <= Rows; ++r)
        for (int c = 1; c <= Cols; ++c) put(c, r, ' ', AttrBase);
    box(1, 1, 79, 3, AttrFrame, AttrBase);
    centred(41, 2, "QUIRNET 1.51 for SOUNDBLASTER -- A PC Sound Shell", AttrBase);
    centred(41, 3, "(C) Copyright 1996 Lantern Row Soundworks, Fernwick QN.", AttrBase);
    box(1, 4, 79, 21, AttrFrame, AttrFrame);
    put(1, 4, 0x251C, AttrFrame);
    put(80, 4, 0x2524, AttrFrame);
    box(2, 6, 37, 18, AttrBase, AttrBase);
    box(42, 6, 37, 18, AttrBase, AttrBase);
    centred(61, 8, "QUIRNET 1.51 for SOUNDBLASTER", AttrBase);
    centred(61, 9, "Written by I. Volk and T. Quill", AttrBase);
    centred(61, 11, "Suggestions/Comments are Welcome.", AttrBase);
    centred(61, 12, "For more info, please write to:", AttrBase);
    text(43, 19, "  o Press ? or ? to move the high-", AttrBase);
    text(43, 20, "    lighted cursor over the desired", AttrBase);
    text(43, 21, "    sound sample/sound track, then", AttrBase);
    text(43, 22, "    press RETURN/ENTER (\?\?\?).", AttrBase);
    centred(61, 17, "To Select a Sound Track:", AttrBase);
    put(53, 19, 0x2191, AttrTitle);
    put(58, 19, 0x2193, AttrTitle);
    put(67, 22, 0x25C4, AttrTitle);
    put(68, 22, 0x2500, AttrTitle);
    put(69, 22, 0x2518, AttrTitle);
    text(3, 5, "ADLIB/TRAKBLASTER Sound Sample", AttrTitle);
    if (count > 0) {
        char readout[16];
        int free = 10000 - 26 * count - 512;
        snprintf(readout, sizeof readout, "%5.1fK", abs(free) / 1024.0);
        text(33, 5, readout, AttrTitle);
    }
    text(42, 5, "INSTRUCTIONS      ", AttrTitle);
    clockAndCredits();
    drawList(0);
}

/* ---- the terminal ---- */

static int cgaRgb[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
                         0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

static int nearestLevel(int v) {
    static const int levels[6] = {0, 95, 135, 175, 215, 255};
    int best = 0;
    for (int i = 1; i < 6; ++i)
        if (abs(v - levels[i]) < abs(v - levels[best])) best = i;
    return best;
}

/* The xterm palette's nearest entry to each CGA colour: the 6x6x6 cube or the grey ramp. */
static void makePalette(void) {
    static const int levels[6] = {0, 95, 135, 175, 215, 255};
    for (int i = 0; i < 16; ++i) {
        int r = cgaRgb[i] >> 16 & 0xFF, g = cgaRgb[i] >> 8 & 0xFF, b = cgaRgb[i] & 0xFF;
        if (colours < 256) {
            palette[i] = (i & 0x0A) | (i & 1) << 2 | (i & 4) >> 2;
            continue;
        }
        int ri = nearestLevel(r), gi = nearestLevel(g), bi = nearestLevel(b);
        int best = 16 + 36 * ri + 6 * gi + bi;
        int dr = r - levels[ri], dg = g - levels[gi], db = b - levels[bi];
        int bestD = dr * dr + dg * dg + db * db;
        for (int k = 0; k < 24; ++k) {
            int grey = 8 + 10 * k, d = (r - grey) * (r - grey) + (g - grey) * (g - grey) + (b - grey) * (b - grey);
            if (d < bestD) bestD = d, best = 232 + k;
        }
        palette[i] = best;
    }
}

static void emit(const char *s) {
    if (!s || s == (char *)-1) return;
    size_t n = strlen(s);
    if (outLength + n > sizeof out) return;
    memcpy(out + outLength, s, n);
    outLength += n;
}

static void emitUtf8(unsigned ch) {
    char b[4];
    int n;
    if (ch < 0x80) b[0] = (char)ch, n = 1;
    else if (ch < 0x800) b[0] = (char)(0xC0 | ch >> 6), b[1] = (char)(0x80 | (ch & 0x3F)), n = 2;
    else b[0] = (char)(0xE0 | ch >> 12), b[1] = (char)(0x80 | (ch >> 6 & 0x3F)), b[2] = (char)(0x80 | (ch & 0x3F)), n = 3;
    if (outLength + (size_t)n <= sizeof out) memcpy(out + outLength, b, (size_t)n), outLength += (size_t)n;
}

static const char *cup, *setaf, *setab;

static void flush(void) {
    size_t done = 0;
    while (done < outLength) {
        ssize_t n = write(1, out + done, outLength - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += (size_t)n;
    }
    outLength = 0;
}

/* Sends the cells that differ from what the terminal shows, in one write. */
static void render(void) {
    for (int r = 0; r < Rows; ++r)
        for (int c = 0; c < Cols; ++c) {
            struct Cell x = page[r][c];
            if (shownValid && shown[r][c].ch == x.ch && shown[r][c].attr == x.attr) continue;
            if (r != cursorRow || c != cursorCol) emit(tiparm(cup, r, c));
            if (x.attr != shownAttr) {
                if ((x.attr & 0x0F) != (shownAttr & 0x0F) || shownAttr < 0) emit(tiparm(setaf, palette[x.attr & 0x0F]));
                if ((x.attr >> 4) != (shownAttr >> 4) || shownAttr < 0) emit(tiparm(setab, palette[x.attr >> 4 & 7]));
                shownAttr = x.attr;
            }
            emitUtf8(x.ch);
            shown[r][c] = x;
            cursorRow = r;
            cursorCol = c + 1;
            if (cursorCol == Cols) cursorRow = -1;  /* the wrap is pending: the position is unknown */
        }
    shownValid = 1;
    flush();
}

static struct termios saved;

static void leave(void) {
    emit(tigetstr("sgr0"));
    emit(tigetstr("cnorm"));
    emit(tigetstr("rmcup"));
    flush();
    tcsetattr(0, TCSAFLUSH, &saved);
}

static int listing(const char *dir, int times) {
    double ms[101];
    if (times > 101) times = 101;
    long names = 0;
    for (int i = 0; i < times; ++i) {
        struct timespec a, b;
        clock_gettime(CLOCK_MONOTONIC, &a);
        DIR *d = opendir(dir);
        if (!d) return 1;
        names = 0;
        while (readdir(d)) ++names;
        closedir(d);
        clock_gettime(CLOCK_MONOTONIC, &b);
        ms[i] = (double)(b.tv_sec - a.tv_sec) * 1e3 + (double)(b.tv_nsec - a.tv_nsec) / 1e6;
    }
    for (int i = 1; i < times; ++i)
        for (int j = i; j > 0 && ms[j] < ms[j - 1]; --j) {
            double t = ms[j];
            ms[j] = ms[j - 1];
            ms[j - 1] = t;
        }
    printf("%.3f %ld\n", ms[times / 2], names);
    return 0;
}

int main(int argc, char **argv) {
    if (argc == 4 && strcmp(argv[1], "--list") == 0) return listing(argv[2], atoi(argv[3]));
    int err;
    if (setupterm(NULL, 1, &err) != 0) return 1;
    cup = tigetstr("cup");
    setaf = tigetstr("setaf");
    setab = tigetstr("setab");
    colours = tigetnum("colors");
    makePalette();
    tcgetattr(0, &saved);
    struct termios raw = saved;
    cfmakeraw(&raw);
    tcsetattr(0, TCSANOW, &raw);
    load();
    emit(tigetstr("smcup"));
    emit(tigetstr("civis"));
    drawScreen();
    render();

    int selected = 0;
    for (;;) {
        struct timespec now;
        clock_gettime(CLOCK_REALTIME, &now);
        int wait = 1000 - (int)(now.tv_nsec / 1000000);
        struct pollfd p = {0, POLLIN, 0};
        int ready = poll(&p, 1, wait);
        if (ready > 0) {
            unsigned char keys[4096];
            ssize_t n = read(0, keys, sizeof keys);
            if (n <= 0) break;
            if ((n == 1 && keys[0] == 27) || keys[0] == 'q') break;
            for (ssize_t i = 0; i + 2 < n; ++i)
                if (keys[i] == 27 && (keys[i + 1] == '[' || keys[i + 1] == 'O')) {
                    if (keys[i + 2] == 'B' && selected + 1 < count) ++selected;
                    if (keys[i + 2] == 'A' && selected > 0) --selected;
                    i += 2;
                }
            drawList(selected);
        }
        clockAndCredits();
        render();
    }
    leave();
    return 0;
}
