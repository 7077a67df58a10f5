#!/usr/bin/env bash
# The real app and its settings file, in scratch homes.
#
# Twice in one home, for each kind of first run (no device ever picked, a device picked, the window
# moved, a damaged file salvaged): the first run ends with the window's close button, the second with
# SIGTERM. The second start shows no box and ends with the first run's studio (program, patterns,
# sheet, every parameter), and nothing more is set aside.
#
# A damaged file salvaged, the app killed (SIGKILL) the moment its window shows: what was kept is on disk
# already, so the next start has the studio without a word, and the damaged file is kept aside once.
#
# With a read-only settings folder the app starts with the file's studio and says once that the
# settings cannot be kept; with a full one, the quit that cannot write them says so in a box, and a
# second request to end goes without them. Either way the file stays as it was.
#
# Once for each kind of damaged or hostile settings file: the app comes up, says so in one message box
# (closed here), keeps the old file aside as it was, and writes its state when asked to end by SIGTERM
# or SIGHUP. A well-formed file that only holds what the reader leaves out is read without a word.
set -u
app=$1
closer=$2
probe=$3
if [ -z "${DISPLAY:-}" ]; then
    exec "$(dirname "$0")/own_display.sh" "$0" "$@"
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0

fail() {
    echo "FAILED ($1): $2"
    [ -f "$3/app.log" ] && tail -n 20 "$3/app.log"
    failures=$((failures + 1))
}

# Waits up to 60 s for the app's main window; true when it is there.
main_window() {
    for _ in $(seq 1 300); do
        xdotool search --name '^Q580 Studio$' >/dev/null 2>&1 && return 0
        kill -0 "$1" 2>/dev/null || return 1
        sleep 0.2
    done
    return 1
}

# Waits up to 20 s for the app to exit; true when it exited with status 0.
exited() {
    for _ in $(seq 1 100); do
        kill -0 "$1" 2>/dev/null || break
        sleep 0.2
    done
    if kill -0 "$1" 2>/dev/null; then
        kill -9 "$1"
        wait "$1" 2>/dev/null
        return 1
    fi
    wait "$1"
}

# Sends the signal and waits for a clean exit.
end_with() {
    kill "-$1" "$2"
    exited "$2"
}

# Closes the main window as a window manager's close button does, and waits for a clean exit.
close_window() {
    "$closer" "Q580 Studio" 20 >/dev/null || return 1
    exited "$1"
}

kept_aside() { find "$1/.config" -maxdepth 1 -name '*.refused' | wc -l; }

# Starts the app in the home, with a closer waiting for the one box when one is expected (kind
# "box"), or watching for a box that must not come (kind "nobox"). Sets pid and watcher.
start_app() {
    local home=$1 box=$2
    if [ "$box" = box ]; then
        "$closer" "Settings" 60 >/dev/null &
    else
        "$closer" "Settings" 8 >/dev/null 2>&1 &
    fi
    watcher=$!
    sleep 0.5
    HOME=$home "$app" >>"$home/app.log" 2>&1 &
    pid=$!
    main_window "$pid"
}

# The box's watcher: for "box" true when the box came and was closed, for "nobox" true when none came.
box_as_expected() {
    if [ "$2" = box ]; then
        wait "$1"
    else
        ! wait "$1"
    fi
}

