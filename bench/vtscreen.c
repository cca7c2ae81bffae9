/* A terminal screen for the benchmark: libvterm fed from a pipe.
 *
 *   vtscreen ROWS COLS [R0:C0:R1:C1 ...]     masks, 1-based and inclusive
 *
 * Requests on standard input, answers on standard output:
 *   'D' <u32 little-endian length> <bytes>   feed terminal output;
 *        answer "H <hash> <reply>\n": hash of every cell outside the masks, and
 *        what the terminal itself would send back (answers to queries), hex or "-"
 *   'S'  answer ROWS lines "<text>\t<bg,bg,...>\n" then "END\n": the text of each
 *        row and the effective background of each cell (reverse video applied):
 *        "d" default, "iN" palette entry N, "#rrggbb"
 *   'C'  answer ROWS lines of COLS cells "<code>/<fg>/<bg>/<attrs>" separated by spaces,
 *        then "END\n": every cell's look as a terminal shows it (code in hex, colours as
 *        above, attrs a bit set: bold 1, underline 2, italic 8, blink 16, reverse 32)
 */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <vterm.h>

typedef struct {
    int r0, c0, r1, c1;
} Mask;

static Mask masks[32];
static int maskCount;
static int rows, cols;
static char reply[65536];
static size_t replyLength;

static void onOutput(const char *s, size_t len, void *user) {
    (void)user;
    if (replyLength + len > sizeof reply) len = sizeof reply - replyLength;
    memcpy(reply + replyLength, s, len);
    replyLength += len;
}

static int masked(int row, int col) {
    for (int i = 0; i < maskCount; ++i)
        if (row >= masks[i].r0 && row <= masks[i].r1 && col >= masks[i].c0 && col <= masks[i].c1) return 1;
    return 0;
}

static uint64_t fnv(uint64_t h, const void *data, size_t len) {
    const unsigned char *p = data;
    for (size_t i = 0; i < len; ++i) {
        h ^= p[i];
        h *= 1099511628211ULL;
    }
    return h;
}

static uint32_t attrBits(const VTermScreenCell *cell) {
    return cell->attrs.bold | cell->attrs.underline << 1 | cell->attrs.italic << 3 | cell->attrs.blink << 4 |
           cell->attrs.reverse << 5 | cell->attrs.strike << 6;
}

static uint64_t screenHash(VTermScreen *screen) {
    uint64_t h = 1469598103934665603ULL;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            if (masked(r + 1, c + 1)) continue;
            VTermScreenCell cell;
            VTermPos pos = {r, c};
            memset(&cell, 0, sizeof cell);
            vterm_screen_get_cell(screen, pos, &cell);
            uint32_t attrs = attrBits(&cell);
            h = fnv(h, cell.chars, sizeof cell.chars);
            h = fnv(h, &attrs, sizeof attrs);
            h = fnv(h, &cell.fg, sizeof cell.fg);
            h = fnv(h, &cell.bg, sizeof cell.bg);
        }
    return h;
}

static void colourText(const VTermColor *c, int isBg, char *out, size_t size) {
    if (isBg ? VTERM_COLOR_IS_DEFAULT_BG(c) : VTERM_COLOR_IS_DEFAULT_FG(c)) {
        snprintf(out, size, "d");
    } else if (VTERM_COLOR_IS_INDEXED(c)) {
        snprintf(out, size, "i%u", c->indexed.idx);
    } else {
        snprintf(out, size, "#%02x%02x%02x", c->rgb.red, c->rgb.green, c->rgb.blue);
    }
}

static void putUtf8(uint32_t ch) {
    if (ch == 0 || ch > 0x10FFFF) ch = ' ';
    if (ch < 0x80) {
        putchar((int)ch);
    } else if (ch < 0x800) {
        putchar((int)(0xC0 | ch >> 6));
        putchar((int)(0x80 | (ch & 0x3F)));
    } else if (ch < 0x10000) {
        putchar((int)(0xE0 | ch >> 12));
        putchar((int)(0x80 | (ch >> 6 & 0x3F)));
        putchar((int)(0x80 | (ch & 0x3F)));
    } else {
        putchar((int)(0xF0 | ch >> 18));
        putchar((int)(0x80 | (ch >> 12 & 0x3F)));
        putchar((int)(0x80 | (ch >> 6 & 0x3F)));
        putchar((int)(0x80 | (ch & 0x3F)));
    }
}

