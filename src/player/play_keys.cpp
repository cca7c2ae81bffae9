#include "player/play_keys.h"

#include <algorithm>

#include "platform/keys.h"

namespace player {

namespace {

void Answer(PlayStatus& s, KeyDone done, int channel) {
    s.Done = done;
    s.DoneChannel = channel;
    ++s.DoneCount;
}

void Mute(PlayStatus& s, int channel) {
    if (channel < 0 || channel >= s.Channels) {
        Answer(s, KeyDone::NoChannel, channel);
        return;
    }
    const auto c = static_cast<std::size_t>(channel);
    s.Muted[c] = !s.Muted[c];
    Answer(s, s.Muted[c] ? KeyDone::Muted : KeyDone::Unmuted, channel);
}

void Solo(PlayStatus& s) {
    if (s.Channels == 0) {
        Answer(s, KeyDone::NoChannel, s.Cursor);
        return;
    }
    s.Soloed = !s.Soloed;
    for (int c = 0; c < s.Channels; ++c) s.Muted[static_cast<std::size_t>(c)] = s.Soloed && c != s.Cursor;
    Answer(s, s.Soloed ? KeyDone::Soloed : KeyDone::AllBack, s.Cursor);
}

void MoveCursor(PlayStatus& s, int by) {
    s.Cursor = std::clamp(s.Cursor + by, 0, std::max(0, s.Channels - 1));
    Answer(s, KeyDone::Cursor, s.Cursor);
}

bool Letter(const PcKey& k, char lower) { return k.Code == lower || k.Code == lower - 'a' + 'A'; }
bool Extended(const PcKey& k, std::uint8_t scan) { return k.Code == 0 && k.Scan == scan; }

}  // namespace

KeyMoves FoldKeys(const std::vector<PcKey>& keys, PlayStatus& s, int scrollMost) {
    using namespace platform::scan;
    KeyMoves m;
    s.Muted.resize(static_cast<std::size_t>(std::max(0, s.Channels)), false);
    for (const PcKey& k : keys) {
        if (s.View == PlayView::Help) {
            // Any key takes the help page away and does nothing else; Esc too.
            s.View = s.BehindHelp;
            continue;
        }
        if (k.Code == EscCode) {
            m.Esc = true;
            return m;
        }
        if (k.Code == ' ')
            s.Paused = !s.Paused;
        else if (k.Code == '\t')
            s.View = s.View == PlayView::Main ? PlayView::Names : PlayView::Main;
        else if (k.Code == '+')
            ++m.VolumeSteps;
        else if (k.Code == '-')
            --m.VolumeSteps;
        else if (k.Code >= '1' && k.Code <= '9')
            Mute(s, k.Code - '1');
        else if (k.Code == '0')
            Mute(s, 9);
        else if (Letter(k, 'm'))
            Mute(s, s.Cursor);
        else if (Letter(k, 's'))
            Solo(s);
        else if (k.Code == '<' || k.Code == ',')
            MoveCursor(s, -1);
        else if (k.Code == '>' || k.Code == '.')
            MoveCursor(s, +1);
        else if (Letter(k, 'l')) {
            s.Looping = !s.Looping;
            Answer(s, s.Looping ? KeyDone::LoopOn : KeyDone::LoopOff, -1);
        } else if (Letter(k, 'h') || k.Code == '?' || Extended(k, F1)) {
            s.BehindHelp = s.View;
            s.View = PlayView::Help;
        } else if (Extended(k, Home)) {
            m.FromStart = true;
            m.SeekSeconds = 0;
            Answer(s, KeyDone::FromStart, -1);
        } else if (Extended(k, Up) && s.View == PlayView::Names)
            s.NamesScroll = std::max(0, s.NamesScroll - 1);
        else if (Extended(k, Down) && s.View == PlayView::Names)
            s.NamesScroll = std::min(scrollMost, s.NamesScroll + 1);
        else if (Extended(k, Left))
            m.SeekSeconds -= SeekShortSeconds;
        else if (Extended(k, Right))
            m.SeekSeconds += SeekShortSeconds;
        else if (Extended(k, PgUp))
            m.SeekSeconds -= SeekLongSeconds;
        else if (Extended(k, PgDn))
            m.SeekSeconds += SeekLongSeconds;
    }
    s.NamesScroll = std::clamp(s.NamesScroll, 0, std::max(0, scrollMost));
    return m;
}

}  // namespace player
