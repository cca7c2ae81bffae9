// The escape sequences of the terminal in use, as the renderer needs them. Filled by a
// back end from the terminal's description; the parameterised ones are worked out by
// the back end's own routine, since only it knows the description's language.
#pragma once

#include <string>

#include "platform/vt/colours.h"

namespace vt {

struct TermCaps {
    std::string Name;  // the entry in use
    // Ready to send: padding worked out; empty where the terminal has none.
    std::string Sgr0, Bold, Underline, Reverse, Clear, CursorHidden, CursorNormal;
    std::string EnterAlternate, LeaveAlternate, InsertOff, Bell, AutoMarginOff, AutoMarginOn;
    // Still to be given their parameters.
    std::string Cup, Setaf, Setab, ScrollRegion;
    bool AutoMargin = false;  // writing the last column may wrap...
    bool LateWrap = false;    // ...but only with the next character (xenl)
    ColourDepth Depth = ColourDepth::None;
    // A capability with its two parameters, ready to send; empty for an empty capability.
    std::string (*WithParameters)(const std::string& capability, int a, int b) = nullptr;

    std::string MoveTo(int row, int column) const { return With(Cup, row, column); }  // both from 0
    std::string Foreground(int colour) const { return With(Setaf, colour, 0); }
    std::string Background(int colour) const { return With(Setab, colour, 0); }
    std::string FullScrollRegion(int rows) const { return With(ScrollRegion, 0, rows - 1); }

private:
    std::string With(const std::string& capability, int a, int b) const {
        return capability.empty() || WithParameters == nullptr ? std::string() : WithParameters(capability, a, b);
    }
};

}  // namespace vt