static void dump(VTermScreen *screen) {
    for (int r = 0; r < rows; ++r) {
        VTermScreenCell cells[512];
        int n = cols < 512 ? cols : 512;
        for (int c = 0; c < n; ++c) {
            VTermPos pos = {r, c};
            memset(&cells[c], 0, sizeof cells[c]);
            vterm_screen_get_cell(screen, pos, &cells[c]);
        }
        for (int c = 0; c < n; ++c) {
            /* The right half of a wide character carries no text of its own. */
            if (c > 0 && cells[c - 1].width == 2) continue;
            putUtf8(cells[c].chars[0]);
        }
        putchar('\t');
        for (int c = 0; c < n; ++c) {
            char text[16];
            const VTermScreenCell *cell = &cells[c];
            if (!cell->attrs.reverse) colourText(&cell->bg, 1, text, sizeof text);
            else if (VTERM_COLOR_IS_DEFAULT_FG(&cell->fg)) snprintf(text, sizeof text, "dfg");
            else colourText(&cell->fg, 0, text, sizeof text);
            printf("%s%s", c ? "," : "", text);
        }
        putchar('\n');
    }
    printf("END\n");
    fflush(stdout);
}

static void dumpCells(VTermScreen *screen) {
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            VTermScreenCell cell;
            VTermPos pos = {r, c};
            memset(&cell, 0, sizeof cell);
            vterm_screen_get_cell(screen, pos, &cell);
            char fg[16], bg[16];
            colourText(&cell.fg, 0, fg, sizeof fg);
            colourText(&cell.bg, 1, bg, sizeof bg);
            uint32_t ch = cell.chars[0] ? cell.chars[0] : ' ';
            printf("%s%x/%s/%s/%u", c ? " " : "", ch, fg, bg, attrBits(&cell));
        }
        putchar('\n');
    }
    printf("END\n");
    fflush(stdout);
}

int main(int argc, char **argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: vtscreen ROWS COLS [R0:C0:R1:C1 ...]\n");
        return 2;
    }
    rows = atoi(argv[1]);
    cols = atoi(argv[2]);
    for (int i = 3; i < argc && maskCount < 32; ++i) {
        Mask m;
        if (sscanf(argv[i], "%d:%d:%d:%d", &m.r0, &m.c0, &m.r1, &m.c1) == 4) masks[maskCount++] = m;
    }
    VTerm *vt = vterm_new(rows, cols);
    vterm_set_utf8(vt, 1);
    vterm_output_set_callback(vt, onOutput, NULL);
    VTermScreen *screen = vterm_obtain_screen(vt);
    vterm_screen_enable_altscreen(screen, 1);
    vterm_screen_reset(screen, 1);

    static char buffer[1 << 20];
    for (;;) {
        int op = getchar();
        if (op == EOF) break;
        if (op == 'S') {
            dump(screen);
            continue;
        }
        if (op == 'C') {
            dumpCells(screen);
            continue;
        }
        if (op != 'D') continue;
        unsigned char lengthBytes[4];
        if (fread(lengthBytes, 1, 4, stdin) != 4) break;
        size_t length = lengthBytes[0] | lengthBytes[1] << 8 | lengthBytes[2] << 16 | (size_t)lengthBytes[3] << 24;
        while (length > 0) {
            size_t part = length < sizeof buffer ? length : sizeof buffer;
            if (fread(buffer, 1, part, stdin) != part) return 0;
            vterm_input_write(vt, buffer, part);
            length -= part;
        }
        printf("H %016llx ", (unsigned long long)screenHash(screen));
        if (replyLength == 0) {
            putchar('-');
        } else {
            for (size_t i = 0; i < replyLength; ++i) printf("%02x", (unsigned char)reply[i]);
        }
        replyLength = 0;
        putchar('\n');
        fflush(stdout);
    }
    vterm_free(vt);
    return 0;
}
