# Sourced after tools/deps.sh by the scripts that run the Windows programs
# under Wine: tools/test-windows.sh, tools/check-release.sh.

# Installs Wine for x64 or x86 programs (the argument).  32-bit Windows
# programs need Debian's 32-bit Wine (wine32 of the i386 architecture),
# which is itself a 32-bit Linux program: where the kernel runs none, QEMU
# is registered for them first (linkdb2txt_run_i386), because an installed
# wine32 that cannot start breaks the `wine` command for 64-bit programs
# too.  Stops at the first step that fails, with one line that names it,
# whether or not the caller runs under `set -e`.
linkdb2txt_need_wine() {
    case $1 in
    x64)
        linkdb2txt_need wine wine64 || {
            echo "Wine for x64 could not be installed" >&2
            return 1
        }
        ;;
    x86)
        linkdb2txt_run_i386 || {
            echo "32-bit programs cannot be run here, so Wine for x86 was not installed" >&2
            return 1
        }
        linkdb2txt_add_architecture i386 || {
            echo "dpkg could not add the i386 architecture for Wine for x86" >&2
            return 1
        }
        linkdb2txt_need wine wine32:i386 || {
            echo "Wine for x86 could not be installed" >&2
            return 1
        }
        if ! /usr/lib/wine/wine --version >/dev/null 2>&1; then
            echo "32-bit Wine was installed but does not start" >&2
            return 1
        fi
        ;;
    *) echo "no Wine for the architecture '$1'" >&2; return 1 ;;
    esac
}

# Whether this kernel starts 32-bit x86 Linux programs, natively or through
# an emulator registered for them: runs the smallest such program, 93
# bytes that only exit (an ELF header for i386, one loadable segment, and
# "mov eax, 1; xor ebx, ebx; int 0x80").  Asked before wine32 is there.
linkdb2txt_i386_runs() {
    local probe status=0
    probe=$(mktemp) || return 1
    printf '\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00\x01\x00\x00\x00\x54\x80\x04\x08\x34\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x34\x00\x20\x00\x01\x00\x00\x00\x00\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00\x80\x04\x08\x00\x80\x04\x08\x5d\x00\x00\x00\x5d\x00\x00\x00\x05\x00\x00\x00\x00\x10\x00\x00\xb8\x01\x00\x00\x00\x31\xdb\xcd\x80' >"$probe"
    chmod +x "$probe"
    "$probe" 2>/dev/null || status=$?
    rm -f "$probe"
    return "$status"
}

# Makes sure that 32-bit x86 Linux programs start.  A kernel without IA-32
# emulation (booted with ia32_emulation=off, or in a virtual machine whose
# host runs 64-bit user code only) refuses them with "Exec format error";
# there QEMU's user-mode emulator runs them, registered with the kernel
# (binfmt_misc) for 32-bit x86 programs.  Wine reserves its address space
# with MAP_FIXED_NOREPLACE, which QEMU honours from version 8 on; Debian 12
# has 7.2, so the emulator then comes from bookworm-backports.
linkdb2txt_run_i386() {
    linkdb2txt_i386_runs && return 0
    echo "32-bit programs do not start here: running them with QEMU" >&2
    linkdb2txt_need qemu-user-static || return 1
    local major
    major=$(linkdb2txt_qemu_major)
    case $major in
    '' | *[!0-9]*)
        echo "cannot tell the version of qemu-i386-static" >&2
        return 1
        ;;
    esac
    if [ "$major" -lt 8 ]; then
        local codename
        codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
        if [ "$codename" != bookworm ]; then
            echo "QEMU $major cannot run Wine, and no newer one is known for '$codename'" >&2
            return 1
        fi
        local sources=/etc/apt/sources.list.d/bookworm-backports.sources
        if ! grep -rqs "bookworm-backports" /etc/apt/sources.list /etc/apt/sources.list.d/; then
            # From the archive this machine already installs bookworm from,
            # whichever mirror that is.
            local archive
            archive=$(linkdb2txt_apt_archive_uri bookworm)
            if [ -z "$archive" ]; then
                echo "apt has no source for bookworm to take bookworm-backports from;" \
                    "add bookworm-backports to apt's sources and run this again" >&2
                return 1
            fi
            echo "adding bookworm-backports from $archive to apt's sources for QEMU" >&2
            printf '%s\n' "Types: deb" "URIs: $archive" \
                "Suites: bookworm-backports" "Components: main" \
                "Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg" |
                linkdb2txt_sudo tee "$sources" >/dev/null || return 1
        fi
        linkdb2txt_apt update -qq >&2 || return 1
        linkdb2txt_apt install -y -qq -t bookworm-backports qemu-user-static >&2 || return 1
    fi
    local binfmt=/proc/sys/fs/binfmt_misc
    if [ ! -e "$binfmt/register" ]; then
        linkdb2txt_sudo mount -t binfmt_misc binfmt_misc "$binfmt" || return 1
    fi
    # An entry made for an emulator since replaced keeps the old one open
    # (flag F): it goes first.
    if [ -e "$binfmt/qemu-i386" ]; then
        echo -1 | linkdb2txt_sudo tee "$binfmt/qemu-i386" >/dev/null || return 1
    fi
    # ELF, 32-bit, little-endian, an executable or shared object, machine
    # 3 (i386); F opens the emulator now, so that it is found from any root.
    local qemu
    qemu=$(readlink -f "$(command -v qemu-i386-static)")
    printf '%s' ':qemu-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:'"$qemu"':F' |
        linkdb2txt_sudo tee "$binfmt/register" >/dev/null || return 1
    if ! linkdb2txt_i386_runs; then
        echo "32-bit programs do not start, even under QEMU" >&2
        return 1
    fi
}

