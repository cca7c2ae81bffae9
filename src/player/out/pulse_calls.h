// The calls of libpulse the player makes, looked up by hand (see by_hand.h) on the thread
// that connects while the song loads.
#pragma once

#include <string>

#include <pulse/pulseaudio.h>

namespace player {

struct PulseCalls {
    decltype(&::pa_threaded_mainloop_new) ThreadedMainloopNew = nullptr;
    decltype(&::pa_threaded_mainloop_get_api) ThreadedMainloopGetApi = nullptr;
    decltype(&::pa_threaded_mainloop_start) ThreadedMainloopStart = nullptr;
    decltype(&::pa_threaded_mainloop_stop) ThreadedMainloopStop = nullptr;
    decltype(&::pa_threaded_mainloop_free) ThreadedMainloopFree = nullptr;
    decltype(&::pa_threaded_mainloop_lock) ThreadedMainloopLock = nullptr;
    decltype(&::pa_threaded_mainloop_unlock) ThreadedMainloopUnlock = nullptr;
    decltype(&::pa_context_new) ContextNew = nullptr;
    decltype(&::pa_context_set_state_callback) ContextSetStateCallback = nullptr;
    decltype(&::pa_context_connect) ContextConnect = nullptr;
    decltype(&::pa_context_get_state) ContextGetState = nullptr;
    decltype(&::pa_context_errno) ContextErrno = nullptr;
    decltype(&::pa_context_disconnect) ContextDisconnect = nullptr;
    decltype(&::pa_context_unref) ContextUnref = nullptr;
    decltype(&::pa_context_rttime_new) ContextRttimeNew = nullptr;
    decltype(&::pa_strerror) Strerror = nullptr;
    decltype(&::pa_stream_new) StreamNew = nullptr;
    decltype(&::pa_stream_set_state_callback) StreamSetStateCallback = nullptr;
    decltype(&::pa_stream_set_write_callback) StreamSetWriteCallback = nullptr;
    decltype(&::pa_stream_set_latency_update_callback) StreamSetLatencyUpdateCallback = nullptr;
    decltype(&::pa_stream_connect_playback) StreamConnectPlayback = nullptr;
    decltype(&::pa_stream_get_state) StreamGetState = nullptr;
    decltype(&::pa_stream_writable_size) StreamWritableSize = nullptr;
    decltype(&::pa_stream_write) StreamWrite = nullptr;
    decltype(&::pa_stream_cork) StreamCork = nullptr;
    decltype(&::pa_stream_flush) StreamFlush = nullptr;
    decltype(&::pa_stream_drain) StreamDrain = nullptr;
    decltype(&::pa_stream_get_timing_info) StreamGetTimingInfo = nullptr;
    decltype(&::pa_timeval_age) TimevalAge = nullptr;
    decltype(&::pa_stream_disconnect) StreamDisconnect = nullptr;
    decltype(&::pa_stream_unref) StreamUnref = nullptr;
    decltype(&::pa_operation_cancel) OperationCancel = nullptr;
    decltype(&::pa_operation_unref) OperationUnref = nullptr;
    decltype(&::pa_context_get_server_info) ContextGetServerInfo = nullptr;
    decltype(&::pa_rtclock_now) RtclockNow = nullptr;
};
extern PulseCalls Pa;

// Loads libpulse once; false, with why, when it cannot be loaded or lacks a call.
bool LoadPulse(std::string& why);

}  // namespace player
