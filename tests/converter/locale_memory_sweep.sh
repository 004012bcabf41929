#!/usr/bin/env bash
# The date locale under an address-space limit: runs the program with
# LC_ALL=de_DE.UTF-8 under `ulimit -v` from 6 to 30 MiB.  Every run that
# starts must end in the export with the locale's dates (exit 0) or in the
# out-of-memory report (exit 1), never in C-format dates with exit 0; a
# locale that is not installed still gets the C format and its warning.
#
# glibc maps the whole locale archive to load any locale from it, which is
# what a limit makes fail; the archive is made here with localedef, padded
# to 16 MiB (glibc maps the file's size; offsets inside are absolute), and
# put in place of /usr/lib/locale in a mount namespace of this script's own
# (unshare, as root).  Without that, the locale comes from a folder (LOCPATH),
# which is swept too.  Exit 77 (skipped) without localedef.
#
# Usage: locale_memory_sweep.sh PROGRAM MAKE_LINKDB WORK_FOLDER
set -uo pipefail
program=$1 make_linkdb=$2 work=$3
command -v localedef >/dev/null || { echo "no localedef: skipped"; exit 77; }
rm -rf "$work" && mkdir -p "$work/root/usr/lib/locale" "$work/folders" || exit 1

localedef --prefix="$work/root" -i de_DE -f UTF-8 de_DE.UTF-8 >/dev/null 2>&1
localedef -i de_DE -f UTF-8 "$work/folders/de_DE.UTF-8" >/dev/null 2>&1
[ -d "$work/folders/de_DE.UTF-8" ] || { echo "localedef cannot make de_DE.UTF-8: skipped"; exit 77; }
truncate -s 16M "$work/root/usr/lib/locale/locale-archive"
"$make_linkdb" dates "$work/in.col" "31.12.2000" "1.2.2003" --collection || exit 1

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# sweep MODE LOCALE: runs the program under each limit.  MODE "archive"
# runs in the namespace with the padded archive, "folder" with LOCPATH.
# For de_DE.UTF-8 the dates must read as 31.12.2000 and 01.02.2003 (each
# entry's empty second date is the zero date); for a missing locale they
# are C's zero date, with the warning that says so.
sweep() {
    local mode=$1 locale=$2 exports=0 reports=0
    local settings="LC_ALL=$locale"
    [ "$mode" = folder ] && settings="$settings LOCPATH=$work/folders"
    for kib in $(seq 6000 1000 30000); do
        local run="$mode $locale ${kib} KiB"
        # shellcheck disable=SC2016,SC2086 # expanded by the inner shell; words
        if [ "$mode" = archive ]; then
            unshare -m sh -c 'mount --bind "$1" /usr/lib/locale && ulimit -v "$2" &&
                exec env -i '"$settings"' "$3" "$4" "$5"' sh "$work/root/usr/lib/locale" "$kib" \
                "$program" "$work/in.col" "$work/out.txt" >"$work/stdout" 2>"$work/stderr"
        else
            (ulimit -v "$kib" && exec env -i $settings "$program" "$work/in.col" "$work/out.txt") \
                >"$work/stdout" 2>"$work/stderr"
        fi
        local status=$?
        if [ "$status" -eq 127 ] && grep -q 'error while loading shared libraries' "$work/stderr"; then
            continue  # the loader could not map the program: nothing ran
        fi
        if [ "$status" -eq 1 ]; then
            [ "$(cat "$work/stdout")" = $'EOutOfMemory: Out of memory\r' ] ||
                fail "$run: report $(cat "$work/stdout")"
            reports=$((reports + 1))
        elif [ "$status" -eq 0 ]; then
            local dates
            dates=$(awk -F '",,"' '{print $5 " " $6}' "$work/out.txt" | tr '\n' ' ')
            if [ "$locale" = de_DE.UTF-8 ]; then
                [ "$dates" = "31.12.2000 30.12.1899 01.02.2003 30.12.1899 " ] || fail "$run: dates $dates"
                [ -s "$work/stderr" ] && fail "$run: warned $(cat "$work/stderr")"
            else
                [ "$dates" = "12/30/1899 12/30/1899 12/30/1899 12/30/1899 " ] || fail "$run: dates $dates"
                grep -q "cannot load the locale \"$locale\" that LC_ALL names" "$work/stderr" ||
                    fail "$run: no warning: $(cat "$work/stderr")"
            fi
            exports=$((exports + 1))
        else
            fail "$run: exit status $status: $(cat "$work/stdout" "$work/stderr")"
        fi
    done
    echo "$mode $locale: $exports exports, $reports out-of-memory reports"
    [ "$exports" -gt 0 ] || fail "$mode $locale: no export under 30 MiB"
    # The padded archive cannot be mapped under the lower limits: the
    # sweep must have met that case.
    if [ "$mode" = archive ] && [ "$locale" = de_DE.UTF-8 ] && [ "$reports" -eq 0 ]; then
        fail "archive: never out of memory"
    fi
}

sweep folder de_DE.UTF-8
sweep folder xx_XX.UTF-8
if [ "$(id -u)" = 0 ] && unshare -m true 2>/dev/null; then
    sweep archive de_DE.UTF-8
    sweep archive xx_XX.UTF-8
else
    echo "no mount namespace (needs root and unshare): the archive is not swept"
fi
[ "$failures" -eq 0 ] || { echo "$failures failures"; exit 1; }
echo "all runs ended in the export or the out-of-memory report"