# The URI of the first binary package source ("deb") in apt's sources that
# serves the suite $1 itself (a source of bookworm-security or
# bookworm-updates is not the archive), or nothing.  Reads the one-line
# files, /etc/apt/sources.list and sources.list.d/*.list
# ("deb [options] URI suite components"), and the deb822 files,
# sources.list.d/*.sources (paragraphs of Types, URIs, Suites, ...; one
# not Enabled is left out).  LINKDB2TXT_APT_DIR, when set, stands in for
# /etc/apt, to try the parsing on other files.
linkdb2txt_apt_archive_uri() {
    local suite=$1 dir=${LINKDB2TXT_APT_DIR:-/etc/apt}
    {
        cat "$dir/sources.list" "$dir"/sources.list.d/*.list 2>/dev/null |
            awk -v suite="$suite" '
                $1 == "deb" {
                    i = 2
                    if ($i ~ /^\[/) {          # options, maybe spread over several words
                        while (i < NF && $i !~ /\]$/) i++
                        i++
                    }
                    if ($(i + 1) == suite) print $i
                }'
        for file in "$dir"/sources.list.d/*.sources; do
            [ -f "$file" ] || continue
            awk -v suite="$suite" '
                function field_end() {
                    if (name == "types") types = value
                    if (name == "uris") uris = value
                    if (name == "suites") suites = value
                    if (name == "enabled") enabled = value
                    name = ""
                }
                function paragraph_end(   n, i, t, s, found) {
                    field_end()
                    found = 0
                    n = split(types, t, /[ \t]+/)
                    for (i = 1; i <= n; i++) if (t[i] == "deb") found++
                    n = split(suites, s, /[ \t]+/)
                    for (i = 1; i <= n; i++) if (s[i] == suite) found++
                    split(uris, u, /[ \t]+/)
                    if (found == 2 && tolower(enabled) != "no" && u[1] != "") print u[1]
                    types = uris = suites = enabled = ""
                }
                /^#/ { next }
                /^[ \t]*$/ { paragraph_end(); next }
                /^[ \t]/ { value = value " " $0; sub(/^[ \t]+/, "", value); next }
                {
                    field_end()
                    name = tolower(substr($0, 1, index($0, ":") - 1))
                    value = substr($0, index($0, ":") + 1)
                    gsub(/^[ \t]+|[ \t]+$/, "", value)
                }
                END { paragraph_end() }' "$file"
        done
    } | head -n 1
}

linkdb2txt_qemu_major() {
    qemu-i386-static --version | sed -n '1s/.*version \([0-9]*\).*/\1/p'
}

# Starts Wine on a fresh prefix at $WINEPREFIX, for 64-bit programs or, with
# WINEARCH=win32 exported, for 32-bit ones.
#
# Every Wine process of a run shares the one fresh prefix and one locale:
# Wine rewrites the user's regional settings in the prefix whenever it
# starts under a locale of another language or country than the last one,
# and a test changes those settings (the short date format), so neither a
# leftover prefix nor a second locale may carry state between tests or
# runs.  The caller exports LC_ALL for that; C.UTF-8 is the C locale's
# en-US for Windows, and its UTF-8 lets Wine give Linux files any name a
# Windows program asks for (under plain C, names outside ASCII cannot be
# created).  WINEDEBUG=-all (exported by the caller) keeps Wine's debug
# notes out of the output.
linkdb2txt_fresh_wine_prefix() {
    # A server left on the old prefix by a run that was killed goes first,
    # and is waited for: a new server started while it shuts down would be
    # taken for it.
    wineserver -k >/dev/null 2>&1 || true
    wineserver -w >/dev/null 2>&1 || true
    rm -rf "$WINEPREFIX"
    mkdir -p "$WINEPREFIX"
    # Start the server and create the prefix before anything runs a
    # program: test discovery runs the test programs during the build, and
    # a first start of Wine that has to create its prefix keeps the pipe it
    # was started on open until CMake gives up on discovery.  The empty
    # overrides skip the .NET and HTML engines, which nothing here uses and
    # which would want installing.
    wineserver -p </dev/null >/dev/null 2>&1
    WINEDLLOVERRIDES="mscoree,mshtml=" wineboot </dev/null >/dev/null 2>&1
}
