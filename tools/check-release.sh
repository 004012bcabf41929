#!/usr/bin/env bash
# Checks the release files in dist/ (made by tools/release.sh) as a user
# would get and use them: the checksums; the Debian package through lintian,
# unpacked, its program converting the example it ships to the expected
# export it ships (the repository's) and its man page rendering; each
# Windows zip unpacked, its .exe converting the example under Wine (64-bit
# and 32-bit) to the same bytes, with the project's version in its version
# resource and PE header saying Windows 7, large address aware; the page
# opened in chromium, converting the example through its controls to the
# same bytes.  Every name and
# version must be the project's.  Exits non-zero on the first failure.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/deps.sh
. tools/wine.sh
linkdb2txt_need lintian dpkg-dev man-db unzip binutils-mingw-w64-x86-64
linkdb2txt_need_wine x64
linkdb2txt_need_wine x86

fail() {
    echo "check-release: $*" >&2
    exit 1
}

version=$(sed -n 's/^project(linkdb2txt VERSION \([^ )]*\).*/\1/p' CMakeLists.txt)
arch=$(dpkg --print-architecture)
name=linkdb2txt-$version
deb=linkdb2txt_${version}_${arch}.deb
example=$PWD/examples/links.col
expected=$PWD/examples/links.expected.txt
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

echo "== checksums" >&2
(cd dist && sha256sum -c SHA256SUMS) || fail "checksums do not match"
for file in "$name-windows-x64.zip" "$name-windows-x86.zip" "$deb" "$name.tar.gz" "$name.html"; do
    [ -f "dist/$file" ] || fail "dist/$file is missing"
    grep -q " $file\$" dist/SHA256SUMS || fail "$file has no checksum"
done

echo "== sources" >&2
tar -tzf "dist/$name.tar.gz" >"$tmp/sources.txt"
grep -qx "$name/LICENSE" "$tmp/sources.txt" || fail "the tarball has no $name/LICENSE"

echo "== Debian package" >&2
# Errors and warnings fail; the informational tags are shown.
lintian --fail-on error,warning --display-info "dist/$deb" || fail "lintian does not pass $deb"
[ "$(dpkg-deb -f "dist/$deb" Version)" = "$version" ] || fail "$deb has another version"
dpkg-deb -x "dist/$deb" "$tmp/root"
examples=usr/share/doc/linkdb2txt/examples
for file in usr/bin/linkdb2txt usr/share/man/man1/linkdb2txt.1.gz \
    usr/share/doc/linkdb2txt/copyright usr/share/doc/linkdb2txt/changelog.gz \
    "$examples/links.col" "$examples/links.expected.txt"; do
    [ -f "$tmp/root/$file" ] || fail "$deb has no /$file"
done
cmp "$tmp/root/$examples/links.col" "$example" || fail "$deb ships another example"
cmp "$tmp/root/$examples/links.expected.txt" "$expected" || fail "$deb ships another expected export"
# The packaged example, converted as the man page's EXAMPLES shows; its one
# date that does not read warns on standard error.
LC_ALL=C "$tmp/root/usr/bin/linkdb2txt" "$tmp/root/$examples/links.col" "$tmp/linux.txt" \
    2>"$tmp/linux-warnings.txt"
cmp "$tmp/linux.txt" "$tmp/root/$examples/links.expected.txt" ||
    fail "the packaged program converts the packaged example differently"
# --version names the release's version; a call without two names shows
# the usage on standard error only.
[ "$("$tmp/root/usr/bin/linkdb2txt" --version)" = "linkdb2txt $version" ] ||
    fail "the packaged program's --version does not say linkdb2txt $version"
[ -z "$("$tmp/root/usr/bin/linkdb2txt" 2>/dev/null)" ] ||
    fail "the packaged program writes to standard output without arguments"
# The man page renders, without a complaint from groff, and its footer
# names this version.
man_errors=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$tmp/root/usr/share/man/man1/linkdb2txt.1.gz" 2>&1 >"$tmp/man.txt") ||
    fail "man cannot render the man page"
[ -z "$man_errors" ] || fail "man page: $man_errors"
grep -q "linkdb2txt $version" "$tmp/man.txt" || fail "the man page's footer does not name $version"
grep -q "/$examples/links.col" "$tmp/man.txt" || fail "the man page does not show the packaged example"
changelog=$(zcat "$tmp/root/usr/share/doc/linkdb2txt/changelog.gz")
[[ $changelog == "linkdb2txt ($version) "* ]] || fail "the changelog's last entry is not $version"

