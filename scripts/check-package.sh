#!/usr/bin/env bash
# Builds the Debian package and checks it as a user's machine would meet it:
#   1. installs into a staging folder and validates the desktop file and the AppStream entry;
#   2. builds velmora_<version>_<arch>.deb with CPack and checks its control fields;
#   3. installs the .deb for real, starts /usr/bin/velmora on its own Xvfb + openbox desktop,
#      waits for the testee window and closes it;
#   4. removes the package again, whatever happened, so the machine is left as it was found.
# Usage: scripts/check-package.sh [build folder]   (default: build-package/; the tests' build/
#        is packaged as it stands, without building the program again)
source "$(dirname "$0")/fail-loudly.sh"
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-package}
build=$(mkdir -p "$build" && cd "$build" && pwd)

readonly APP_ID=org.velmora.Velmora
readonly JOURNAL_ID=org.velmora.Velmora.Journal # the journal window's launcher and icon
readonly ICON_SIZES=(16 22 24 32 48 64 128 256)

say() { printf '[check-package] %s\n' "$*"; }
die() { printf '[check-package] FAIL: %s\n' "$*" >&2; exit 1; }

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

is_installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

# What checking the package needs beyond scripts/setup.sh: the validators, dpkg-shlibdeps
# (dpkg-dev) and file(1), which CPack uses to find the programs to scan.
set_up()
{
    "$root/scripts/setup.sh"
    local missing=() p
    for p in desktop-file-utils appstream dpkg-dev file; do
        is_installed "$p" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    say "installing: ${missing[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# A Release build folder the tests have built already is packaged as it is, rather than built
# a second time; any other folder gets a Release build of the program alone.
build_program()
{
    if grep -qx 'CMAKE_BUILD_TYPE:STRING=Release' "$build/CMakeCache.txt" 2>/dev/null; then
        say "packaging the Release build in $build"
    else
        say "building in $build"
        cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
            -DVELMORA_BENCH=OFF >/dev/null
    fi
    cmake --build "$build"
}

# desktop_key <file> <key>: the value of an untranslated key of the [Desktop Entry] group.
desktop_key() { sed -n "s/^$2=//p" "$1" | head -n 1; }

check_staged_install()
{
    local stage="$build/stage"
    rm -rf "$stage"
    say "installing into $stage"
    DESTDIR="$stage" cmake --install "$build" --prefix /usr >/dev/null

    local usr="$stage/usr" desktop journal_desktop metainfo size id
    desktop="$usr/share/applications/$APP_ID.desktop"
    journal_desktop="$usr/share/applications/$JOURNAL_ID.desktop"
    metainfo="$usr/share/metainfo/$APP_ID.metainfo.xml"
    [ -x "$usr/bin/velmora" ] || die "bin/velmora is not installed"
    [ -f "$desktop" ] || die "the desktop file is not installed: $desktop"
    [ -f "$journal_desktop" ] || die "the journal's desktop file is not installed: $journal_desktop"
    [ -f "$metainfo" ] || die "the AppStream entry is not installed: $metainfo"
    for id in "$APP_ID" "$JOURNAL_ID"; do
        for size in "${ICON_SIZES[@]}"; do
            local png="$usr/share/icons/hicolor/${size}x${size}/apps/$id.png"
            [ -f "$png" ] || die "no ${size}x${size} icon: $png"
            file "$png" | grep -q "PNG image data, $size x $size," ||
                die "the ${size}x${size} icon is not a ${size}x${size} PNG: $(file -b "$png")"
        done
        [ -f "$usr/share/icons/hicolor/scalable/apps/$id.svg" ] || die "no scalable icon for $id"
    done
    cmp -s "$usr/share/icons/hicolor/48x48/apps/$APP_ID.png" \
        "$usr/share/icons/hicolor/48x48/apps/$JOURNAL_ID.png" &&
        die "the journal's icon is the same picture as the program's"

    say "validating the desktop file and the AppStream entry"
    desktop-file-validate "$desktop" || die "desktop-file-validate rejects $desktop"
    desktop-file-validate "$journal_desktop" || die "desktop-file-validate rejects $journal_desktop"
    appstreamcli validate --no-net "$metainfo" || die "appstreamcli rejects $metainfo"
    appstreamcli validate-tree --no-net "$stage" || die "appstreamcli rejects the installed tree"

    # The launcher must start what is installed and show the icon installed beside it.
    [ "$(desktop_key "$desktop" Exec)" = velmora ] || die "Exec= is not velmora"
    [ "$(desktop_key "$desktop" Icon)" = "$APP_ID" ] || die "Icon= is not $APP_ID"
    [ "$(desktop_key "$journal_desktop" Exec)" = "velmora --journal" ] ||
        die "the journal's Exec= is not velmora --journal"
    [ "$(desktop_key "$journal_desktop" Icon)" = "$JOURNAL_ID" ] ||
        die "the journal's Icon= is not $JOURNAL_ID"
    [ "$(desktop_key "$journal_desktop" Name)" = "Velmora — журнал результатов" ] ||
        die "the journal's Name= is not «Velmora — журнал результатов»"
    # The main entry's desktop action opens the journal window too.
    grep -q '^Actions=journal;$' "$desktop" || die "the main entry has no journal action"
    sed -n '/^\[Desktop Action journal\]$/,/^\[/p' "$desktop" | grep -q '^Exec=velmora --journal$' ||
        die "the journal action does not run velmora --journal"
    grep -q "<launchable type=\"desktop-id\">$APP_ID.desktop</launchable>" "$metainfo" ||
        die "the AppStream entry does not launch $APP_ID.desktop"
}

check_deb_fields()
{
    local deb=$1 version
    version=$(dpkg-deb -f "$deb" Version)
    say "checking $(basename "$deb")"
    [ "$(dpkg-deb -f "$deb" Package)" = velmora ] || die "the package is not named velmora"
    [ "$(dpkg-deb -f "$deb" Section)" = science ] || die "the section is not science"
    [ "$(dpkg-deb -f "$deb" Maintainer)" = "Velmora <team@velmora.example.org>" ] ||
        die "wrong maintainer: $(dpkg-deb -f "$deb" Maintainer)"
    grep -q "<release version=\"$version\"" "$build/stage/usr/share/metainfo/$APP_ID.metainfo.xml" ||
        die "the AppStream entry has no release $version"
    local depends need
    depends=$(dpkg-deb -f "$deb" Depends)
    for need in qt6-translations-l10n fonts-liberation2 libqt6widgets6 libqt6gui6 libqt6core6 \
        libqt6network6 libqt6sql6 libqt6sql6-sqlite libqt6sql6-psql libpq5; do
        grep -Eq "(^|, )$need( |,|$)" <<<"$depends" || die "Depends lacks $need: $depends"
    done
    local contents
    contents=$(dpkg-deb -c "$deb")
    grep -q " \./usr/bin/velmora$" <<<"$contents" || die "the package has no /usr/bin/velmora"
}

we_installed=0
remove_package()
{
    [ "$we_installed" -eq 1 ] || return 0
    say "removing the package"
    DEBIAN_FRONTEND=noninteractive $sudo apt-get remove -y -qq velmora >/dev/null ||
        say "FAIL: apt-get remove velmora failed"
    we_installed=0
}

on_exit()
{
    local status=$?
    trap - EXIT
    remove_package
    if is_installed velmora; then
        say "FAIL: velmora is still installed"
        status=1
    fi
    if [ "$status" -eq 0 ]; then say "passed"; else say "FAILED (exit $status)"; fi
    exit "$status"
}

# The installed program on an X server of its own: a script of its own, because the end-to-end
# helpers run the script that uses them again inside a session bus of its own.
start_installed_program()
{
    bash "$root/scripts/check-installed.sh" /usr/bin/velmora
}

set_up
build_program
check_staged_install

say "building the package"
rm -f "$build"/velmora_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
debs=("$build"/velmora_*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then die "expected one velmora_*.deb in $build"; fi
deb=${debs[0]}
check_deb_fields "$deb"

is_installed velmora && die "velmora is installed already; remove it first (apt-get remove velmora)"
trap on_exit EXIT
trap 'exit 143' INT TERM
say "installing $(basename "$deb")"
we_installed=1
(cd "$build" && DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "./$(basename "$deb")" >/dev/null)
[ -x /usr/bin/velmora ] || die "/usr/bin/velmora is not there after installing"
[ -f "/usr/share/applications/$APP_ID.desktop" ] || die "the desktop file is not there"

say "starting the installed program"
start_installed_program

remove_package
[ ! -e /usr/bin/velmora ] || die "/usr/bin/velmora is still there after removing the package"
