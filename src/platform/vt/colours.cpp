#include "platform/vt/colours.h"

namespace vt {

ColourDepth DepthFor(int colours, bool rgb) {
    if (rgb && colours > 256) return ColourDepth::Direct;
    if (colours >= 256) return ColourDepth::Palette;
    if (colours >= 16) return ColourDepth::Sixteen;
    if (colours >= 8) return ColourDepth::Eight;
    return ColourDepth::None;
}

namespace {

constexpr int CubeLevels[6] = {0, 95, 135, 175, 215, 255};

constexpr int Distance(int r1, int g1, int b1, int r2, int g2, int b2) {
    return (r1 - r2) * (r1 - r2) + (g1 - g2) * (g1 - g2) + (b1 - b2) * (b1 - b2);
}

constexpr int NearestCubeLevel(int v) {
    int best = 0;
    for (int i = 1; i < 6; ++i)
        if ((v - CubeLevels[i]) * (v - CubeLevels[i]) < (v - CubeLevels[best]) * (v - CubeLevels[best])) best = i;
    return best;
}

constexpr int Nearest(std::uint32_t rgb) {
    const int r = static_cast<int>((rgb >> 16) & 0xFF), g = static_cast<int>((rgb >> 8) & 0xFF),
              b = static_cast<int>(rgb & 0xFF);
    const int ri = NearestCubeLevel(r), gi = NearestCubeLevel(g), bi = NearestCubeLevel(b);
    int best = 16 + 36 * ri + 6 * gi + bi;
    int bestDistance = Distance(r, g, b, CubeLevels[ri], CubeLevels[gi], CubeLevels[bi]);
    for (int i = 0; i < 24; ++i) {
        const int grey = 8 + 10 * i;
        const int d = Distance(r, g, b, grey, grey, grey);
        if (d < bestDistance) {
            bestDistance = d;
            best = 232 + i;
        }
    }
    return best;
}

// Worked out by the compiler: every cell of every frame looks its colours up here.
struct CgaPaletteTable {
    int Entry[16];
};
constexpr CgaPaletteTable CgaPalette = [] {
    CgaPaletteTable t{};
    for (int i = 0; i < 16; ++i) t.Entry[i] = Nearest(CgaRgb[i]);
    return t;
}();

}  // namespace

int NearestPaletteEntry(std::uint32_t rgb) { return Nearest(rgb); }

int CgaToAnsi(int cga) { return (cga & 0x0A) | ((cga & 1) << 2) | ((cga & 4) >> 2); }

CellLook LookOf(std::uint8_t attr, ColourDepth depth) {
    attr &= 0x7F;
    CellLook look;
    if (attr == 0x07) return look;
    const int fg = attr & 0x0F, bg = (attr >> 4) & 0x07;
    switch (depth) {
    case ColourDepth::None:
        // A monochrome adapter knows normal, bright, underlined, reverse and blank.
        if ((fg & 7) == 0 && bg == 7) {
            look.Reverse = true;
        } else if ((fg & 7) == 0 && bg == 0) {
            look.Invisible = true;
            return look;
        } else if ((fg & 7) == 1) {
            look.Underline = true;
        }
        look.Bold = (fg & 8) != 0;
        return look;
    case ColourDepth::Eight:
        look.Foreground = CgaToAnsi(fg & 7);
        look.Background = CgaToAnsi(bg);
        look.Bold = (fg & 8) != 0;
        return look;
    case ColourDepth::Sixteen:
        look.Foreground = CgaToAnsi(fg);
        look.Background = CgaToAnsi(bg);
        return look;
    case ColourDepth::Palette:
        look.Foreground = CgaPalette.Entry[fg];
        look.Background = CgaPalette.Entry[bg];
        return look;
    case ColourDepth::Direct:
        // Numbers below 8 still mean the theme's ANSI colours there, so black is nudged.
        look.Foreground = CgaRgb[fg] < 8 ? 8 : static_cast<int>(CgaRgb[fg]);
        look.Background = CgaRgb[bg] < 8 ? 8 : static_cast<int>(CgaRgb[bg]);
        return look;
    }
    return look;
}

}  // namespace vt
