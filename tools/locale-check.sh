#!/usr/bin/env bash
# End-to-end check of dates in real locales: builds collections whose dates
# are written in the short date formats of de_DE, ja_JP, fi_FI and C,
# converts each under LC_ALL=<locale> and compares the dates of the export
# lines.  Exits 1 on the first mismatch.
#
# The locales are taken from the system when it has them; otherwise they are
# compiled from the Debian `locales` data (installed when missing) with
# localedef into build/locale-check/locales and used through LOCPATH, which
# needs no root and leaves the system's locales alone.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/deps.sh
linkdb2txt_need g++ cmake make locales

work=build/locale-check
private="$PWD/$work/locales"
mkdir -p "$work" "$private"

# The program and the collection writer; an existing build tree is kept as
# configured (the test build has them too).
if [ -f build/CMakeCache.txt ]; then
    cmake --build build -j2 --target linkdb2txt make_linkdb >/dev/null
else
    cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DLINKDB2TXT_BUILD_TESTS=OFF >/dev/null
    cmake --build build -j2 --target linkdb2txt make_linkdb >/dev/null
fi

# True when the locale loads with the given LOCPATH (empty: the system's);
# `locale` complains on standard error when it cannot set it.
locale_loads() {
    local locpath=$1 name=$2
    [ -z "$(env ${locpath:+LOCPATH="$locpath"} LC_ALL="$name" locale 2>&1 >/dev/null)" ]
}

# Prints the LOCPATH to run a locale with: empty for the system's.
locale_path_for() {
    local name=$1
    if [ "$name" = C ] || locale_loads "" "$name"; then
        return 0
    fi
    if ! locale_loads "$private" "$name"; then
        echo "generating $name in $private" >&2
        localedef -i "${name%%.*}" -f "${name#*.}" "$private/$name" >&2 || true
        if ! locale_loads "$private" "$name"; then
            echo "locale-check: cannot make locale $name" >&2
            exit 1
        fi
    fi
    echo "$private"
}

failures=0

# check LOCALE ZERO STORED EXPECTED [STORED EXPECTED ...]
# Each STORED date text becomes an entry; its export must show EXPECTED, and
# every entry's empty second date the locale's zero date ZERO.
check() {
    local name=$1 zero=$2
    shift 2
    local stored=() expected=()
    while [ $# -gt 0 ]; do
        stored+=("$1")
        expected+=("$2")
        shift 2
    done
    local locpath
    locpath=$(locale_path_for "$name")
    local tag=${name%%.*}
    build/tools/make_linkdb dates "$work/$tag.col" "${stored[@]}" --collection
    env ${locpath:+LOCPATH="$locpath"} LC_ALL="$name" build/linkdb2txt "$work/$tag.col" "$work/$tag.txt"
    local i=0 line
    while IFS= read -r line; do
        line=${line%$'\r'}
        # Fields are joined by ",,"; the dates are the fifth and sixth.
        local first second
        first=$(awk -F '",,"' '{print $5}' <<<"$line")
        second=$(awk -F '",,"' '{print $6}' <<<"$line")
        if [ "$first" != "${expected[i]}" ] || [ "$second" != "$zero" ]; then
            echo "locale-check: $name: \"${stored[i]}\" gave $first and $second," \
                 "expected ${expected[i]} and $zero" >&2
            failures=$((failures + 1))
        fi
        i=$((i + 1))
    done <"$work/$tag.txt"
    if [ "$i" -ne "${#stored[@]}" ]; then
        echo "locale-check: $name: $i lines for ${#stored[@]} entries" >&2
        failures=$((failures + 1))
    fi
    echo "$name: ${#stored[@]} dates checked" >&2
}

check de_DE.UTF-8 30.12.1899 \
    "31.12.2000" "31.12.2000" \
    "1.2.2000 10:22:33" "01.02.2000" \
    "31.12.00" "31.12.2000" \
    "12/31/2000" "30.12.1899"
check ja_JP.UTF-8 1899/12/30 \
    "2000/12/31" "2000/12/31" \
    "2000/2/1 10:22" "2000/02/01" \
    "31.12.2000" "1899/12/30"
check fi_FI.UTF-8 30.12.1899 \
    "31.12.2000 10.22.33" "31.12.2000" \
    "1.2.2000 10:22" "01.02.2000" \
    "31.12.2000 10-22-33" "30.12.1899"
check C 12/30/1899 \
    "12/31/2000 10:22:33 PM" "12/31/2000" \
    "31.12.2000" "12/30/1899"

if [ "$failures" -ne 0 ]; then
    echo "locale-check: $failures mismatches" >&2
    exit 1
fi
echo "locale-check: all dates as expected" >&2
