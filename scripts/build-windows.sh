#!/usr/bin/env bash
# Cross-builds Velmora for 64-bit Windows (10 and later) on Debian 12 and leaves what a user
# downloads in build-windows/ (or the folder given): velmora-<version>-windows-x64.zip, the
# portable folder, and velmora-<version>-windows-x64.msi, the installer.
#
# The toolchain (MinGW-w64, Qt for Windows, SQLite, libpq) comes from scripts/windows-toolchain.sh,
# which builds it when it is not there yet. The portable folder is staged in
# build-windows/stage/velmora/: the program, Qt's libraries and the plugins it loads
# (platforms/qwindows, sqldrivers, styles, imageformats/qjpeg for the About picture; printing is
# inside Qt6PrintSupport.dll in Qt 6),
# sqlite3.dll, which the SQLite driver and the journal share, libpq for the journal server, the
# compiler's runtime and Qt's Russian translation.
source "$(dirname "$0")/fail-loudly.sh"

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-windows}
triplet=x86_64-w64-mingw32

say() { echo "build-windows: $*" >&2; }
die() {
    say "$*"
    exit 1
}

# Beside the toolchain's own packages: Qt's translations, zip, and file for the plugin check.
"$root/scripts/install-missing.sh" qt6-translations-l10n zip file

prefix=$("$root/scripts/windows-toolchain.sh")
[ -f "$prefix/mingw64.cmake" ] || die "the toolchain in '$prefix' has no mingw64.cmake"

launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$prefix/mingw64.cmake" -DCMAKE_PREFIX_PATH="$prefix" \
    -DQT_HOST_PATH=/usr -DBUILD_TESTING=OFF -DVELMORA_BENCH=OFF "${launcher[@]}" \
    -DSQLite3_LIBRARY="$prefix/lib/libsqlite3.dll.a" -DSQLite3_INCLUDE_DIR="$prefix/include"
cmake --build "$build" --target velmora

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || die "no project version in $build/CMakeCache.txt"

# --- the portable folder -------------------------------------------------------------------------

stage=$build/stage/velmora
rm -rf "$stage"
mkdir -p "$stage"/{platforms,sqldrivers,styles,imageformats,translations}

"$triplet-strip" -o "$stage/velmora.exe" "$build/velmora.exe"
for dll in Qt6Core Qt6Gui Qt6Widgets Qt6Network Qt6Sql Qt6PrintSupport \
    libgcc_s_seh-1 libstdc++-6 libwinpthread-1 libpq sqlite3; do
    cp "$prefix/bin/$dll.dll" "$stage/"
done
cp "$prefix/plugins/platforms/qwindows.dll" "$stage/platforms/"
cp "$prefix/plugins/sqldrivers/qsqlite.dll" "$prefix/plugins/sqldrivers/qsqlpsql.dll" \
    "$stage/sqldrivers/"
cp "$prefix/plugins/styles/qwindowsvistastyle.dll" "$stage/styles/"
# The About picture is a JPEG, which QtGui reads only through this plugin.
cp "$prefix/plugins/imageformats/qjpeg.dll" "$stage/imageformats/"
# Qt looks for its translations in translations/ beside the program (its prefix on Windows).
cp /usr/share/qt6/translations/qtbase_ru.qm "$stage/translations/"
# The compiler's runtime keeps its symbols for nothing: about 20 MB of libstdc++'s.
"$triplet-strip" --strip-unneeded "$stage"/lib{gcc_s_seh-1,stdc++-6,winpthread-1}.dll

# Every library the program and its plugins import is either staged or Windows' own.
staged=$(find "$stage" -iname '*.dll' -printf '%f\n' | tr '[:upper:]' '[:lower:]')
while IFS= read -r binary; do
    while read -r needed; do
        lower=$(tr '[:upper:]' '[:lower:]' <<<"$needed")
        grep -qxF "$lower" <<<"$staged" && continue
        [ -e "/usr/$triplet/lib/lib${lower%.dll}.a" ] || [[ $lower == api-ms-win-* ]] ||
            [[ $lower == msvcrt.dll ]] || [[ $lower == winspool.drv ]] ||
            die "$(basename "$binary") needs $needed, which is neither staged nor Windows' own"
    done < <("$triplet-objdump" -p "$binary" | sed -n 's/^\s*DLL Name: //p')
done < <(find "$stage" -iname '*.dll' -o -iname '*.exe')

# Every plugin the program loads is in the folder. Qt loads plugins by name at run time, so no
# import names them and the check above cannot see one missing: a missing one shows only as a
# feature that quietly does nothing (a picture left blank, a journal that cannot open). They are
# found here from what the program holds: the windows' platform and style, the SQL drivers it
# asks for, and the pictures in its resources whose format QtGui does not read itself.
plugins=(platforms/qwindows.dll styles/qwindowsvistastyle.dll)
while read -r driver; do
    case $driver in
    QSQLITE) plugins+=(sqldrivers/qsqlite.dll) ;;
    QPSQL) plugins+=(sqldrivers/qsqlpsql.dll) ;;
    *) die "the program asks for the SQL driver $driver, which this script does not stage" ;;
    esac
done < <(grep -rhoE --include='*.cpp' 'addDatabase\(QStringLiteral\("[A-Z0-9]+"' \
    "$root"/{app,journal,server,ui,logic,platform} | sed -E 's/.*"([A-Z0-9]+)"/\1/' | sort -u)
while read -r picture; do
    case $(file -b --mime-type "$picture") in
    image/png | image/bmp | image/x-ms-bmp | image/x-portable-* | image/x-xbitmap | image/x-xpixmap) ;;
    image/jpeg) plugins+=(imageformats/qjpeg.dll) ;;
    image/gif) plugins+=(imageformats/qgif.dll) ;;
    image/vnd.microsoft.icon | image/x-icon) plugins+=(imageformats/qico.dll) ;;
    image/*) die "$(basename "$picture") is a picture whose format this script has no plugin for" ;;
    esac
done < <(find "$build" -path '*/.rcc/*.qrc' -exec sed -n 's|.*<file[^>]*>\(.*\)</file>.*|\1|p' {} + | sort -u)
for plugin in $(printf '%s\n' "${plugins[@]}" | sort -u); do
    [ -f "$stage/$plugin" ] || die "the program loads $plugin, which is not in $stage"
done

say "staged $(du -sh "$stage" | cut -f1) in $stage"

# --- what a user downloads -----------------------------------------------------------------------

name=velmora-$version-windows-x64
if [ -x "$root/scripts/windows-package.sh" ]; then
    "$root/scripts/windows-package.sh" "$stage" "$build" "$version"
else
    say "no scripts/windows-package.sh: the zip alone, without the installer"
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    cp -a "$stage" "$work/$name"
    if [ -f "$root/packaging/windows/README-ru.txt" ]; then
        cp "$root/packaging/windows/README-ru.txt" "$work/$name/README.txt"
    fi
    rm -f "$build/$name.zip"
    (cd "$work" && zip -q -r -X -9 "$build/$name.zip" "$name")
fi
ls -l "$build/$name".* >&2