for arch in x64 x86; do
    echo "== Windows $arch" >&2
    zip=dist/$name-windows-$arch.zip
    [ "$(unzip -Z1 "$zip" | sort | tr '\n' ' ')" = "LICENSE.txt README.txt linkdb2txt.exe " ] ||
        fail "$zip holds other files: $(unzip -Z1 "$zip" | tr '\n' ' ')"
    unzip -q "$zip" -d "$tmp/$arch"
    for text in README.txt LICENSE.txt; do
        if grep -qv $'\r$' "$tmp/$arch/$text"; then fail "$zip: $text has lines without CR LF"; fi
    done
    grep -q "$version" "$tmp/$arch/README.txt" || fail "$zip: README.txt does not name $version"
    exe=$tmp/$arch/linkdb2txt.exe
    objdump=x86_64-w64-mingw32-objdump
    headers=$("$objdump" -p "$exe")
    format=pei-x86-64
    [ "$arch" = x86 ] && format=pei-i386
    grep -q "file format $format" <<<"$("$objdump" -f "$exe")" || fail "$zip: the .exe is no $format"
    # Windows 7 is 6.1, for the subsystem and for the operating system.
    for field in MajorSubsystemVersion:6 MinorSubsystemVersion:1 \
        MajorOSystemVersion:6 MinorOSystemVersion:1; do
        grep -q "^${field%%:*}[[:space:]]*${field#*:}$" <<<"$headers" ||
            fail "$zip: the .exe's ${field%%:*} is not ${field#*:} (Windows 7 is 6.1)"
    done
    # The 32-bit program may use the 4 GB that 64-bit Windows gives it.
    grep -q "^[[:space:]]*large address aware$" <<<"$headers" ||
        fail "$zip: the .exe is not large address aware"
    grep -q "^Time/Date[[:space:]]*Thu Jan  1 00:00:00 1970$" <<<"$headers" ||
        fail "$zip: the .exe has a time stamp"
    if grep -q "\.debug" <<<"$("$objdump" -h "$exe")"; then fail "$zip: the .exe is not stripped"; fi
    # The version resource's strings are UTF-16: the value follows its name.
    strings -el "$exe" >"$tmp/strings-$arch"
    for field in FileVersion ProductVersion; do
        [ "$(grep -A1 -x "$field" "$tmp/strings-$arch" | sed -n 2p)" = "$version" ] ||
            fail "$zip: the .exe's $field is not $version"
    done
    grep -q "longPathAware" "$exe" || fail "$zip: the .exe has no manifest"
    # The program under Wine, as Windows would run it, in a fresh prefix of
    # the architecture's own (see tools/wine.sh).  The regional settings are
    # en-US's, whose short date M/d/yyyy writes days and months unpadded;
    # the expected export has the C locale's MM/DD/YYYY, which a user sets
    # as MM/dd/yyyy.  The example's one date that does not read gives its
    # warning on standard error, kept apart from the report.
    (
        export WINEPREFIX=$tmp/wine-$arch WINEDEBUG=-all LC_ALL=C.UTF-8
        export WINEARCH=win64
        [ "$arch" = x86 ] && WINEARCH=win32
        linkdb2txt_fresh_wine_prefix
        trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
        wine reg add 'HKCU\Control Panel\International' /v sShortDate /t REG_SZ \
            /d MM/dd/yyyy /f </dev/null >/dev/null 2>&1
        cp "$example" "$tmp/$arch/links.col"
        cd "$tmp/$arch"
        wine linkdb2txt.exe links.col links.txt </dev/null >"$tmp/$arch/report.txt" \
            2>"$tmp/$arch/warnings.txt"
    ) || fail "$zip: linkdb2txt.exe failed: $(cat "$tmp/$arch/report.txt")"
    cmp "$tmp/$arch/links.txt" "$expected" || fail "$zip: linkdb2txt.exe converts the example differently"
done
echo "== the page" >&2
# Opened from the download folder (a file:// page) in chromium, the example
# chosen through the file input and saved with the Save button.
linkdb2txt_page_driver
cp "dist/$name.html" "$tmp/$name.html"
cat >"$tmp/page-cases.json" <<JSON
{"cases": [{"name": "example", "file": "$example", "key": "", "picture": "MM/dd/yyyy",
  "export": "$expected", "report": "",
  "warnings": ["1 of 11 dates, \"not recorded\", did not read as MM/DD/YYYY"]}],
 "big": [], "cancel": null}
JSON
NODE_PATH="$linkdb2txt_driver_modules" node tests/web/page_test.js "$tmp/$name.html" \
    "$tmp/page-cases.json" "$tmp" || fail "the page converts the example differently"
grep -q "linkdb2txt $version" "dist/$name.html" || fail "the page does not name $version"
echo "release $version in dist/ checked" >&2
