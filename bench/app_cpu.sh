#!/usr/bin/env bash
# The running app's CPU use, as a user's desk would see it: the built stand-alone under a virtual
# display, its sound going to ALSA's default device paced at real time (as in the end-to-end test).
# Prints the share of one core (user + system time from /proc over SECONDS, default 30) with the
# window open and idle, then with a four-track tape and the rhythm box playing.
#
# bench/app_cpu.sh [SECONDS]   (after scripts/build)
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-30}
# A virtual display of its own, even under another one: no other test's window may come in between.
if [ -z "${Q580_OWN_DISPLAY:-}" ]; then
    Q580_OWN_DISPLAY=1 exec xvfb-run -a -s "-screen 0 1600x1200x24" "$0" "$@"
fi
app="$root/build/Q580Studio_artefacts/Release/Standalone/Q580 Studio"
probe="$root/build/tests/q580_app_probe"
out="$root/build/app-cpu"
. "$root/tests/app_driver.sh"

# User plus system clock ticks of the app so far (the fields after the command name, which holds a space).
ticks() {
    sed 's/.*) //' "/proc/$pid/stat" | awk '{ print $12 + $13 }'
}
# Percent of one core over the measuring time.
cpuShare() {
    local before after
    before=$(ticks)
    sleep "$seconds"
    after=$(ticks)
    awk -v t=$((after - before)) -v hz="$(getconf CLK_TCK)" -v s="$seconds" 'BEGIN { printf "%.2f", 100 * t / hz / s }'
}

startApp
sleep 3
echo "app-cpu idle, window open: $(cpuShare) % of one core over $seconds s"

mkdir -p "$music"
"$probe" maketape "$music/Four.wav" "Four tracks" $((seconds + 20)) || fail "could not write the tape"
chooseFile "Load a tape" "Four.wav" 1306 31
click 141 309                    # Play on the tape deck
click 814 391                    # Start on the rhythm box
sleep 3
shot playing
echo "app-cpu tape (4 tracks) and rhythm box playing: $(cpuShare) % of one core over $seconds s"
closeApp
