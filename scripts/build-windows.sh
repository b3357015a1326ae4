#!/usr/bin/env bash
# Cross-builds Velmora for 64-bit Windows (10 and later) on Debian 12 and leaves what a user
# downloads in build-windows/ (or the folder given): velmora-<version>-windows-x64.zip, the
# portable folder, and velmora-<version>-windows-x64.msi, the installer.
#
# The toolchain (MinGW-w64, Qt for Windows, SQLite, libpq) comes from scripts/windows-toolchain.sh,
# which builds it when it is not there yet. The portable folder is staged in
# build-windows/stage/velmora/: the program, Qt's libraries and the plugins it loads
# (platforms/qwindows, sqldrivers, styles; printing is inside Qt6PrintSupport.dll in Qt 6),
# sqlite3.dll, which the SQLite driver and the journal share, libpq for the journal server, the
# compiler's runtime and Qt's Russian translation.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-windows}
triplet=x86_64-w64-mingw32

say() { echo "build-windows: $*" >&2; }
die() {
    say "$*"
    exit 1
}

# Beside the toolchain's own packages: Qt's translations and zip.
"$root/scripts/install-missing.sh" qt6-translations-l10n zip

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
# The journal's keys too, which the program does not use yet: they must build for Windows as well.
cmake --build "$build" --target velmora velmora_vault

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || die "no project version in $build/CMakeCache.txt"

# --- the portable folder -------------------------------------------------------------------------

stage=$build/stage/velmora
rm -rf "$stage"
mkdir -p "$stage"/{platforms,sqldrivers,styles,translations}

"$triplet-strip" -o "$stage/velmora.exe" "$build/velmora.exe"
for dll in Qt6Core Qt6Gui Qt6Widgets Qt6Network Qt6Sql Qt6PrintSupport \
    libgcc_s_seh-1 libstdc++-6 libwinpthread-1 libpq sqlite3; do
    cp "$prefix/bin/$dll.dll" "$stage/"
done
cp "$prefix/plugins/platforms/qwindows.dll" "$stage/platforms/"
cp "$prefix/plugins/sqldrivers/qsqlite.dll" "$prefix/plugins/sqldrivers/qsqlpsql.dll" \
    "$stage/sqldrivers/"
cp "$prefix/plugins/styles/qwindowsvistastyle.dll" "$stage/styles/"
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
