# SPDX-License-Identifier: MIT
"""The private desktop's sound server: a PulseAudio of its own, on the desktop's runtime
folder, whose default output is a null sink. What programs play there is rendered in
real time and can be recorded from the sink's monitor (parec --device=MONITOR --raw).

It runs in the foreground as the desktop's helper, so it dies with the desktop; it
loads no configuration but the script written here, so no real device is touched.
"""
import os
import subprocess
import time

SINK = "fokusari_null"
MONITOR = SINK + ".monitor"

SCRIPT = f""".fail
load-module module-native-protocol-unix auth-anonymous=1
load-module module-null-sink sink_name={SINK} rate=48000 channels=2
set-default-sink {SINK}
"""


def client_config(root):
    """A client configuration that never starts a server: a program on a desktop
    without one stays without sound instead of starting a server of the user's."""
    path = os.path.join(root, "pulse-client.conf")
    if not os.path.exists(path):
        with open(path, "w") as out:
            out.write("autospawn = no\n")
    return path


def start(desktop):
    """Starts the server and returns its process once it accepts clients."""
    script = os.path.join(desktop.root, "pulse.pa")
    with open(script, "w") as out:
        out.write(SCRIPT)
    home = os.path.join(desktop.root, "pulse-home")
    os.makedirs(home, exist_ok=True)
    process = desktop.start_helper(
        # As root it warns that it is not meant to be, and runs.
        ["pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "-n", "-F", script,
         "--use-pid-file=no", "--realtime=no", "--high-priority=no", "--log-target=stderr"],
        env={"XDG_RUNTIME_DIR": desktop.runtime_dir, "HOME": home, "XDG_CONFIG_HOME": home},
        output=subprocess.DEVNULL,
    )
    socket = os.path.join(desktop.runtime_dir, "pulse", "native")
    deadline = time.monotonic() + 30
    while not os.path.exists(socket):
        if process.poll() is not None:
            raise RuntimeError(f"pulseaudio ended at start (status {process.returncode})")
        if time.monotonic() > deadline:
            raise RuntimeError("pulseaudio did not start")
        time.sleep(0.05)
    return process