run_twice() {
    local kind=$1
    local home=$scratch/twice-$kind
    local settings="$home/.config/Q580 Studio.settings"
    mkdir -p "$home/.config"
    "$probe" settings "$kind" "$settings" || { fail "$kind" "could not write the settings file" "$home"; return; }
    local expected
    expected=$("$probe" state "$settings") || { fail "$kind" "the probe could not read its own file" "$home"; return; }
    cp "$settings" "$home/original"
    local first=nobox
    [ "$kind" = salvage ] && first=box

    start_app "$home" "$first" || { fail "$kind" "the app did not come up" "$home"; kill -9 "$pid" 2>/dev/null; return; }
    box_as_expected "$watcher" "$first" || fail "$kind" "the first start's box was not as expected ($first)" "$home"
    if [ "$kind" = salvage ]; then
        cmp -s "$home/original" "$settings.refused" || fail "$kind" "the damaged file was not kept aside as it was" "$home"
    fi
    sleep 1
    close_window "$pid" || { fail "$kind" "the app did not end cleanly from its close button" "$home"; return; }
    local keptAfterFirst
    keptAfterFirst=$(kept_aside "$home")

    start_app "$home" nobox || { fail "$kind" "the app did not come up a second time" "$home"; kill -9 "$pid" 2>/dev/null; return; }
    sleep 1
    end_with TERM "$pid" || fail "$kind" "the second run did not end cleanly on SIGTERM" "$home"
    box_as_expected "$watcher" nobox || fail "$kind" "the second start showed a box" "$home"
    [ "$(kept_aside "$home")" = "$keptAfterFirst" ] || fail "$kind" "the second start set a file aside" "$home"

    local actual
    actual=$("$probe" state "$settings") || { fail "$kind" "no state after the second run" "$home"; return; }
    if [ "$actual" != "$expected" ]; then
        fail "$kind" "the studio after two runs is not the first run's" "$home"
        diff <(echo "$expected") <(echo "$actual") | head -n 10
        return
    fi
    if [ "$kind" = moved ]; then
        grep -q 'name="windowX" val="37"' "$settings" && grep -q 'name="windowY" val="29"' "$settings" ||
            fail "$kind" "the window did not keep its place" "$home"
    fi
    echo "$kind: started twice, no box the second time, the same studio after both runs"
}

run_killed_salvage() {
    local home=$scratch/killed-salvage
    local settings="$home/.config/Q580 Studio.settings"
    mkdir -p "$home/.config"
    "$probe" settings salvage "$settings" || { fail killed "could not write the settings file" "$home"; return; }
    local expected
    expected=$("$probe" state "$settings") || { fail killed "the probe could not read its own file" "$home"; return; }
    cp "$settings" "$home/original"

    HOME=$home "$app" >>"$home/app.log" 2>&1 &
    pid=$!
    main_window "$pid" || { fail killed "the app did not come up" "$home"; kill -9 "$pid" 2>/dev/null; return; }
    kill -9 "$pid"
    wait "$pid" 2>/dev/null
    cmp -s "$home/original" "$settings.refused" || fail killed "the damaged file was not kept aside as it was" "$home"
    ! cmp -s "$home/original" "$settings" && [ "$("$probe" state "$settings" 2>/dev/null)" = "$expected" ] ||
        fail killed "what was kept was not on disk when the app was killed" "$home"

    start_app "$home" nobox || { fail killed "the app did not come up again" "$home"; kill -9 "$pid" 2>/dev/null; return; }
    sleep 1
    end_with TERM "$pid" || fail killed "the second run did not end cleanly on SIGTERM" "$home"
    box_as_expected "$watcher" nobox || fail killed "the next start showed a box" "$home"
    [ "$(kept_aside "$home")" = 1 ] || fail killed "the next start set a file aside" "$home"
    [ "$("$probe" state "$settings")" = "$expected" ] || fail killed "the next run did not have the kept studio" "$home"
    echo "killed salvage: the kept values were on disk at the kill, and the next start had them without a word"
}

# The app in a mount namespace of its own, its settings folder read-only ("readonly") or a small file
# system filled up ("full").
run_mounted() {
    local kind=$1
    local home=$scratch/$kind
    local config=$home/.config
    local settings="$config/Q580 Studio.settings"
    mkdir -p "$config"
    # A state the app writes differently, so that it has something to write at the end.
    "$probe" settings "$([ "$kind" = full ] && echo stale || echo first-run)" "$settings" ||
        { fail "$kind" "could not write the settings file" "$home"; return; }
    cp "$settings" "$home/original"
    local mount='mount --bind "$1" "$1" && mount -o remount,ro,bind "$1"'
    [ "$kind" = full ] && mount='mount -t tmpfs -o size=256k tmpfs "$1" && cp "$3" "$1/Q580 Studio.settings" &&
                                 { dd if=/dev/zero of="$1/filler" bs=4k 2>/dev/null; true; }'
    local first=box
    [ "$kind" = full ] && first=nobox
    "$closer" "Settings" "$([ "$first" = box ] && echo 60 || echo 8)" >/dev/null 2>&1 &
    watcher=$!
    sleep 0.5
    HOME=$home unshare -m sh -c "$mount && exec \"\$2\"" sh "$config" "$app" "$home/original" >>"$home/app.log" 2>&1 &
    pid=$!
    main_window "$pid" || { fail "$kind" "the app did not come up" "$home"; kill -9 "$pid" 2>/dev/null; return; }
    box_as_expected "$watcher" "$first" || fail "$kind" "the start's box was not as expected ($first)" "$home"
    sleep 1
    if [ "$kind" = full ]; then
        "$closer" "Settings" 60 >/dev/null &
        watcher=$!
        kill -TERM "$pid"
        wait "$watcher" || fail "$kind" "no box said the settings could not be written" "$home"
        kill -0 "$pid" 2>/dev/null || fail "$kind" "the app ended without a word" "$home"
    fi
    end_with TERM "$pid" || { fail "$kind" "the app did not end cleanly on SIGTERM" "$home"; return; }
    cmp -s "$home/original" "$settings" || fail "$kind" "the settings file changed" "$home"
    echo "$kind: the app came up, said what it could not keep, ended cleanly and left the file as it was"
}

