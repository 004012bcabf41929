# Sourced by the build and test scripts: installs the Debian packages named
# in its arguments that this machine lacks.

# sudo, unless this is root already.
linkdb2txt_sudo() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

linkdb2txt_need() {
    local missing=()
    for pkg in "$@"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" ||
            missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "installing: ${missing[*]}" >&2
    if ! linkdb2txt_apt update -qq >&2 ||
        ! linkdb2txt_apt install -y -qq "${missing[@]}" >&2; then
        echo "could not install: ${missing[*]}" >&2
        return 1
    fi
}

# How long an apt-get waits for the package manager's locks while another
# install holds them: half an hour, as long as a large install may take.
LINKDB2TXT_APT_LOCK_WAIT=1800

# apt-get as root, waiting for the package manager's locks while another
# install holds them, instead of failing at once.  DPkg::Lock::Timeout
# makes apt-get wait for dpkg's locks; "apt-get update" takes the package
# lists' lock instead, for which apt 2.6 does not wait: that call is
# repeated while the lock is what it failed on.
linkdb2txt_apt() {
    if [ "${1:-}" != update ]; then
        linkdb2txt_sudo env DEBIAN_FRONTEND=noninteractive \
            apt-get -o DPkg::Lock::Timeout="$LINKDB2TXT_APT_LOCK_WAIT" "$@"
        return
    fi
    local waited=0 errors status
    errors=$(mktemp)
    while :; do
        status=0
        linkdb2txt_sudo env DEBIAN_FRONTEND=noninteractive \
            apt-get -o DPkg::Lock::Timeout="$LINKDB2TXT_APT_LOCK_WAIT" "$@" 2>"$errors" || status=$?
        if [ "$status" -ne 0 ] && grep -q "Could not get lock" "$errors" &&
            [ "$waited" -lt "$LINKDB2TXT_APT_LOCK_WAIT" ]; then
            [ "$waited" -eq 0 ] && echo "waiting for another apt-get update to finish" >&2
            sleep 5
            waited=$((waited + 5))
            continue
        fi
        cat "$errors" >&2
        rm -f "$errors"
        return "$status"
    done
}

# Lets dpkg install packages of another architecture (wine32:i386 on an
# amd64 machine); the next linkdb2txt_need that installs one fetches the
# package lists that include it.
linkdb2txt_add_architecture() {
    local arch=$1
    [ "$(dpkg --print-architecture)" = "$arch" ] && return 0
    dpkg --print-foreign-architectures | grep -qx "$arch" && return 0
    echo "adding the $arch architecture to dpkg" >&2
    linkdb2txt_sudo dpkg --add-architecture "$arch"
}

# npm's package $2 at the exact version $3 in the folder $1 (no lock file;
# the environment variables that keep browser drivers from downloading a
# browser of their own are set), installed when it is not there already.
# Prints the folder for NODE_PATH.
linkdb2txt_npm_package() {
    local folder=$1 package=$2 version=$3
    command -v node >/dev/null || linkdb2txt_need nodejs
    command -v npm >/dev/null || linkdb2txt_need npm
    if ! grep -qs "\"version\": \"$version\"" "$folder/node_modules/$package/package.json"; then
        mkdir -p "$folder"
        PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 PUPPETEER_SKIP_DOWNLOAD=1 npm install --silent \
            --no-package-lock --no-save --no-audit --no-fund --prefix "$folder" \
            "$package@$version" >&2 || return 1
    fi
    echo "$PWD/$folder/node_modules"
}

# The browser driver of the page's tests: Debian's chromium and npm's
# playwright-core at this exact version in build-web/node.  Sets
# linkdb2txt_driver_modules to the folder for NODE_PATH.
linkdb2txt_page_driver() {
    linkdb2txt_need chromium
    linkdb2txt_driver_modules=$(linkdb2txt_npm_package build-web/node playwright-core 1.65.1)
}

# The driver of the same tests in Debian's firefox-esr: npm's puppeteer-core
# at this exact version, over WebDriver BiDi, in build-web/node-firefox (its
# own folder: an npm install without a lock file prunes what another one
# put beside it).  Sets linkdb2txt_firefox_modules to the folder for
# NODE_PATH.
linkdb2txt_firefox_driver() {
    linkdb2txt_need firefox-esr
    linkdb2txt_firefox_modules=$(linkdb2txt_npm_package build-web/node-firefox puppeteer-core 26.2.0)
}
