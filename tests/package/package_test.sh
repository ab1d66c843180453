#!/usr/bin/env bash
# Builds the Debian package from a build folder and checks it as a user's
# machine gets it: its fields and files, lintian and the desktop validators,
# and the extracted program starting offscreen until its window is drawn.
# usage: package_test.sh BUILD_DIR VERSION [hardened]
set -euo pipefail
build=$1 version=$2 hardened=${3:-}
# shellcheck source-path=SCRIPTDIR source=../support/drawn_window.sh
. "$(dirname "$0")/../support/drawn_window.sh"
tmp=$(mktemp -d)
pid=
cleanup() {
    if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
    exec 3<&- 2>/dev/null || true
    rm -rf "$tmp"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# CPack's install step leaves its list of files in the build folder.
manifest="$build/install_manifest.txt"
[ -e "$manifest" ] && manifest=
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$tmp/out" >"$tmp/cpack.log" 2>&1 ||
    { cat "$tmp/cpack.log"; fail "cpack could not build the package"; }
[ -z "$manifest" ] || rm -f "$manifest"
deb="$tmp/out/packetscopia_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || { ls "$tmp/out"; fail "no $(basename "$deb")"; }

# Fields
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = packetscopia ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture: $(field Architecture)"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
depends=$(field Depends)
names=$(tr ',' '\n' <<<"$depends" | sed 's/^ *//; s/ .*//')
# What the linker needs (found by dpkg-shlibdeps) and what Qt loads at run time.
for dep in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6svg6 qt6-wayland fonts-liberation libcap2-bin; do
    grep -qxF "$dep" <<<"$names" || fail "Depends lacks $dep: $depends"
done
[ "$(field Description | tail -n +2 | grep -c '[a-z]')" -ge 1 ] || fail "empty extended description"
field Description | grep -q 'IPv4 or IPv6' || fail "the Description does not name IPv6: $(field Description)"

# Files
dpkg-deb -c "$deb" | awk '{print $1, $2, $6}' >"$tmp/contents"
id=org.packetscopia.Packetscopia
helper=./usr/libexec/packetscopia/packetscopia-icmp
expected=(./usr/bin/packetscopia $helper ./usr/share/applications/$id.desktop ./usr/share/metainfo/$id.metainfo.xml
          ./usr/share/icons/hicolor/scalable/apps/$id.svg ./usr/share/doc/packetscopia/copyright
          ./usr/share/doc/packetscopia/changelog.gz ./usr/share/man/man1/packetscopia.1.gz)
for size in 16 22 24 32 48 64 128; do expected+=("./usr/share/icons/hicolor/${size}x${size}/apps/$id.png"); done
for f in "${expected[@]}"; do grep -q " $f\$" "$tmp/contents" || fail "package lacks $f"; done
grep -q '^-rwxr-xr-x root/root ./usr/bin/packetscopia$' "$tmp/contents" || fail "program not 0755 root: $(grep bin/packetscopia "$tmp/contents")"
grep -q "^-rwxr-xr-x root/root $helper\$" "$tmp/contents" || fail "helper not 0755 root: $(grep libexec "$tmp/contents")"
! grep -v ' \./usr/' "$tmp/contents" | grep -v ' \./$' || fail "files outside /usr"
! grep -q '^-..s\|^-.....s' "$tmp/contents" || fail "a setuid or setgid file: $(grep '^-..s\|^-.....s' "$tmp/contents")"

# The postinst gives the helper its capability on configure, and goes on when setcap fails.
dpkg-deb -e "$deb" "$tmp/control"
postinst=$tmp/control/postinst
[ -x "$postinst" ] || fail "no executable postinst"
[ "$(head -1 "$postinst")" = "#!/bin/sh" ] || fail "postinst is not #!/bin/sh"
grep -qx 'set -e' "$postinst" || fail "postinst lacks set -e"
mkdir "$tmp/fakebin"
printf '#!/bin/sh\necho "$*" >>"%s/setcap.calls"\nexit "${SETCAP_STATUS:-0}"\n' "$tmp" >"$tmp/fakebin/setcap"
chmod 755 "$tmp/fakebin/setcap"
PATH="$tmp/fakebin:$PATH" sh "$postinst" configure ||  fail "postinst configure failed"
[ "$(cat "$tmp/setcap.calls")" = "cap_net_raw+ep ${helper#.}" ] || fail "postinst ran: $(cat "$tmp/setcap.calls")"
out=$(SETCAP_STATUS=1 PATH="$tmp/fakebin:$PATH" sh "$postinst" configure 2>&1) || fail "postinst failed with setcap"
[ "$(wc -l <<<"$out")" -eq 1 ] || fail "postinst said more than one line when setcap failed: $out"
rm "$tmp/setcap.calls"
PATH="$tmp/fakebin:$PATH" sh "$postinst" abort-upgrade || fail "postinst abort-upgrade failed"
[ ! -e "$tmp/setcap.calls" ] || fail "postinst ran setcap outside configure"

# Lintian, and the validators on the installed files
lintian --fail-on error,warning "$deb" >"$tmp/lintian.log" 2>&1 || { cat "$tmp/lintian.log"; fail "lintian"; }
dpkg-deb -x "$deb" "$tmp/root"
out=$(desktop-file-validate "$tmp/root/usr/share/applications/$id.desktop" 2>&1) || fail "desktop-file-validate: $out"
[ -z "$out" ] || fail "desktop-file-validate: $out"
# The README's packaging steps start on a machine without the build's packages.
source "$(dirname "$0")/../../scripts/deps.sh"
readme_apt=$(sed -n '/^sudo apt-get install cmake/,/^[^ ]/p' "$(dirname "$0")/../../README.md" | head -3)
for p in "${BUILD_PACKAGES[@]}" dpkg-dev file; do
    grep -qw -- "$p" <<<"$readme_apt" || fail "the README's packaging apt-get line lacks $p: $readme_apt"
done

# The licence: machine-readable, and the LICENSE's terms word for word.
copyright=$tmp/root/usr/share/doc/packetscopia/copyright
grep -qx 'License: MIT' "$copyright" || fail "the copyright file names no MIT licence"
sed -n '/^License: MIT$/,/^$/{/^ /p}' "$copyright" | sed 's/^ //; s/^\.$//' >"$tmp/terms"
sed -n '/^Permission/,$p' "$(dirname "$0")/../../LICENSE" | cmp -s - "$tmp/terms" ||
    fail "the copyright file's MIT terms are not those of LICENSE: $(diff <(sed -n '/^Permission/,$p' "$(dirname "$0")/../../LICENSE") "$tmp/terms")"
grep -q '<project_license>MIT</project_license>' "$tmp/root/usr/share/metainfo/$id.metainfo.xml" ||
    fail "the AppStream record's project_license is not MIT"
out=$(appstreamcli validate --no-net "$tmp/root/usr/share/metainfo/$id.metainfo.xml" 2>&1) || fail "appstreamcli: $out"
! grep -E '^(E|W):' <<<"$out" || fail "appstreamcli: $out"

# Hardening of both binaries, as installed: relocations resolved at start
# and then read-only, a stack protector and fortified libc calls; lintian
# (its information tags too) has nothing to say about it.
if [ "$hardened" = hardened ]; then
    for bin in usr/bin/packetscopia "${helper#./}"; do
        f=$tmp/root/$bin
        dynamic=$(readelf -dW "$f")
        grep -Eq '\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*NOW' <<<"$dynamic" || fail "$bin: no BIND_NOW"
        grep -q '(FLAGS_1).*PIE' <<<"$dynamic" || fail "$bin: not PIE"
        readelf -lW "$f" | grep -q GNU_RELRO || fail "$bin: no GNU_RELRO"
        ! readelf -lW "$f" | grep GNU_STACK | grep -q RWE || fail "$bin: executable stack"
        symbols=$(readelf --dyn-syms -W "$f")
        grep -q ' __stack_chk_fail' <<<"$symbols" || fail "$bin: no stack protector"
        grep -Eq ' __[a-z0-9_]+_chk(@|$)' <<<"$symbols" || fail "$bin: no fortified libc call"
        echo "hardened: $bin: BIND_NOW, GNU_RELRO, PIE, $(grep -Eo ' __[a-z0-9_]+_chk' <<<"$symbols" | sort -u | tr -d ' ' | grep -v '^__stack_chk$' | tr '\n' ' ')"
    done
    lintian --display-info "$deb" >"$tmp/lintian-info.log" 2>&1 || true
    ! grep hardening- "$tmp/lintian-info.log" || fail "lintian's hardening tags"
fi

# The extracted program starts: wait until its window is drawn, then end it.
mkdir -m 700 "$tmp/runtime"
mkfifo "$tmp/log"
env -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS QT_QPA_PLATFORM=offscreen \
    XDG_RUNTIME_DIR="$tmp/runtime" QT_LOGGING_RULES="qt.widgets.painting=true" \
    "$tmp/root/usr/bin/packetscopia" >/dev/null 2>"$tmp/log" &
pid=$!
exec 3<"$tmp/log"
await_drawn_window 3 60 || fail "the extracted program drew no window"
kill -0 "$pid" 2>/dev/null || fail "the extracted program ended by itself"
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
pid=
[ "$status" -eq 143 ] || fail "the extracted program ended with status $status, not by the signal"
# As root in CI: the package installed for real, its helper's capability
# checked, and the package purged again whatever happens.
if [ -n "${CI:-}" ] && [ "$(id -u)" -eq 0 ]; then
    dpkg -s packetscopia >/dev/null 2>&1 && fail "packetscopia is installed already: not touching it"
    purge() { apt-get purge -y -o DPkg::Lock::Timeout=120 packetscopia >/dev/null 2>&1 || true; cleanup; }
    trap purge EXIT
    cp "$deb" "$tmp/install.deb"
    chmod 644 "$tmp/install.deb"
    chmod 755 "$tmp"
    apt-get install -y -o DPkg::Lock::Timeout=120 "$tmp/install.deb" >"$tmp/apt.log" 2>&1 ||
        { cat "$tmp/apt.log"; fail "apt-get install"; }
    caps=$(getcap "${helper#.}")
    [[ $caps == *cap_net_raw=ep* ]] || fail "installed helper has no cap_net_raw: '$caps'"
    [ -z "$(getcap /usr/bin/packetscopia)" ] || fail "the program itself holds a capability"
fi
echo "package $(basename "$deb") checked"
