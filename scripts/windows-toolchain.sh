#!/usr/bin/env bash
# Makes the toolchain that cross-builds Velmora for 64-bit Windows (10 and later) with Debian's
# MinGW-w64: Qt 6.4.2 (qtbase) with SQLite 3.40.1 (FTS5) as sqlite3.dll, libpq from Debian's
# postgresql-15, and Qt's SQLite and PostgreSQL drivers against them, and libsodium from
# Debian's source as a static library, and zxcvbn and libargon2 likewise, all in
# /opt/velmora-mingw64. Prints that folder last.
#
# Qt and SQLite come from the ready copy in ../shared/toolchains beside the checkout when it is
# there (checked against its recorded checksum), else from an archive this script built earlier,
# else they are built here from Debian's sources (slow: about 50 minutes on 2 cores).
# sqlite3.dll, libpq, the two drivers, libsodium, zxcvbn and libargon2 are built here (a few minutes) and kept in a cache
# folder keyed by their versions and by these build steps; when everything is in place already,
# the script does nothing.
#
#   VELMORA_TOOLCHAIN_CACHE   the cache folder (default /var/cache/velmora-toolchain)
#   VELMORA_SHARED_TOOLCHAINS the ready copy's folder (default <checkout>/../shared/toolchains)
source "$(dirname "$0")/fail-loudly.sh"

root=$(cd "$(dirname "$0")/.." && pwd)
cache=${VELMORA_TOOLCHAIN_CACHE:-/var/cache/velmora-toolchain}
shared=${VELMORA_SHARED_TOOLCHAINS:-$root/../shared/toolchains}
[ ! -d "$shared" ] || shared=$(cd "$shared" && pwd)
prefix=/opt/velmora-mingw64 # fixed: Qt's CMake files and qt.conf name it
qt_version=6.4.2
qt_source_version=6.4.2+dfsg-10
sqlite_version=3.40.1
pg_source=postgresql-15
triplet=x86_64-w64-mingw32
jobs=$(nproc)

say() { echo "windows-toolchain: $*" >&2; }
die() {
    say "$*"
    exit 1
}

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

# A folder this user can write, made with sudo when its parent is not writable
own_dir() {
    mkdir -p "$1" 2>/dev/null || {
        $sudo mkdir -p "$1"
        $sudo chown "$(id -u):$(id -g)" "$1"
    }
    [ -w "$1" ] || die "cannot write to $1"
}

# --- packages ------------------------------------------------------------------------------------

packages=(
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-tools binutils-mingw-w64-x86-64
    cmake ninja-build make qt6-base-dev qt6-base-private-dev
    dpkg-dev perl bison flex tcl xz-utils autoconf automake libtool
)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    say "installing: ${missing[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The versions of Debian's source packages built here, with apt made ready to fetch them
looked_up=$("$root/scripts/debian-sources.sh" "$pg_source" libsodium zxcvbn-c argon2 sqlite3) ||
    die "Debian's source packages cannot be looked up (scripts/debian-sources.sh said why above)"
declare -A source_versions
while read -r package version; do
    source_versions[$package]=$version
done <<<"$looked_up"
source_version() { echo "${source_versions[$1]}"; }
pg_version=$(source_version "$pg_source")
pg_upstream=${pg_version%%-*}
sodium_version=$(source_version libsodium)
sodium_upstream=${sodium_version%%-*}
zxcvbn_version=$(source_version zxcvbn-c)
zxcvbn_upstream=${zxcvbn_version%%-*}
argon2_version=$(source_version argon2)
argon2_upstream=${argon2_version%%-*}

# --- build steps ---------------------------------------------------------------------------------

# Fetches one of Debian's source packages into the cache's src/ (once) and prints its folder
fetch_source() { # package version folder
    local src=$cache/src
    own_dir "$src"
    if [ ! -d "$src/$3" ]; then
        say "fetching Debian's $1 $2 source"
        (cd "$src" && apt-get source -qq "$1=$2" >/dev/null)
    fi
    [ -d "$src/$3" ] || die "no $src/$3 after apt-get source $1=$2"
    echo "$src/$3"
}

