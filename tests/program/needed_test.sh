#!/bin/sh
# Each program given loads the three libraries at start: they are among its needed shared objects
# (the linker's --as-needed must not have dropped them, or the module report would miss them).
status=0
for program in "$@"; do
    needed=$(readelf -d "$program" | grep NEEDED) || { echo "cannot read $program"; exit 1; }
    for lib in libqelsrcom.so libqelsfifo.so libqeltimer.so; do
        case "$needed" in
        *"[$lib]"*) ;;
        *) echo "$program does not load $lib"; status=1 ;;
        esac
    done
done
exit $status
