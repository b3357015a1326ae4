#!/usr/bin/env bash
# The Windows toolchain's look-up of Debian's source packages on a machine that never ran it:
# an apt configuration whose sources have no deb-src line and whose package lists are empty, as
# on a new machine. The look-up must add the line, fetch the lists and name each version, and
# touch nothing of the machine's own apt configuration. A second run finds everything in place.
#
# Usage: debian_sources.sh CHECKOUT   (needs root, as apt-get update does, and Debian's mirror)
set -euo pipefail
checkout=$1
[ "$(id -u)" -eq 0 ] || { echo "SKIP: apt-get update needs root"; exit 77; }

tmp=$(mktemp -d "${TMPDIR:-/tmp}/velmora-apt.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/etc/sources.list.d" "$tmp/lists/partial" "$tmp/cache/archives/partial"
# The machine's binary sources alone, without one deb-src line.
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.sources /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    case $f in
    *.sources) awk -v RS= -v ORS='\n\n' '!/Types:.*deb-src/' "$f" >"$tmp/etc/sources.list.d/${f##*/}" ;;
    *) grep -v '^deb-src ' "$f" >"$tmp/etc/${f#/etc/apt/}" || true ;;
    esac
done
touch "$tmp/etc/sources.list"
cat >"$tmp/apt.conf" <<CONF
Dir::Etc::SourceList "$tmp/etc/sources.list";
Dir::Etc::SourceParts "$tmp/etc/sources.list.d";
Dir::State::Lists "$tmp/lists";
Dir::Cache "$tmp/cache";
CONF
export APT_CONFIG=$tmp/apt.conf
fail() { echo "FAIL: $*" >&2; exit 1; }

machine_before=$(find /etc/apt -type f -printf '%p %s %T@\n' | sort)

# With nothing listed yet, apt-cache itself fails: the look-up must go on past that.
if apt-cache showsrc libsodium >/dev/null 2>&1; then
    fail "the empty configuration already knows Debian's sources; the test shows nothing"
fi

check_versions() { # what the look-up printed
    for package in postgresql-15 libsodium; do
        grep -Eq "^$package [0-9][^ ]*$" <<<"$1" || fail "no version of $package in: $1"
    done
}

for run in first second; do
    echo "--- $run run"
    out=$("$checkout/scripts/debian-sources.sh" postgresql-15 libsodium 2>"$tmp/stderr") ||
        fail "the $run run failed: $(cat "$tmp/stderr")"
    cat "$tmp/stderr"
    check_versions "$out"
    grep -rqs "^Types:.*deb-src" "$tmp/etc/sources.list.d" || fail "no deb-src line was added"
    if [ $run = second ] && grep -q "updating" "$tmp/stderr"; then
        fail "the second run fetched the lists again"
    fi
done

[ "$(find /etc/apt -type f -printf '%p %s %T@\n' | sort)" = "$machine_before" ] ||
    fail "the machine's own apt configuration was changed"

# A package Debian does not have is named, and the look-up fails with a reason.
if out=$("$checkout/scripts/debian-sources.sh" velmora-no-such-source 2>&1); then
    fail "an unknown source package was looked up without an error: $out"
fi
grep -q "apt knows no source of velmora-no-such-source" <<<"$out" || fail "no reason given: $out"
echo "passed"