# kind of settings file ("none" for a first start), whether a box must say something, and the signal
# that ends the app
run_case() {
    local kind=$1 box=$2 signal=$3
    local home=$scratch/$kind
    local settings="$home/.config/Q580 Studio.settings"
    mkdir -p "$home/.config"
    case "$kind" in
        none) ;;
        overlong) # an overlong quote in one value: that value alone is left out
            printf '<?xml version="1.0" encoding="UTF-8"?>\n\n<PROPERTIES>\n  <VALUE name="windowX" val="40"/>\n  <VALUE name="lastStateFile" val="\xc0\xa2/>\n</PROPERTIES>\n' >"$settings" ;;
        surrogates) # a value with a character stored as two encoded surrogates
            printf '<?xml version="1.0" encoding="UTF-8"?>\n\n<PROPERTIES>\n  <VALUE name="lastStateFile" val="/home/\xed\xa0\xbd\xed\xb8\x80/x"/>\n</PROPERTIES>\n' >"$settings" ;;
        binary) # no settings file at all
            head -c 3000 /dev/urandom >"$settings" ;;
        *) "$probe" badsettings "$kind" "$settings" || { fail "$kind" "could not write the settings file" "$home"; return; } ;;
    esac
    [ -f "$settings" ] && cp "$settings" "$home/original"
    start_app "$home" "$box" || { fail "$kind" "the app did not come up" "$home"; kill -9 "$pid" 2>/dev/null; return; }
    box_as_expected "$watcher" "$box" || fail "$kind" "the box was not as expected ($box)" "$home"
    if [ "$box" = box ]; then
        cmp -s "$home/original" "$settings.refused" || fail "$kind" "the file was not kept aside as it was" "$home"
    fi
    kill -0 "$pid" 2>/dev/null || { fail "$kind" "the app did not keep running" "$home"; return; }
    end_with "$signal" "$pid" || { fail "$kind" "the app did not end cleanly on SIG$signal" "$home"; return; }
    "$probe" state "$settings" >/dev/null || { fail "$kind" "no state written on SIG$signal" "$home"; return; }
    echo "$kind: the app came up, ended on SIG$signal and wrote its state"
}

run_twice first-run
run_twice device
run_twice moved
run_twice salvage
run_killed_salvage

run_mounted readonly
run_mounted full

run_case none nobox TERM
run_case entity-state box TERM
run_case hanging-state box HUP
run_case entity-key box TERM
run_case nested box HUP
run_case instruction nobox TERM
run_case cut box HUP
run_case overlong box TERM
run_case surrogates box HUP
run_case binary box TERM

# A second file set aside in the same home keeps the first one.
home=$scratch/binary
head -c 3000 /dev/urandom >"$home/.config/Q580 Studio.settings"
start_app "$home" box && box_as_expected "$watcher" box && end_with TERM "$pid" || fail binary "the second binary file" "$home"
[ "$(kept_aside "$home")" = 2 ] && cmp -s "$home/original" "$home/.config/Q580 Studio.settings.refused" ||
    fail binary "a second file set aside replaced the first" "$home"

[ "$failures" -eq 0 ] || exit 1
echo "the app read back what it wrote in every kind of first run, and came up with every damaged settings file"
