#!/usr/bin/env bash
# End-to-end check of dates in real locales: builds collections whose dates
# are written in the short date formats of de_DE, ja_JP, fi_FI, cs_CZ,
# en_GB and C, converts each under LC_ALL=<locale>, under an LC_TIME beside
# categories the system lacks, and under an LC_TIME the system lacks, and
# compares the dates of the export lines (and the warning on standard
# error).  Exits 1 after all checks when any failed.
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

# check_under LOCALE TAG SETTINGS WARNS ZERO STORED EXPECTED [STORED EXPECTED ...]
# Converts a collection with an entry per STORED date text under SETTINGS
# (variable assignments separated by blanks, in an environment cleared of
# the caller's locale variables), with LOCPATH for LOCALE when the system
# lacks it.  Each entry's export must show EXPECTED, and every entry's
# empty second date the zero date ZERO.  Standard error must hold the
# warning that the C format stands in when WARNS is "warns", and not
# otherwise.
check_under() {
    local name=$1 tag=$2 settings=$3 warns=$4 zero=$5
    shift 5
    local stored=() expected=()
    while [ $# -gt 0 ]; do
        stored+=("$1")
        expected+=("$2")
        shift 2
    done
    local locpath
    locpath=$(locale_path_for "$name")
    build/tools/make_linkdb dates "$work/$tag.col" "${stored[@]}" --collection
    # shellcheck disable=SC2086 # the settings are separate words
    env -u LC_ALL -u LANG -u LANGUAGE -u LC_TIME -u LC_CTYPE -u LC_MESSAGES \
        ${locpath:+LOCPATH="$locpath"} $settings \
        build/linkdb2txt "$work/$tag.col" "$work/$tag.txt" 2>"$work/$tag.err"
    local i=0 line
    while IFS= read -r line; do
        line=${line%$'\r'}
        # Fields are joined by ",,"; the dates are the fifth and sixth.
        local first second
        first=$(awk -F '",,"' '{print $5}' <<<"$line")
        second=$(awk -F '",,"' '{print $6}' <<<"$line")
        if [ "$first" != "${expected[i]}" ] || [ "$second" != "$zero" ]; then
            echo "locale-check: $settings: \"${stored[i]}\" gave $first and $second," \
                 "expected ${expected[i]} and $zero" >&2
            failures=$((failures + 1))
        fi
        i=$((i + 1))
    done <"$work/$tag.txt"
    if [ "$i" -ne "${#stored[@]}" ]; then
        echo "locale-check: $settings: $i lines for ${#stored[@]} entries" >&2
        failures=$((failures + 1))
    fi
    # The warning that the C format stands in for the locale's ends in the
    # format; the entries above whose dates do not read add a warning of
    # their own, which counts neither way.
    local stands_in='^linkdb2txt: warning: .*; dates are read and written as MM/DD/YYYY$'
    if [ "$warns" = warns ] && ! grep -q "$stands_in" "$work/$tag.err"; then
        echo "locale-check: $settings: no warning on standard error" >&2
        failures=$((failures + 1))
    elif [ "$warns" != warns ] && grep -q "$stands_in" "$work/$tag.err"; then
        echo "locale-check: $settings: standard error: $(cat "$work/$tag.err")" >&2
        failures=$((failures + 1))
    fi
    echo "$settings: ${#stored[@]} dates checked" >&2
}

# check LOCALE ZERO STORED EXPECTED [STORED EXPECTED ...]: check_under with
# LC_ALL=LOCALE, which must load.
check() {
    local name=$1
    shift
    check_under "$name" "${name%%.*}" "LC_ALL=$name" quiet "$@"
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
# %-d.%-m.%Y: day and month without padding.
check cs_CZ.UTF-8 30.12.1899 \
    "31.12.2000" "31.12.2000" \
    "5.1.2000 10:22:33" "5.1.2000" \
    "05.01.2000" "5.1.2000" \
    "12/31/2000" "30.12.1899"
# %d/%m/%y: a two-digit year in the pattern, written with four digits.
check en_GB.UTF-8 30/12/1899 \
    "31/12/2000" "31/12/2000" \
    "31/12/00" "31/12/2000" \
    "1/2/1899 10:22" "01/02/1899" \
    "12/31/2000" "30/12/1899"
# LC_TIME alone decides: a category the system lacks (an LC_CTYPE that ssh
# forwards, an unknown LC_MESSAGES) leaves the dates to it.
check_under de_DE.UTF-8 de_DE-ctype "LC_CTYPE=UTF-8 LC_TIME=de_DE.UTF-8" quiet 30.12.1899 \
    "31.12.2000" "31.12.2000" \
    "12/31/2000" "30.12.1899"
check_under de_DE.UTF-8 de_DE-messages "LANG=de_DE.UTF-8 LC_MESSAGES=xx" quiet 30.12.1899 \
    "31.12.2000" "31.12.2000" \
    "12/31/2000" "30.12.1899"
# An LC_TIME locale the system lacks: the C format, and a warning.
check_under C unavailable "LANG=C.UTF-8 LC_TIME=xx_XX.UTF-8" warns 12/30/1899 \
    "12/31/2000" "12/31/2000" \
    "31.12.2000" "12/30/1899"

if [ "$failures" -ne 0 ]; then
    echo "locale-check: $failures mismatches" >&2
    exit 1
fi
echo "locale-check: all dates as expected" >&2
