// PipeWire as Debian 12's desktops run it, private to a test: pipewire, wireplumber and
// pipewire-pulse in a D-Bus session of their own, every file of theirs in one folder that is
// also their XDG_RUNTIME_DIR, and a null sink that pipewire makes itself.
//
// Four things differ from a desktop, each on purpose:
// - the configuration is only added to (drop-in files under the folder's XDG_CONFIG_HOME):
//   the null sink, the PulseAudio socket's path, and the VM limits of a desktop's machine;
// - on a machine it takes for a virtual one, pipewire raises its smallest period to 1024
//   frames and pipewire-pulse its smallest latency to 21 ms; a desktop on its own hardware
//   has neither, so the tests keep a desktop's (16 frames, 256 frames) wherever they run;
// - wireplumber watches no ALSA, camera or Bluetooth devices: the null sink is all there is,
//   whatever the machine holds;
// - no DISPLAY or WAYLAND_DISPLAY reaches it (pipewire would ring X11's bell through it).
// Root needs nothing else: all three run as root with their own runtime folder, and as root
// module-rt gives their data threads SCHED_FIFO itself, without RTKit or a system bus (seen:
// priority 88); as another user without RTKit it goes on at normal priority.
#pragma once

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "server_process.h"

namespace testpulse {

// What each of the four processes is started with.
inline EnvChanges PipeWireEnv(const std::string& dir) {
    return {{"HOME", dir},
            {"XDG_RUNTIME_DIR", dir},
            {"PIPEWIRE_RUNTIME_DIR", dir},
            {"XDG_CONFIG_HOME", dir + "/config"},
            {"XDG_STATE_HOME", dir + "/state"},
            {"XDG_DATA_HOME", dir + "/data"},
            {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + dir + "/bus"},
            {"PIPEWIRE_REMOTE", ""},
            {"PIPEWIRE_CONFIG_DIR", ""},
            {"PULSE_SERVER", ""},
            {"DISPLAY", ""},
            {"WAYLAND_DISPLAY", ""}};
}

inline bool WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::trunc);
    out << text;
    return static_cast<bool>(out);
}

inline bool MakeFolders(const std::string& dir, const std::vector<std::string>& rels) {
    for (const std::string& rel : rels) {
        std::string path = dir;
        for (std::size_t at = 0; at <= rel.size();) {
            std::size_t end = std::min(rel.find('/', at), rel.size());
            path += "/" + rel.substr(at, end - at);
            if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
            at = end + 1;
        }
    }
    return true;
}

inline bool WritePipeWireConfig(const std::string& dir, const std::string& socket) {
    const std::string config = dir + "/config";
    if (!MakeFolders(dir, {"config/pipewire/pipewire.conf.d", "config/pipewire/pipewire-pulse.conf.d",
                           "config/wireplumber/main.lua.d", "config/wireplumber/bluetooth.lua.d"}))
        return false;
    return WriteText(config + "/pipewire/pipewire.conf.d/quirnet.conf",
                     "context.properties = {\n"
                     "    default.clock.rate = 48000\n"
                     "    vm.overrides = { default.clock.min-quantum = 16 }\n"
                     "}\n"
                     "context.objects = [\n"
                     "    { factory = adapter\n"
                     "        args = {\n"
                     "            factory.name = support.null-audio-sink\n"
                     "            node.name = quirnet\n"
                     "            node.description = quirnet\n"
                     "            media.class = Audio/Sink\n"
                     "            audio.position = [ FL FR ]\n"
                     "            audio.rate = 48000\n"
                     "            priority.session = 2000\n"
                     "            object.linger = true\n"
                     "            monitor.channel-volumes = true\n"
                     "        }\n"
                     "    }\n"
                     "]\n") &&
           WriteText(config + "/pipewire/pipewire-pulse.conf.d/quirnet.conf",
                     "pulse.properties = {\n"
                     "    server.address = [ \"unix:" +
                         socket +
                         "\" ]\n"
                         "    vm.overrides = { pulse.min.quantum = 256/48000 }\n"
                         "}\n") &&
           WriteText(config + "/wireplumber/main.lua.d/51-quirnet.lua",
                     "alsa_monitor.enabled = false\n"
                     "v4l2_monitor.enabled = false\n"
                     "libcamera_monitor.enabled = false\n") &&
           WriteText(config + "/wireplumber/bluetooth.lua.d/51-quirnet.lua", "bluez_monitor.enabled = false\n");
}

// One of the processes, its standard error kept in the folder as NAME.log.
inline pid_t StartLogged(const std::string& dir, std::vector<std::string> argv) {
    int log = open((dir + "/" + argv[0] + ".log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    pid_t pid = Spawn(std::move(argv), PipeWireEnv(dir), -1, log);
    if (log >= 0) close(log);
    return pid;
}

// The bus, the graph, its session manager and the PulseAudio server, each once the one it
// needs is there. `pulse` is pipewire-pulse (the process a client talks to: stop or kill it to
// stop or kill the server); `beneath` the others in the order started. False when one did
// not come up; what did is in the two, to end.
inline bool StartPipeWire(const std::string& dir, const std::string& socket, pid_t& pulse,
                          std::vector<pid_t>& beneath) {
    if (!WritePipeWireConfig(dir, socket)) return false;
    beneath.push_back(StartLogged(
        dir, {"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=unix:path=" + dir + "/bus"}));
    if (!WaitForFile(dir + "/bus", beneath.back(), 5000)) return false;
    beneath.push_back(StartLogged(dir, {"pipewire"}));
    if (!WaitForFile(dir + "/pipewire-0", beneath.back(), 5000)) return false;
    beneath.push_back(StartLogged(dir, {"wireplumber"}));
    pulse = StartLogged(dir, {"pipewire-pulse"});
    if (!WaitForFile(socket, pulse, 5000)) return false;
    // Streams wait unlinked until the session manager is there.
    EnvChanges client = {{"PULSE_SERVER", "unix:" + socket}};
    return PactlUntil(
        {"list", "short", "clients"}, client,
        [](const std::string& out) { return out.find("wireplumber") != std::string::npos; }, 5000);
}

// The tail of each process's log, to say why the server did not start.
inline std::string PipeWireLogs(const std::string& dir) {
    std::string text;
    for (const char* name : {"dbus-daemon", "pipewire", "wireplumber", "pipewire-pulse"}) {
        std::ifstream in(dir + "/" + name + ".log");
        std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (all.size() > 2000) all = all.substr(all.size() - 2000);
        text += std::string("--- ") + name + ":\n" + all;
    }
    return text;
}

}  // namespace testpulse
