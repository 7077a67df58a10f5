#!/usr/bin/env bash
# The real app's window on a 1600 x 1200 screen, taller than the desk's shape, fits the screen at any
# size it is given. On a bare display, a drag of the window's corner (its border's, then the desk's
# own resizer) far past the screen stops at the screen's edge with the desk's shape kept, and a drag
# back shrinks it; sizes given from outside, wide and tall, show the whole desk letterboxed in the
# surround. Under openbox the maximised window, and one set to a tall size, show the whole desk and
# the close button. Each state is measured in a screenshot (the desk's box, wood to its edges; the
# surround beside it; the close button's red cross) against the window's geometry and the screen.
#
# app_window.sh APP PROBE OUTPUT_FOLDER
set -u
app=$1
probe=$2
out=$3
if [ -z "${DISPLAY:-}" ]; then
    exec "$(dirname "$0")/own_display.sh" "$0" "$@"
fi
. "$(dirname "$0")/app_driver.sh"
for tool in wmctrl openbox; do
    command -v "$tool" >/dev/null || fail "$tool is missing (scripts/deps installs it)"
done
screenW=1600
screenH=1200

# Looks at the window once it has settled; $1 names the state. Sets winX, winY, winW, winH, the
# desk's box (dX, dY, dW, dH), the surround beside it (sTop, sBottom, sLeft, sRight) and the close
# button's centre (closeX, closeY; closeX is "none" when it is not on the screen).
measure() {
    sleep 1
    eval "$(xdotool getwindowgeometry --shell "$main")"
    winX=$X winY=$Y winW=$WIDTH winH=$HEIGHT
    shot "$1"
    local found
    found=$("$probe" layout "$out/$(printf '%02d' $step)-$1.png" "$winX" "$winY" "$winW" "$winH" | tr '\n' ' ')
    read -r _ dX dY dW dH _ sTop sBottom sLeft sRight _ closeX closeY <<<"$found"
    [ -n "${dH:-}" ] || fail "$1: no desk found in the screenshot"
    echo "$1: window ${winW}x${winH} at $winX,$winY; desk ${dW}x${dH} at $dX,$dY;" \
        "surround top $sTop bottom $sBottom left $sLeft right $sRight; close button ${closeX} ${closeY:-}"
}
within() { [ "$1" -ge "$2" ] && [ "$1" -le "$3" ]; }
# The window on the screen, with its close button; the whole desk in it, at its own shape, as large
# as fits in the window's frame (the border and title bar measured at the start) and centred: along
# one side it meets the frame, along the other the surround shows as much on both sides.
fits() {
    within "$winX" 0 $((screenW - winW)) && within "$winY" 0 $((screenH - winH)) \
        || fail "$1: the window ${winW}x${winH} at $winX,$winY is past the ${screenW}x${screenH} screen"
    [ "$closeX" != none ] && within "$closeX" $((winX + winW - 40)) $((winX + winW)) \
        || fail "$1: the close button is not on the screen"
    within $((dW * 1000 / dH)) 1432 1448 || fail "$1: the desk shows ${dW}x${dH}, cut or out of shape"
    local left=$((winX + border)) top=$((winY + border + title))
    local right=$((winX + winW - border)) bottom=$((winY + winH - border))
    within $((dX - sLeft - left)) -1 1 && within $((right - dX - dW - sRight)) -1 1 \
        && within $((dY - sTop - top)) -1 1 && within $((bottom - dY - dH - sBottom)) -1 1 \
        || fail "$1: the desk and the surround do not fill the window's frame"
    { within $((sLeft + sRight)) 0 2 || within $((sTop + sBottom)) 0 2; } \
        && within $((sLeft - sRight)) -1 1 && within $((sTop - sBottom)) -1 1 \
        || fail "$1: the desk is not as large as fits, centred"
}
# While the user drags, the window keeps the desk's shape: no surround shows.
keptShape() {
    [ $((sTop + sBottom + sLeft + sRight)) -le 2 ] || fail "$1: the drag did not keep the desk's shape"
}
# Drags with the left button from ($1, $2) by ($3, $4), in steps as a hand does; the pointer stops at
# the screen's edge (and a move to where it is already would wait for nothing).
drag() {
    local x y at="$1 $2"
    xdotool mousemove --sync "$1" "$2"
    sleep 0.2
    xdotool mousedown 1
    for i in 1 2 3 4 5 6 7 8; do
        x=$(($1 + $3 * i / 8)) y=$(($2 + $4 * i / 8))
        x=$((x < screenW ? x : screenW - 1)) y=$((y < screenH ? y : screenH - 1))
        [ "$x $y" = "$at" ] && continue
        at="$x $y"
        xdotool mousemove --sync $x $y
        sleep 0.05
    done
    xdotool mouseup 1
}
# Gives the window a size from outside, as a window manager does, and waits for it to take it.
impose() {
    "$@"
    for _ in $(seq 1 25); do
        eval "$(xdotool getwindowgeometry --shell "$main")"
        [ "$WIDTH" -ne "$winW" ] || [ "$HEIGHT" -ne "$winH" ] && return 0
        sleep 0.2
    done
    fail "the window kept its size after: $*"
}

echo "== a bare display: the window at its first size, the desk at one pixel per unit"
startApp
title=$((deskY - winY - border))
measure start
fits start
[ "$dW" -eq 1440 ] && [ "$dH" -eq 1000 ] || fail "the desk starts at ${dW}x${dH}, not 1440x1000"

echo "== the window's corner dragged past the screen stops at its edge"
drag $((winX + winW - 2)) $((winY + winH - 2)) 600 600
measure border-corner-out
fits "the border's corner dragged out"
keptShape "the border's corner dragged out"
[ "$dW" -gt 1440 ] || fail "the drag did not grow the window"
drag $((winX + winW - 2)) $((winY + winH - 2)) -400 -400
measure border-corner-in
fits "the border's corner dragged in"
keptShape "the border's corner dragged in"
[ "$dW" -lt 1300 ] || fail "the drag back did not shrink the window"

echo "== the desk's own corner dragged past the screen stops there too"
drag $((winX + winW - border - 6)) $((winY + winH - border - 6)) 800 800
measure resizer-out
fits "the desk's corner dragged out"
keptShape "the desk's corner dragged out"
[ "$dW" -gt 1440 ] || fail "the drag did not grow the window"

echo "== sizes given from outside, wide and tall: the desk letterboxed"
impose xdotool windowsize "$main" 1500 700
measure wide
fits "a wide size"
[ "$sLeft" -gt 200 ] || fail "no surround beside the desk in a wide window"
impose xdotool windowsize "$main" 900 1100
measure tall
fits "a tall size"
[ "$sTop" -gt 200 ] || fail "no surround above the desk in a tall window"
kill -9 "$pid"
wait "$pid" 2>/dev/null
pid=""

echo "== under openbox: maximised, and given a tall size"
openbox --sm-disable >"$out/openbox.log" 2>&1 &
wm=$!
trap 'kill "$wm" 2>/dev/null; cleanup' EXIT
sleep 1
startApp
impose wmctrl -i -r "$main" -b add,maximized_vert,maximized_horz
measure maximised
fits maximised
[ "$winW" -eq "$screenW" ] && [ "$winH" -eq "$screenH" ] || fail "the maximised window is ${winW}x${winH}"
impose wmctrl -i -r "$main" -b remove,maximized_vert,maximized_horz
impose wmctrl -i -r "$main" -e 0,100,40,1000,1100
measure tall-under-openbox
fits "a tall size under openbox"
echo "the window fits the screen at every size, and the whole desk shows in it"
