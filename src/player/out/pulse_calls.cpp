#include "player/out/pulse_calls.h"

#include <mutex>

#include "player/out/by_hand.h"

namespace player {

PulseCalls Pa;

namespace {

std::once_flag PaOnce;
std::string PaWhy;  // why it could not be loaded

void LoadPulseOnce() {
    LibraryByHand lib;
    if (!lib.Open("libpulse.so.0", "libpulse", PaWhy)) return;
    PulseCalls c;
    lib.Find(c.ThreadedMainloopNew, "pa_threaded_mainloop_new");
    lib.Find(c.ThreadedMainloopGetApi, "pa_threaded_mainloop_get_api");
    lib.Find(c.ThreadedMainloopStart, "pa_threaded_mainloop_start");
    lib.Find(c.ThreadedMainloopStop, "pa_threaded_mainloop_stop");
    lib.Find(c.ThreadedMainloopFree, "pa_threaded_mainloop_free");
    lib.Find(c.ThreadedMainloopLock, "pa_threaded_mainloop_lock");
    lib.Find(c.ThreadedMainloopUnlock, "pa_threaded_mainloop_unlock");
    lib.Find(c.ContextNew, "pa_context_new");
    lib.Find(c.ContextSetStateCallback, "pa_context_set_state_callback");
    lib.Find(c.ContextConnect, "pa_context_connect");
    lib.Find(c.ContextGetState, "pa_context_get_state");
    lib.Find(c.ContextErrno, "pa_context_errno");
    lib.Find(c.ContextDisconnect, "pa_context_disconnect");
    lib.Find(c.ContextUnref, "pa_context_unref");
    lib.Find(c.ContextRttimeNew, "pa_context_rttime_new");
    lib.Find(c.Strerror, "pa_strerror");
    lib.Find(c.StreamNew, "pa_stream_new");
    lib.Find(c.StreamSetStateCallback, "pa_stream_set_state_callback");
    lib.Find(c.StreamSetWriteCallback, "pa_stream_set_write_callback");
    lib.Find(c.StreamSetLatencyUpdateCallback, "pa_stream_set_latency_update_callback");
    lib.Find(c.StreamConnectPlayback, "pa_stream_connect_playback");
    lib.Find(c.StreamGetState, "pa_stream_get_state");
    lib.Find(c.StreamWritableSize, "pa_stream_writable_size");
    lib.Find(c.StreamWrite, "pa_stream_write");
    lib.Find(c.StreamCork, "pa_stream_cork");
    lib.Find(c.StreamFlush, "pa_stream_flush");
    lib.Find(c.StreamDrain, "pa_stream_drain");
    lib.Find(c.StreamGetTimingInfo, "pa_stream_get_timing_info");
    lib.Find(c.TimevalAge, "pa_timeval_age");
    lib.Find(c.StreamDisconnect, "pa_stream_disconnect");
    lib.Find(c.StreamUnref, "pa_stream_unref");
    lib.Find(c.OperationCancel, "pa_operation_cancel");
    lib.Find(c.OperationUnref, "pa_operation_unref");
    lib.Find(c.ContextGetServerInfo, "pa_context_get_server_info");
    lib.Find(c.RtclockNow, "pa_rtclock_now");
    if (!lib.FoundAll()) {
        PaWhy = "the libpulse library lacks functions the player calls";
        return;
    }
    Pa = c;
}

}  // namespace

bool LoadPulse(std::string& why) {
    std::call_once(PaOnce, LoadPulseOnce);
    if (Pa.RtclockNow) return true;
    why = PaWhy;
    return false;
}

}  // namespace player
