#!/usr/bin/env bash
# The package set-up that tools/deps.sh and tools/wine.sh share, with the
# package manager and the machine stood in for by shell functions and a
# fake apt-get, so that nothing is installed:
#  - "apt-get update" is repeated while it fails on the lists' lock (which
#    DPkg::Lock::Timeout does not make it wait for), and not otherwise;
#  - Wine for x86 on a kernel without 32-bit programs asks for QEMU before
#    anything 32-bit is installed, and a failed step stops the set-up with
#    one line that names it.
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() {
    echo "FAIL: $*" >&2
    failed=1
}

# An apt-get that fails on the lists' lock for its first $2 calls, then
# exits with $1.
mkdir "$work/bin"
cat >"$work/bin/apt-get" <<'SCRIPT'
#!/usr/bin/env bash
calls=$(($(cat "$FAKE_APT_DIR/calls" 2>/dev/null || echo 0) + 1))
echo "$calls" >"$FAKE_APT_DIR/calls"
if [ "$calls" -le "$FAKE_APT_LOCKED" ]; then
    echo "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 1 (apt-get)" >&2
    exit 100
fi
[ "$FAKE_APT_STATUS" -eq 0 ] || echo "E: something else went wrong" >&2
exit "$FAKE_APT_STATUS"
SCRIPT
chmod +x "$work/bin/apt-get"

# Runs apt update through linkdb2txt_apt with the fake: locked for $1
# calls, then ending with $2.  Prints the calls made, then the status.
apt_update() {
    rm -f "$work/calls"
    (
        export PATH="$work/bin:$PATH" FAKE_APT_DIR=$work FAKE_APT_LOCKED=$1 FAKE_APT_STATUS=$2
        . "$root/tools/deps.sh"
        linkdb2txt_sudo() { "$@"; }
        sleep() { :; }
        local status=0
        linkdb2txt_apt update -qq 2>/dev/null || status=$?
        echo "$(cat "$work/calls") $status"
    )
}
[ "$(apt_update 2 0)" = "3 0" ] || fail "an update held off by the lists' lock twice: $(apt_update 2 0)"
[ "$(apt_update 0 100)" = "1 100" ] || fail "an update failing otherwise is not repeated: $(apt_update 0 100)"

# Sets up Wine for x86 with every step stood in for: 32-bit programs run
# when $1 is 1; the packages in $2 (a pattern) fail to install.  Prints
# what was asked for, one step a line, then the status; the messages go to
# $work/errors.
wine_x86() {
    (
        . "$root/tools/deps.sh"
        . "$root/tools/wine.sh"
        linkdb2txt_i386_runs() { [ "$I386" = 1 ]; }
        linkdb2txt_add_architecture() { echo "architecture $1"; }
        linkdb2txt_need() {
            echo "need $*"
            case " $* " in *" $FAILING "*) return 1 ;; esac
        }
        linkdb2txt_qemu_major() { echo 8; }
        linkdb2txt_sudo() { echo "sudo $*"; }
        I386=$1 FAILING=$2
        linkdb2txt_need_wine x86
        echo "status $?"
    ) 2>"$work/errors"
}
steps=$(wine_x86 0 qemu-user-static)
expected="need qemu-user-static
status 1"
[ "$steps" = "$expected" ] ||
    fail "no 32-bit programs and no QEMU: nothing 32-bit may be installed; asked: $steps"
grep -q "32-bit programs cannot be run here, so Wine for x86 was not installed" "$work/errors" ||
    fail "no line names the failed step: $(cat "$work/errors")"
steps=$(wine_x86 1 wine32:i386)
expected="architecture i386
need wine wine32:i386
status 1"
[ "$steps" = "$expected" ] || fail "wine32 that cannot be installed stops the set-up; asked: $steps"
[ "$(wc -l <"$work/errors")" -eq 1 ] && grep -q "Wine for x86 could not be installed" "$work/errors" ||
    fail "one line for the failed install: $(cat "$work/errors")"
exit "$failed"