# SQLite's amalgamation from Debian's full source, as a static library for the Qt driver and the
# journal's own calls (FTS5 for the name index)
build_sqlite() { # work-folder prefix
    local src
    src=$(fetch_source sqlite3 "$(source_version sqlite3)" "sqlite3-$sqlite_version")
    rm -rf "$1/sqlite" && mkdir -p "$1/sqlite" "$2/include" "$2/lib"
    (cd "$1/sqlite" && "$src/configure" >/dev/null && make sqlite3.c >/dev/null)
    "$triplet-gcc-posix" -O2 -DSQLITE_ENABLE_FTS5 -DSQLITE_ENABLE_COLUMN_METADATA \
        -DSQLITE_THREADSAFE=1 -DSQLITE_SECURE_DELETE -c "$1/sqlite/sqlite3.c" -o "$1/sqlite/sqlite3.o"
    rm -f "$2/lib/libsqlite3.a"
    "$triplet-ar" rcs "$2/lib/libsqlite3.a" "$1/sqlite/sqlite3.o"
    cp "$1/sqlite/sqlite3.h" "$src/src/sqlite3ext.h" "$2/include/"
}

# The CMake toolchain file: MinGW-w64 with the POSIX thread model, the host's headers and
# libraries out of reach
write_toolchain_file() { # file prefix
    cat >"$1" <<TC
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER $triplet-gcc-posix)
set(CMAKE_CXX_COMPILER $triplet-g++-posix)
set(CMAKE_RC_COMPILER $triplet-windres)
set(CMAKE_FIND_ROOT_PATH /usr/$triplet $2)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
TC
}

