#!/usr/bin/env bash
# Makes the release files of the commit checked out (HEAD) in dist/:
#   linkdb2txt-<version>-windows-x64.zip, linkdb2txt-<version>-windows-x86.zip
#       linkdb2txt.exe, README.txt and LICENSE.txt (CR LF line ends);
#   linkdb2txt_<version>_<arch>.deb    the Debian package;
#   linkdb2txt-<version>.tar.gz        the sources of the commit;
#   linkdb2txt-<version>.html          the page (tools/build-web.sh);
#   SHA256SUMS.
# The version is the one in CMakeLists.txt's project(), the only place it is
# written.  Everything is built from the commit's sources as the tarball
# holds them (changes not committed are left out), in build-release/.
#
# The same commit gives the same bytes, wherever and whenever it is built:
# every time stamp is the commit's (SOURCE_DATE_EPOCH), archive members are
# sorted and have fixed owners and permissions, the build folders are
# mapped out of the binaries, which are stripped, and the .exe has no time
# stamp (LINKDB2TXT_RELEASE in CMakeLists.txt).  tools/check-release.sh
# checks the result as a user would.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/deps.sh
linkdb2txt_need git g++ cmake make zip dpkg-dev \
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 \
    g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix binutils-mingw-w64-i686

version=$(sed -n 's/^project(linkdb2txt VERSION \([^ )]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || { echo "no version in CMakeLists.txt's project()" >&2; exit 1; }
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
export SOURCE_DATE_EPOCH TZ=UTC LC_ALL=C
umask 022
if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
    echo "note: changes not committed are not in the release" >&2
fi
# A compiler launcher (ccache) from the environment is left out: the
# release is compiled from scratch.
unset CMAKE_CXX_COMPILER_LAUNCHER CMAKE_C_COMPILER_LAUNCHER

work=$PWD/build-release
dist=$PWD/dist
name=linkdb2txt-$version
rm -rf "$work" "$dist"
mkdir -p "$work" "$dist"

# Sources: the commit as git archives it (names sorted, the commit's time,
# fixed modes), compressed without a name or time in the gzip header.
git archive --format=tar --prefix="$name/" HEAD | gzip -9n >"$dist/$name.tar.gz"
tar -xzf "$dist/$name.tar.gz" -C "$work"
src=$work/$name

# Builds the program for the toolchain file $2 (empty: this machine) in
# build-release/$1.
build() {
    local toolchain=()
    [ -n "$2" ] && toolchain=(-DCMAKE_TOOLCHAIN_FILE="$src/cmake/$2")
    echo "building $1" >&2
    cmake -S "$src" -B "$work/$1" "${toolchain[@]}" -DCMAKE_BUILD_TYPE=Release \
        -DLINKDB2TXT_RELEASE=ON -DLINKDB2TXT_BUILD_TESTS=OFF >/dev/null
    cmake --build "$work/$1" -j"$(nproc)" --target linkdb2txt >/dev/null
}

# Files in a staged tree get the commit's time stamp.
stamp() {
    find "$1" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
}

# The Windows zips.  Windows' own editors want CR LF line ends.
crlf() { sed 's/\r$//; s/$/\r/' "$1" >"$2"; }
for arch in x64:mingw-w64-x86_64.cmake x86:mingw-w64-i686.cmake; do
    build "windows-${arch%%:*}" "${arch#*:}"
    stage=$work/zip-${arch%%:*}
    mkdir -p "$stage"
    install -m 0755 "$work/windows-${arch%%:*}/linkdb2txt.exe" "$stage/linkdb2txt.exe"
    sed "s/@PROJECT_VERSION@/$version/g" "$src/docs/windows-readme.txt" >"$work/README.txt"
    crlf "$work/README.txt" "$stage/README.txt"
    crlf "$src/LICENSE" "$stage/LICENSE.txt"
    chmod 0644 "$stage/README.txt" "$stage/LICENSE.txt"
    stamp "$stage"
    # -X leaves out the owner and the extra time stamps; the DOS times are
    # the commit's in UTC (TZ above).
    (cd "$stage" && ls | sort | zip -X -9 -q -D "$dist/$name-windows-${arch%%:*}.zip" -@)
done

# The Debian package, from a staged tree: the program and its man page as
# CMake installs them, with the files Debian's policy asks for and the
# example.
build linux ""
arch=$(dpkg --print-architecture)
pkg=$work/deb
root=$pkg/root
DESTDIR=$root cmake --install "$work/linux" --prefix /usr >/dev/null
# The compilers' version notes go too, as Debian's own packaging strips them.
strip --remove-section=.comment "$root/usr/bin/linkdb2txt"
gzip -9n "$root/usr/share/man/man1/linkdb2txt.1"
doc=$root/usr/share/doc/linkdb2txt
mkdir -p "$doc"
# The example collection and the export it converts to in the C locale,
# which the man page's EXAMPLES compares.
mkdir -p "$doc/examples"
cp "$src/examples/links.col" "$src/examples/links.expected.txt" "$doc/examples/"
# The expected export holds the example's texts in Windows-1252, as the
# program copies them byte for byte from the collection: lintian's check
# for text in a legacy encoding does not apply to it.
mkdir -p "$root/usr/share/lintian/overrides"
printf '%s\n' "# The export copies the collection's Windows-1252 texts byte for byte." \
    "linkdb2txt: national-encoding [usr/share/doc/linkdb2txt/examples/links.expected.txt]" \
    >"$root/usr/share/lintian/overrides/linkdb2txt"
maintainer="linkdb2txt authors <linkdb2txt@example.org>"
# The copyright file in Debian's machine-readable format; the license text
# is LICENSE's, indented, its blank lines written as " .".
{
    echo "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"
    echo "Upstream-Name: linkdb2txt"
    echo
    echo "Files: *"
    echo "Copyright: 2026 the linkdb2txt authors"
    echo "License: Expat"
    sed '1,/^Copyright/d' "$src/LICENSE" | sed '/./,$!d' | sed 's/^$/./; s/^/ /'
} >"$doc/copyright"
# The package's changelog: one entry for this version, dated by the commit.
{
    echo "linkdb2txt ($version) unstable; urgency=medium"
    echo
    echo "  * Release $version."
    echo
    echo " -- $maintainer  $(date -R -d "@$SOURCE_DATE_EPOCH")"
} | gzip -9n >"$doc/changelog.gz"
find "$root" -type d -exec chmod 0755 {} +
find "$root" -type f -exec chmod 0644 {} +
chmod 0755 "$root/usr/bin/linkdb2txt"

# The libraries the program needs, with their versions, as dpkg-shlibdeps
# reads them from the binary (it wants a debian/control beside it).
mkdir -p "$pkg/debian"
printf 'Source: linkdb2txt\n\nPackage: linkdb2txt\nArchitecture: any\n' >"$pkg/debian/control"
depends=$(cd "$pkg" && dpkg-shlibdeps -O root/usr/bin/linkdb2txt | sed -n 's/^shlibs:Depends=//p')
# Installed size in KiB as dpkg counts it: each file rounded up, and one
# for every folder.
size=$(find "$root" -mindepth 1 \( -type f -printf '%s\n' \) -o \( -type d -printf '1024\n' \) |
    awk '{ kib += int(($1 + 1023) / 1024) } END { print kib }')
mkdir -p "$root/DEBIAN"
cat >"$root/DEBIAN/control" <<EOF
Package: linkdb2txt
Version: $version
Architecture: $arch
Maintainer: $maintainer
Installed-Size: $size
Depends: $depends
Section: utils
Priority: optional
Description: convert link database collection files to tagged text
 linkdb2txt reads a link database that a desktop link manager keeps as a
 stream collection file (plain, -lh5- compressed, Blowfish encrypted, or
 both) and writes its groups and links to a tagged text file, one line per
 link, that other programs can import.
 .
 Dates are read and written in the locale's short date format.
EOF
(cd "$root" && find usr -type f | sort | xargs md5sum) >"$root/DEBIAN/md5sums"
chmod 0644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"
stamp "$root"
dpkg-deb --root-owner-group --build "$root" "$dist/linkdb2txt_${version}_${arch}.deb" >/dev/null

# The page, built from the staged sources like the rest (its WebAssembly
# has the build folder mapped out as the programs do).
echo "building the page" >&2
"$src/tools/build-web.sh" >/dev/null
install -m 0644 "$src/build-web/linkdb2txt.html" "$dist/$name.html"
touch -d "@$SOURCE_DATE_EPOCH" "$dist/$name.html"

(cd "$dist" && ls | grep -v '^SHA256SUMS$' | sort | xargs sha256sum >SHA256SUMS)
echo "release $version of $(git rev-parse --short HEAD) in dist/:" >&2
(cd "$dist" && ls -l)
