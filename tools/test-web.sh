#!/usr/bin/env bash
# Checks the page (build-web/linkdb2txt.html) in real browsers: builds it
# and the native program, lets the native program convert every committed
# collection, damaged copies of them, keyed and dated cases, and then drives
# the page headless through its own controls (tests/web/page_test.js),
# first in Debian's chromium (with playwright-core from npm at an exact
# version), then in Debian's firefox-esr (with puppeteer-core at an exact
# version, over WebDriver BiDi, in a fresh profile whose own services are
# turned off); neither driver downloads a browser.  Each run compares the
# saved export bytes, the report line and the warnings.  Also: the 64 MiB
# benchmark inputs with their progress, the 1.3 GB sparse one with the
# memory after it, Cancel, no network request, and the README's screenshot
# (docs/page.png, from chromium), which must be current
# (LINKDB2TXT_UPDATE_SCREENSHOT=1 rewrites it).
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/deps.sh
linkdb2txt_need emscripten locales python3
linkdb2txt_page_driver
linkdb2txt_firefox_driver

tools/build-web.sh >/dev/null
tools/build.sh >/dev/null
cmake --build build -j2 --target make_linkdb >/dev/null

work=build-web/test
rm -rf "$work"
mkdir -p "$work/in" "$work/native"

# Locales for the native program's other date formats, compiled privately
# (as tools/locale-check.sh does) when the system lacks them.
locales="$PWD/$work/locales"
mkdir -p "$locales"
for name in de_DE.UTF-8 ja_JP.UTF-8; do
    localedef -i "${name%%.*}" -f UTF-8 "$locales/$name" 2>/dev/null || true
done

# Inputs: the committed collections, the example, damaged copies of each
# (cut short at several places, a byte of the payload changed), the
# conversion fuzz target's seeds and regressions, and date texts in three
# formats.
cp tests/fixtures/collections/*.col examples/links.col "$work/in/"
for f in tests/fixtures/collections/*.col examples/links.col; do
    base=$(basename "$f" .col)
    size=$(stat -c %s "$f")
    for cut in 1 9 20 $((size / 2)) $((size - 1)); do
        head -c "$cut" "$f" >"$work/in/$base-cut$cut.col"
    done
    python3 - "$f" "$work/in/$base-flipped.col" <<'PY'
import sys
data = bytearray(open(sys.argv[1], "rb").read())
data[len(data) * 2 // 3] ^= 0x5A
open(sys.argv[2], "wb").write(data)
PY
done
for f in fuzz/seeds/conversion/* fuzz/regressions/conversion/*; do
    cp "$f" "$work/in/fuzz-$(basename "$f").col"
done
build/tools/make_linkdb dates "$work/in/dates-dmy.col" "31.12.2004" "1.2.2003 13:45:10" \
    "29.02.2000" --collection
build/tools/make_linkdb dates "$work/in/dates-ymd.col" "2004/12/31" "2003/2/1 13:45:10" \
    --collection
build/tools/make_linkdb dates "$work/in/dates-mdy.col" "12/31/2004" "2/1/2003 13:45:10" \
    --collection

# The native program's answer for one input: export, report line,
# warnings; then the case for the page.  native NAME FILE KEY PICTURE LOCALE
cases="$work/cases.json"
echo '{"cases": [' >"$cases"
first=1
native() {
    local name=$1 file=$2 key=$3 picture=$4 locale=$5
    local out="$work/native/$name.txt" status=0
    rm -f "$out"
    env -u LC_TIME -u LANG LOCPATH="$locales" LC_ALL="$locale" LINKDB2TXT_KEY="$key" \
        build/linkdb2txt "$file" "$out" >"$work/native/$name.report" \
        2>"$work/native/$name.err" || status=$?
    [ $first = 1 ] || echo ',' >>"$cases"
    first=0
    python3 - "$name" "$file" "$key" "$picture" "$out" "$status" \
        "$work/native/$name.report" "$work/native/$name.err" >>"$cases" <<'PY'
import json, sys
name, file, key, picture, out, status, report, err = sys.argv[1:]
prefix = "linkdb2txt: warning: "
warnings = [line[len(prefix):] for line in open(err, encoding="utf-8", errors="replace").read().splitlines()
            if line.startswith(prefix)]
print(json.dumps({
    "name": name, "file": file, "key": key, "picture": picture,
    "export": out if status == "0" else "",
    "report": open(report, encoding="utf-8", errors="replace").read().rstrip("\r\n") if status != "0" else "",
    "warnings": warnings,
    "expectFormatRemedy": any("did not read as" in w for w in warnings),
}))
PY
}
for f in "$work"/in/*.col; do
    native "$(basename "$f" .col)" "$f" "" "MM/dd/yyyy" C
done
# Keys: the right one in the field, a wrong one, and the empty field for a
# file encrypted with another key.
native key-given "$work/in/example-both-other-key.col" "other key" "MM/dd/yyyy" C
native key-wrong "$work/in/example-both.col" "not the key" "MM/dd/yyyy" C
native key-empty "$work/in/example-both-other-key.col" "" "MM/dd/yyyy" C
# Date formats, read and written, each against a locale with that format.
for f in dates-dmy dates-ymd dates-mdy links; do
    native "$f-de" "$work/in/$f.col" "" "dd.MM.yyyy" de_DE.UTF-8
    native "$f-ja" "$work/in/$f.col" "" "yyyy/MM/dd" ja_JP.UTF-8
done

# The large inputs of the benchmarks, made once and kept.
bench/make-data.sh 64 >/dev/null
data=bench/data
big='"big": ['
for f in plain64 compressed64 layered64; do
    native "$f" "$data/$f.col" "" "MM/dd/yyyy" C
    big+="{\"file\": \"$data/$f.col\", \"picture\": \"MM/dd/yyyy\", \"export\": \"$work/native/$f.txt\"},"
done
big+="{\"file\": \"$data/big1300.col\", \"picture\": \"MM/dd/yyyy\"}]"
cat >>"$cases" <<JSON
], $big, "cancel": "$data/plain64.col", "example": "$work/in/links.col"}
JSON

# Both browsers run whatever the other found; the script fails after them.
status=0
shot="$work/page.png"
NODE_PATH="$linkdb2txt_driver_modules" node tests/web/page_test.js build-web/linkdb2txt.html \
    "$cases" "$work" --screenshot "$shot" || status=1
NODE_PATH="$linkdb2txt_firefox_modules" node tests/web/page_test.js build-web/linkdb2txt.html \
    "$cases" "$work" --browser firefox || status=1
if [ "${LINKDB2TXT_UPDATE_SCREENSHOT:-}" = 1 ]; then
    cp "$shot" docs/page.png
elif ! cmp -s "$shot" docs/page.png; then
    echo "test-web: docs/page.png is not the page as it is now; rerun with" \
        "LINKDB2TXT_UPDATE_SCREENSHOT=1 and commit it" >&2
    status=1
fi
exit "$status"