# Qt's qtbase from Debian's source into the prefix, with SQLite, then packed as an archive like
# the ready copy. The work folder's name has 8 characters, as /usr/src has: the build paths Qt
# leaves inside its files are rewritten to /usr/src in place, keeping every length.
build_qt() { # archive-folder
    local work=/tmp/vqt src
    [ ${#work} -eq 8 ] || die "the Qt work folder's name must have 8 characters"
    src=$(fetch_source qt6-base "$qt_source_version" "qt6-base-${qt_source_version%-*}")
    rm -rf "$work" "$prefix"
    mkdir -p "$work"
    own_dir "$prefix"
    build_sqlite "$work" "$prefix"
    write_toolchain_file "$work/mingw64.cmake" "$prefix"
    cp "$work/mingw64.cmake" "$prefix/mingw64.cmake"
    mkdir "$work/qt"
    (cd "$work/qt" && "$src/configure" -xplatform win32-g++ -device-option CROSS_COMPILE=$triplet- \
        -qt-host-path /usr -prefix "$prefix" -release -nomake examples -nomake tests \
        -no-opengl -no-dbus -no-icu -no-feature-vulkan -no-feature-tabletevent \
        -qt-zlib -qt-libpng -qt-libjpeg -qt-freetype -qt-harfbuzz -qt-pcre -qt-doubleconversion \
        -no-sql-psql -no-sql-mysql -no-sql-odbc -sql-sqlite -system-sqlite -schannel -no-openssl \
        -- -DCMAKE_TOOLCHAIN_FILE="$work/mingw64.cmake" \
        -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
        -DQt6HostInfo_DIR=/usr/lib/x86_64-linux-gnu/cmake/Qt6HostInfo \
        -DSQLite3_INCLUDE_DIR="$prefix/include" -DSQLite3_LIBRARY="$prefix/lib/libsqlite3.a")
    cmake --build "$work/qt" --parallel "$jobs"
    cmake --install "$work/qt"
    local gcc_dir=/usr/lib/gcc/$triplet/12-posix
    cp "$gcc_dir/libstdc++-6.dll" "$gcc_dir/libgcc_s_seh-1.dll" "/usr/$triplet/lib/libwinpthread-1.dll" \
        "$prefix/bin/"
    sed -i 's|set(__qt_initially_configured_toolchain_file ".*")|set(__qt_initially_configured_toolchain_file "${CMAKE_CURRENT_LIST_DIR}/../../../mingw64.cmake")|' \
        "$prefix/lib/cmake/Qt6/qt.toolchain.cmake"
    grep -rl "$work/" "$prefix" | xargs -r perl -pi -e "s|\Q$work/\E|/usr/src/|g"
    mkdir -p "$1"
    tar -C "$(dirname "$prefix")" -cJf "$1/qt6-mingw64.tar.xz" "$(basename "$prefix")"
    (cd "$1" && sha256sum qt6-mingw64.tar.xz >qt6-mingw64.tar.xz.sha256)
    rm -rf "$work"
}

# libpq from Debian's PostgreSQL source, cross-built: src/port, src/common and
# src/interfaces/libpq only. No OpenSSL, zlib, readline, ICU, GSSAPI or LDAP; SSPI stays on.
build_libpq() { # work-folder overlay
    local src b=$1/postgresql
    src=$(fetch_source "$pg_source" "$pg_version" "$pg_source-$pg_upstream")
    rm -rf "$b" && mkdir -p "$b"
    (cd "$b" && "$src/configure" --host=$triplet --prefix=/ \
        CC="$triplet-gcc-posix" AR="$triplet-ar" RANLIB="$triplet-ranlib" \
        DLLTOOL="$triplet-dlltool" DLLWRAP="$triplet-dllwrap" WINDRES="$triplet-windres" \
        --without-readline --without-zlib --without-icu --without-openssl --without-gssapi \
        --without-ldap --without-llvm --disable-nls >configure.log 2>&1) ||
        die "libpq: configure failed, see $b/config.log"
    # src/port and src/common as frontend libraries only (not the server's variants)
    {
        make -C "$b/src/backend" generated-headers &&
            make -C "$b/src/port" -j"$jobs" libpgport.a libpgport_shlib.a &&
            make -C "$b/src/common" -j"$jobs" libpgcommon.a libpgcommon_shlib.a &&
            make -C "$b/src/interfaces/libpq" -j"$jobs" all-shared-lib SHLIB_PREREQS=
    } >"$b/make.log" 2>&1 || die "libpq: make failed, see $b/make.log"
    mkdir -p "$2/bin" "$2/lib" "$2/include"
    cp "$b/src/interfaces/libpq/libpq.dll" "$2/bin/"
    cp "$b/src/interfaces/libpq/libpq.a" "$2/lib/libpq.dll.a"
    cp "$src/src/interfaces/libpq/libpq-fe.h" "$src/src/interfaces/libpq/libpq-events.h" \
        "$src/src/include/postgres_ext.h" "$b/src/include/pg_config_ext.h" \
        "$b/src/include/pg_config.h" "$2/include/"
    "$triplet-strip" --strip-unneeded "$2/bin/libpq.dll"
}

# SQLite as one shared library, sqlite3.dll, from the static library Qt was built with (same
# version, same options), with its import library. The SQLite driver and the journal's own calls
# then share one SQLite: with a copy in each, the journal's calls would work on the driver's
# connection with the other copy's locks, memory and state.
build_sqlite_dll() { # work-folder overlay
    mkdir -p "$2/bin" "$2/lib"
    "$triplet-gcc-posix" -shared -o "$2/bin/sqlite3.dll" \
        -Wl,--whole-archive "$prefix/lib/libsqlite3.a" -Wl,--no-whole-archive \
        -Wl,--export-all-symbols -Wl,--out-implib,"$2/lib/libsqlite3.dll.a" ||
        die "sqlite3.dll: link failed"
    "$triplet-strip" --strip-unneeded "$2/bin/sqlite3.dll"
    # Read whole before grep: grep -q stopping early would fail the pipe under pipefail.
    local table
    table=$("$triplet-objdump" -p "$2/bin/sqlite3.dll")
    grep -q "sqlite3_prepare_v2$" <<<"$table" || die "sqlite3.dll exports no sqlite3_prepare_v2"
}

# Qt's SQL drivers against those: the SQLite driver (qsqlite.dll) against sqlite3.dll, in place
# of the ready copy's, which holds a SQLite of its own, and the PostgreSQL driver (qsqlpsql.dll)
# against libpq; qtbase's src/plugins/sqldrivers as a project of its own against the Windows Qt
# in the prefix
build_sql_drivers() { # work-folder overlay
    local src b=$1/sqldrivers
    src=$(fetch_source qt6-base "$qt_source_version" "qt6-base-${qt_source_version%-*}")
    rm -rf "$b"
    cmake -S "$src/src/plugins/sqldrivers" -B "$b" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$prefix/mingw64.cmake" -DCMAKE_PREFIX_PATH="$prefix" \
        -DQT_HOST_PATH=/usr -DCMAKE_INSTALL_PREFIX="$b/install" \
        -DFEATURE_sql_psql=ON -DFEATURE_sql_sqlite=ON -DFEATURE_system_sqlite=ON \
        -DSQLite3_INCLUDE_DIR="$prefix/include" -DSQLite3_LIBRARY="$2/lib/libsqlite3.dll.a" \
        -DFEATURE_sql_odbc=OFF \
        -DFEATURE_sql_mysql=OFF -DFEATURE_sql_oci=OFF -DFEATURE_sql_db2=OFF -DFEATURE_sql_ibase=OFF \
        -DPostgreSQL_INCLUDE_DIR="$2/include" -DPostgreSQL_LIBRARY="$2/lib/libpq.dll.a" \
        >"$1/sqldrivers.log" 2>&1 || die "SQL drivers: configure failed, see $1/sqldrivers.log"
    cmake --build "$b" --parallel "$jobs" >>"$1/sqldrivers.log" 2>&1 ||
        die "SQL drivers: build failed, see $1/sqldrivers.log"
    local name dll
    mkdir -p "$2/plugins/sqldrivers"
    for name in qsqlpsql qsqlite; do
        dll=$(find "$b" -name "$name.dll" -print -quit)
        [ -n "$dll" ] || die "SQL drivers: no $name.dll in $b"
        cp "$dll" "$2/plugins/sqldrivers/"
        "$triplet-strip" --strip-unneeded "$2/plugins/sqldrivers/$name.dll"
    done
    local imports
    imports=$("$triplet-objdump" -p "$2/plugins/sqldrivers/qsqlite.dll")
    grep -q "DLL Name: sqlite3.dll" <<<"$imports" || die "SQL drivers: qsqlite.dll does not use sqlite3.dll"
}

# libsodium from Debian's source, as a static library linked into the program (SODIUM_STATIC):
# one DLL fewer to ship. Without -fstack-protector, whose MinGW runtime (libssp) would have to
# be linked and shipped as well; the program's own code is built the same way.
build_libsodium() { # work-folder overlay
    local src b=$1/libsodium
    src=$(fetch_source libsodium "$sodium_version" "libsodium-$sodium_upstream")
    # Debian's source is the project's tree, without a configure script: made here, offline.
    if [ ! -x "$src/configure" ]; then
        (cd "$src" && autoreconf -fi >"$1/libsodium-autoreconf.log" 2>&1) ||
            die "libsodium: autoreconf failed, see $1/libsodium-autoreconf.log"
    fi
    rm -rf "$b" && mkdir -p "$b"
    (cd "$b" && "$src/configure" --host=$triplet --prefix=/ --disable-shared --enable-static \
        --disable-ssp CC="$triplet-gcc-posix" AR="$triplet-ar" RANLIB="$triplet-ranlib" \
        >configure.log 2>&1) || die "libsodium: configure failed, see $b/config.log"
    {
        make -C "$b" -j"$jobs" && make -C "$b" install DESTDIR="$2"
    } >"$b/make.log" 2>&1 || die "libsodium: make failed, see $b/make.log"
    [ -f "$2/lib/libsodium.a" ] && [ -f "$2/include/sodium.h" ] || die "libsodium: nothing installed"
    rm -rf "$2/lib/pkgconfig" "$2/lib/libsodium.la"
}

# zxcvbn from Debian's zxcvbn-c source, as a static library linked into the program, its
# dictionaries compiled in: the generator that makes them from the word lists runs here, on the
# build machine, and only the library is cross-built.
build_zxcvbn() { # work-folder overlay
    local src b=$1/zxcvbn
    src=$(fetch_source zxcvbn-c "$zxcvbn_version" "zxcvbn-c-$zxcvbn_upstream")
    rm -rf "$b" && cp -R "$src" "$b"
    # On Windows the source includes a precompiled header of Visual Studio's, empty here.
    : >"$b/stdafx.h"
    make -C "$b" libzxcvbn.a CC="$triplet-gcc-posix" AR="$triplet-ar" CXX_FOR_BUILD=g++ \
        CFLAGS="-O2" >"$1/zxcvbn.log" 2>&1 || die "zxcvbn: make failed, see $1/zxcvbn.log"
    mkdir -p "$2/lib" "$2/include"
    cp "$b/libzxcvbn.a" "$2/lib/"
    cp "$b/zxcvbn.h" "$2/include/"
    local symbols
    symbols=$("$triplet-nm" "$2/lib/libzxcvbn.a")
    grep -q " T ZxcvbnMatch$" <<<"$symbols" || die "zxcvbn: libzxcvbn.a has no ZxcvbnMatch"
}

# libargon2 from Debian's argon2 source, as a static library linked into the program: its own
# Makefile with the cross compiler, its SSE2 code as Debian builds it for x86-64, and its lanes in
# Windows threads (_beginthreadex, which MinGW's C runtime has). Only its objects are made with
# the Makefile: it would archive them with the build machine's ar, not MinGW's.
build_libargon2() { # work-folder overlay
    local src b=$1/argon2
    src=$(fetch_source argon2 "$argon2_version" "argon2-$argon2_upstream")
    rm -rf "$b" && cp -R "$src" "$b"
    local objects=(src/argon2.o src/core.o src/blake2/blake2b.o src/thread.o src/encoding.o src/opt.o)
    make -C "$b" "${objects[@]}" CC="$triplet-gcc-posix" OPTTARGET=x86-64 >"$1/argon2.log" 2>&1 ||
        die "libargon2: make failed, see $1/argon2.log"
    (cd "$b" && "$triplet-ar" rcs libargon2.a "${objects[@]}") || die "libargon2: ar failed"
    mkdir -p "$2/lib" "$2/include"
    cp "$b/libargon2.a" "$2/lib/"
    cp "$b/include/argon2.h" "$2/include/"
    local symbols
    symbols=$("$triplet-nm" "$2/lib/libargon2.a")
    grep -q " T argon2_ctx$" <<<"$symbols" || die "libargon2: libargon2.a has no argon2_ctx"
}

# --- the cache key -------------------------------------------------------------------------------

short_hash() { sha256sum | cut -c1-10; }
shared_sum=""
if [ -f "$shared/qt6-mingw64.tar.xz" ]; then
    [ -f "$shared/qt6-mingw64.tar.xz.sha256" ] ||
        die "$shared/qt6-mingw64.tar.xz has no recorded checksum (qt6-mingw64.tar.xz.sha256)"
    shared_sum=$(awk '{print $1; exit}' "$shared/qt6-mingw64.tar.xz.sha256")
    qt_origin="ready copy $shared_sum"
elif [ -f "$shared/build-qt6-mingw.sh" ]; then
    qt_origin="built here by $(sha256sum <"$shared/build-qt6-mingw.sh" | short_hash)"
else
    qt_origin="built here $(declare -f build_qt build_sqlite write_toolchain_file | short_hash)"
fi
steps=$( {
    echo "$qt_origin"
    declare -f build_libpq build_sqlite_dll build_sql_drivers
} | short_hash)
key=qt$qt_version-sqlite$sqlite_version-pq$pg_version-$steps
dir=$cache/$key
# libsodium in a cache folder of its own: adding it did not make the rest be built again.
sodium_key=sodium$sodium_version-$(declare -f build_libsodium | short_hash)
sodium_dir=$cache/$sodium_key
zxcvbn_key=zxcvbn$zxcvbn_version-$(declare -f build_zxcvbn | short_hash)
zxcvbn_dir=$cache/$zxcvbn_key
argon2_key=argon2$argon2_version-$(declare -f build_libargon2 | short_hash)
argon2_dir=$cache/$argon2_key

if [ -f "$dir/complete" ] && [ -f "$sodium_dir/complete" ] && [ -f "$zxcvbn_dir/complete" ] &&
    [ -f "$argon2_dir/complete" ] &&
    [ "$(cat "$prefix/.velmora-toolchain" 2>/dev/null)" = "$key $sodium_key $zxcvbn_key $argon2_key" ]; then
    echo "$prefix"
    exit 0
fi
own_dir "$cache"
say "making $key, $sodium_key, $zxcvbn_key and $argon2_key in $cache"

# --- Qt and SQLite into the prefix ---------------------------------------------------------------

# Unpacks a checked archive into the prefix, unless that very archive is unpacked there already
unpack_qt() { # archive sum
    if [ "$(cat "$prefix/.velmora-qt.sha256" 2>/dev/null)" = "$2" ]; then
        return
    fi
    say "checking $1"
    local actual
    actual=$(sha256sum "$1" | awk '{print $1}')
    [ "$actual" = "$2" ] || die "$1 does not match its recorded checksum
  recorded: $2
  actual:   $actual
refusing to use it: replace the archive with a good copy, or remove it to build Qt here"
    say "unpacking it to $prefix"
    rm -rf "$prefix" 2>/dev/null || $sudo rm -rf "$prefix"
    own_dir "$prefix"
    tar -C "$(dirname "$prefix")" -xJf "$1"
    echo "$2" >"$prefix/.velmora-qt.sha256"
}

if [ -n "$shared_sum" ]; then
    unpack_qt "$shared/qt6-mingw64.tar.xz" "$shared_sum"
else
    qt_dir=$cache/qt$qt_version-sqlite$sqlite_version-$(echo "$qt_origin" | short_hash)
    if [ ! -f "$qt_dir/qt6-mingw64.tar.xz.sha256" ]; then
        if [ -f "$shared/build-qt6-mingw.sh" ]; then
            say "no ready copy: building Qt with $shared/build-qt6-mingw.sh (about 50 minutes)"
            mkdir -p "$qt_dir"
            cp "$shared/build-qt6-mingw.sh" "$qt_dir/" # it packs beside itself
            $sudo bash "$qt_dir/build-qt6-mingw.sh"
        else
            say "no ready copy: building Qt from Debian's source (about 50 minutes)"
            build_qt "$qt_dir"
        fi
    fi
    unpack_qt "$qt_dir/qt6-mingw64.tar.xz" "$(awk '{print $1; exit}' "$qt_dir/qt6-mingw64.tar.xz.sha256")"
fi
[ -f "$prefix/mingw64.cmake" ] && [ -f "$prefix/bin/Qt6Sql.dll" ] || die "no Qt in $prefix"

# --- libpq and the PostgreSQL driver, kept in the cache ------------------------------------------

if [ ! -f "$dir/complete" ]; then
    rm -rf "$dir"
    mkdir -p "$dir/build"
    say "building libpq $pg_version"
    build_libpq "$dir/build" "$dir/overlay"
    say "making sqlite3.dll"
    build_sqlite_dll "$dir/build" "$dir/overlay"
    say "building Qt's SQLite and PostgreSQL drivers"
    build_sql_drivers "$dir/build" "$dir/overlay"
    rm -rf "$dir/build"
    date -u +%FT%TZ >"$dir/complete"
fi
if [ ! -f "$sodium_dir/complete" ]; then
    rm -rf "$sodium_dir"
    mkdir -p "$sodium_dir/build"
    say "building libsodium $sodium_version"
    build_libsodium "$sodium_dir/build" "$sodium_dir/overlay"
    rm -rf "$sodium_dir/build"
    date -u +%FT%TZ >"$sodium_dir/complete"
fi
if [ ! -f "$zxcvbn_dir/complete" ]; then
    rm -rf "$zxcvbn_dir"
    mkdir -p "$zxcvbn_dir/build"
    say "building zxcvbn $zxcvbn_version"
    build_zxcvbn "$zxcvbn_dir/build" "$zxcvbn_dir/overlay"
    rm -rf "$zxcvbn_dir/build"
    date -u +%FT%TZ >"$zxcvbn_dir/complete"
fi
if [ ! -f "$argon2_dir/complete" ]; then
    rm -rf "$argon2_dir"
    mkdir -p "$argon2_dir/build"
    say "building libargon2 $argon2_version"
    build_libargon2 "$argon2_dir/build" "$argon2_dir/overlay"
    rm -rf "$argon2_dir/build"
    date -u +%FT%TZ >"$argon2_dir/complete"
fi
cp -R "$dir/overlay/." "$prefix/"
cp -R "$sodium_dir/overlay/." "$prefix/"
cp -R "$zxcvbn_dir/overlay/." "$prefix/"
cp -R "$argon2_dir/overlay/." "$prefix/"
echo "$key $sodium_key $zxcvbn_key $argon2_key" >"$prefix/.velmora-toolchain"
echo "$prefix"
