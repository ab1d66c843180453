# Sourced by ./run and ./test: installs the Debian packages that are missing.
# usage: ensure_packages pkg...
ensure_packages() {
    local missing=() p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        if command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null || { command -v sudo >/dev/null 2>&1 && [ -t 0 ]; }; then
            sudo=(sudo)
        else
            echo "error: these Debian packages are missing: ${missing[*]}" >&2
            echo "       run this as root, or install them with: sudo apt-get install ${missing[*]}" >&2
            return 1
        fi
    fi
    export DEBIAN_FRONTEND=noninteractive
    if ! "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"; then
        "${sudo[@]}" apt-get update && "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}" || {
            echo "error: apt-get could not install: ${missing[*]}" >&2
            return 1
        }
    fi
}

# What building and running the program needs.
BUILD_PACKAGES=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-svg-dev libxcb1-dev libseccomp-dev qt6-wayland libgl-dev fonts-liberation fontconfig)
# What the tests, the lab, the fuzzer and the screenshots need on top.
TEST_PACKAGES=(libgtest-dev libgmock-dev clang libclang-rt-14-dev iproute2 nftables dnsmasq-base
               traceroute iputils-ping util-linux xvfb xdotool trayer openbox x11-utils procps imagemagick python3
               dbus-daemon python3-dbus python3-gi weston at-spi2-core python3-pyatspi
               fonts-dejavu-core dpkg-dev file lintian desktop-file-utils appstream libcap2-bin)
