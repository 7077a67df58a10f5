#!/usr/bin/env bash
# The running app's CPU use, as a user's desk would see it: the built stand-alone under a virtual
# display, its sound going to ALSA's default device paced at real time (as in the end-to-end test).
# Prints the share of one core (user + system time from /proc over SECONDS, default 30) with the
# window open and idle, idle again after a message box has closed (nothing focused), then with a
# four-track tape and the rhythm box playing, each followed by the share of every thread that used
# any time (the audio thread's own share among them).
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
# Per thread of the app: its id, name, user plus system clock ticks so far, and how often it has
# gone to sleep so far (its voluntary context switches: each is followed by a wake-up).
threadTicks() {
    for stat in /proc/"$pid"/task/*/stat; do
        tid=$(basename "$(dirname "$stat")")
        name=$(sed 's/^[0-9]* (\(.*\)) .*/\1/' "$stat" | tr ' ' '_')
        sleeps=$(awk '/^voluntary_ctxt_switches/ { print $2 }' "$(dirname "$stat")/status")
        echo "$tid $name $(sed 's/.*) //' "$stat" | awk '{ print $12 + $13 }') $sleeps"
    done 2>/dev/null
}
# Percent of one core over the measuring time, for the whole app; the share and the wake-ups per
# second of each thread that used any time go to $out/threads.txt.
cpuShare() {
    local before after threadsBefore
    threadsBefore=$(threadTicks)
    before=$(ticks)
    sleep "$seconds"
    after=$(ticks)
    mkdir -p "$out"
    awk -v hz="$(getconf CLK_TCK)" -v s="$seconds" '
        NR == FNR { start[$1] = $3; slept[$1] = $4; next }
        ($1 in start) && $3 > start[$1] {
            printf "    thread %-18s %.2f %%, %.0f wake-ups/s\n", $2, 100 * ($3 - start[$1]) / hz / s, ($4 - slept[$1]) / s }' \
        <(echo "$threadsBefore") <(threadTicks) > "$out/threads.txt"
    awk -v t=$((after - before)) -v hz="$(getconf CLK_TCK)" -v s="$seconds" 'BEGIN { printf "%.2f", 100 * t / hz / s }'
}

startApp
sleep 3
share=$(cpuShare)
echo "app-cpu idle, window open: $share % of one core over $seconds s"
cat "$out/threads.txt"

# A box answered and gone: on a display without a window manager nothing has the system focus
# afterwards, until the user comes back to the window.
clickFor 1231 31 "New tape" >/dev/null || fail "no \"New tape\" box"
answer "New tape" Escape
sleep 2
share=$(cpuShare)
echo "app-cpu idle after a box closed, nothing focused: $share % of one core over $seconds s"
cat "$out/threads.txt"
focus "$main"

mkdir -p "$music"
"$probe" maketape "$music/Four.wav" "Four tracks" $((seconds + 20)) || fail "could not write the tape"
chooseFile "Load a tape" "Four.wav" 1306 31
click 141 309                    # Play on the tape deck
click 814 391                    # Start on the rhythm box
sleep 3
shot playing
share=$(cpuShare)
echo "app-cpu tape (4 tracks) and rhythm box playing: $share % of one core over $seconds s"
cat "$out/threads.txt"
closeApp
