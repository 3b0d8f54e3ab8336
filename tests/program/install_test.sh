#!/bin/bash
# Installs the build into a temporary prefix as `cmake --install` does for a Debian system and
# checks what a desktop needs: the program and its files together in lib/zorvike, the commands
# in bin, icons in every hicolor size, a valid launcher, and phonebook files of both families
# recognised by their magic (xdg-mime). Then the installed program is started through its link
# in bin by program_test.sh: it must find its language file beside the real executable.
# Skips (exit 77) when desktop-file-validate, update-mime-database, xdg-mime or gio is missing.
#   install_test.sh BUILD_DIR FIXTURE_DIR XWIN
set -u
build=$1 fixtures=$2 xwin=$3

for tool in desktop-file-validate update-mime-database xdg-mime gio; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
fail() {
    echo "FAIL: $*"
    exit 1
}

prefix=$root/prefix
cmake --install "$build" --prefix "$prefix" >"$root/install.txt" 2>&1 ||
    { cat "$root/install.txt"; fail "cmake --install failed"; }

program_dir=$prefix/lib/zorvike
for f in ZorvikE zorvik ZorvkCE.dll ZorvkCG.dll ManualCE.htb ManualCG.htb libqelsfifo.so \
    libqeltimer.so; do
    [ -f "$program_dir/$f" ] || fail "$program_dir/$f is missing"
done
[ -x "$program_dir/ZorvikE" ] || fail "the program is not executable"
[ "$(readlink -f "$prefix/bin/zorvike")" = "$(readlink -f "$program_dir/ZorvikE")" ] ||
    fail "bin/zorvike does not lead to the program"
[ "$(readlink -f "$prefix/bin/zorvik")" = "$(readlink -f "$program_dir/zorvik")" ] ||
    fail "bin/zorvik does not lead to the command-line tool"

# PNG width and height are the big-endian words at bytes 16 and 20.
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{print $3*256+$4 "x" $7*256+$8}'; }
for size in 16 32 48 64 128 256; do
    for icon in apps/zorvike mimetypes/application-x-zorvike-lumetra-phonebook \
        mimetypes/application-x-zorvike-brisca-phonebook; do
        png=$prefix/share/icons/hicolor/${size}x${size}/$icon.png
        [ -f "$png" ] || fail "$png is missing"
        [ "$(png_size "$png")" = "${size}x${size}" ] || fail "$png is $(png_size "$png")"
    done
done

desktop=$prefix/share/applications/zorvike.desktop
desktop-file-validate "$desktop" || fail "the launcher does not validate"
grep -q '^Exec=zorvike %F$' "$desktop" || fail "the launcher does not start bin/zorvike"

[ -f "$prefix/share/mime/packages/zorvike.xml" ] || fail "the MIME package is missing"
update-mime-database "$prefix/share/mime" >"$root/mime.txt" 2>&1 ||
    { cat "$root/mime.txt"; fail "update-mime-database failed"; }
mkdir -p "$root/files" "$root/home"
# Names without the usual endings: the magic alone decides.
cp "$fixtures/lumetra.lum" "$root/files/lumetra"
cp "$fixtures/brisca.bri" "$root/files/brisca"
cp "$fixtures/older.dat" "$root/files/older"
printf 'LUMTR-export but no phonebook\n' >"$root/files/text"
check_type() {
    local got
    got=$(XDG_DATA_DIRS="$prefix/share:/usr/share" XDG_DATA_HOME="$root/home" \
        XDG_CURRENT_DESKTOP=GNOME xdg-mime query filetype "$root/files/$1" 2>/dev/null)
    [ "$got" = "$2" ] || fail "$1: type '$got', expected '$2'"
}
check_type lumetra application/x-zorvike-lumetra-phonebook
check_type brisca application/x-zorvike-brisca-phonebook
check_type older application/x-zorvike-brisca-phonebook
check_type text text/plain

# The installed program, started through its link in bin under a German locale, loads its
# language file from lib/zorvike and runs and ends as the program of the build does.
if [ -z "${DISPLAY:-}" ]; then
    echo "no display: the start of the installed program is not checked"
    exit 0
fi
"$(dirname "$0")/program_test.sh" "$prefix/bin/zorvike" "$xwin" sigterm ||
    fail "the installed program did not start and end as it should"
echo "ok: installed files, launcher, file types and the installed program"
