#!/bin/bash
# Starts ZorvikE as a user would (under the display of the test run, German locale, private
# directories), waits for its main window and its login dialog, ends it by SIGTERM or by
# cancelling the login and closing the window, and checks the exit code, the log and the user
# file. With "missing" the program runs from a directory without its language files: it shows
# only the stop message, and closing that ends the failed start.
#   program_test.sh PROGRAM XWIN sigterm|close|missing
set -u
program=$1 xwin=$2 mode=$3

root=$(mktemp -d)
pid=
cleanup() {
    [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
    rm -rf "$root"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*"
    [ -f "$root/state/ZorvikELog.txt" ] && { echo "--- log:"; cat "$root/state/ZorvikELog.txt"; }
    [ -s "$root/out.txt" ] && { echo "--- output of the program:"; cat "$root/out.txt"; }
    exit 1
}

mkdir -p "$root/state" "$root/data" "$root/config"
export ZORVIK_STATE_DIR=$root/state ZORVIK_DATA_DIR=$root/data ZORVIK_CONFIG_DIR=$root/config
export HOME=$root ZORVIK_TEST=1 ZORVIK_SPLASH_MS=300
unset LANG LC_ALL LC_MESSAGES XDG_CONFIG_HOME XDG_STATE_HOME XDG_DATA_HOME ZORVIK_PROGRAM_DIR

if [ "$mode" = missing ]; then
    mkdir -p "$root/program"
    cp "$program" "$root/program/"
    program=$root/program/$(basename "$program")
fi

LANG=de_DE.UTF-8 "$program" >"$root/out.txt" 2>&1 &
pid=$!
"$xwin" wait "$pid" ZorvikE 30 || fail "the main window did not appear"
kill -0 "$pid" 2>/dev/null || fail "the program ended by itself"

# Without a user file the start asks for the first user (German caption of string 61237); SIGTERM
# ends that dialog itself, a person cancels it before closing the main window.
login="Neuer Benutzer"
if [ "$mode" != missing ]; then
    "$xwin" wait "$pid" "$login" 30 || fail "the login dialog in its first-user mode did not appear"
fi
if [ "$mode" = close ]; then
    "$xwin" close "$pid" "$login" || fail "cannot close the login dialog"
    for _ in $(seq 100); do
        "$xwin" wait "$pid" "$login" 0 2>/dev/null || break
        sleep 0.1
    done
    "$xwin" wait "$pid" "$login" 0 2>/dev/null && fail "the login dialog did not close"
fi

case $mode in
sigterm) kill -TERM "$pid" ;;
close | missing) "$xwin" close "$pid" ZorvikE || fail "cannot close the window" ;;
*) fail "unknown mode $mode" ;;
esac

for _ in $(seq 200); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "the program did not end within 20 s"
wait "$pid"
rc=$?
pid=

log=$root/state/ZorvikELog.txt
[ -f "$log" ] || fail "no log file"
tr -d '\r' <"$log" >"$root/log.txt"

if [ "$mode" = missing ]; then
    [ "$rc" -ne 0 ] || fail "a failed start ended with exit code 0"
    [ "$(wc -l <"$root/log.txt")" -eq 2 ] || fail "the log holds more than the two start lines"
    sed -n 1p "$root/log.txt" | grep -q ' : +\{80\}$' || fail "no separator line"
    sed -n 2p "$root/log.txt" | grep -q ' : Programm gestartet\.$' || fail "no start line"
    echo "ok: without language file only the stop message, and the two start lines"
    exit 0
fi
[ "$rc" -eq 0 ] || fail "exit code $rc; output: $(cat "$root/out.txt")"
grep -q ' : Programm gestartet\.$' "$root/log.txt" || fail "no start line"
grep -q ' : Geladene Module:$' "$root/log.txt" || fail "no module report"
grep -q '^ZorvikE\.EXE Version: [0-9.]*$' "$root/log.txt" || fail "the report lacks the program"
grep -q '^ZorvkCG\.dll Version: [0-9.]*$' "$root/log.txt" || fail "the report lacks ZorvkCG.dll"
grep -q 'ZorvkCE' "$root/log.txt" && fail "the English language file is reported"
tail -n 1 "$root/log.txt" | grep -q ' : Programm beendet\.$' || fail "the log does not end with the end line"
[ -f "$root/config/registry.db" ] || fail "no settings database"
# The user file is written at every exit; nobody was made.
[ -f "$root/data/USER.DAT" ] || fail "no user file after the exit"
[ -s "$root/data/USER.DAT" ] && fail "the user file holds a user though the login was cancelled"
echo "ok: started, showed its main window and ended by $mode"
