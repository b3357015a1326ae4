#!/usr/bin/env bash
# Prints "PACKAGE VERSION" for each Debian source package named, the newest version apt knows,
# first making sure that apt can know them: a deb-src line beside the usual ones, added where
# there is none, and package lists that hold the sources, fetched where they do not.
#
# Usage: scripts/debian-sources.sh PACKAGE...
# It reads apt's own configuration, so APT_CONFIG points it at another one (its test does).
source "$(dirname "$0")/fail-loudly.sh"

say() { echo "debian-sources: $*" >&2; }
die() {
    say "$*"
    exit 1
}
[ $# -gt 0 ] || die "usage: $0 PACKAGE..."

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

source_list="" source_parts=""
eval "$(apt-config shell source_list Dir::Etc::sourcelist/f source_parts Dir::Etc::sourceparts/d)"
[ -n "$source_parts" ] || die "apt-config names no folder of source lists (Dir::Etc::sourceparts)"

if ! grep -rqs -e "^Types:.*deb-src" -e "^deb-src " "$source_list" "$source_parts"; then
    say "adding a deb-src line for Debian's sources to $source_parts"
    $sudo mkdir -p "$source_parts"
    $sudo tee "$source_parts/debian-src.sources" >/dev/null <<'SRC'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
fi

# The newest version of one source package in apt's lists; empty where the lists know none (no
# lists at all makes apt-cache fail, which only means that they must be fetched).
newest() {
    { apt-cache showsrc --only-source "$1" 2>/dev/null || true; } |
        awk '/^Version:/ {print $2}' | sort -V | tail -n 1
}

declare -A version
unknown=()
for package in "$@"; do
    version[$package]=$(newest "$package")
    [ -n "${version[$package]}" ] || unknown+=("$package")
done
if [ ${#unknown[@]} -gt 0 ]; then
    say "apt's lists hold no source of ${unknown[*]}: updating them"
    $sudo apt-get update -qq || die "apt-get update failed: Debian's sources cannot be listed"
    for package in "${unknown[@]}"; do
        version[$package]=$(newest "$package")
        [ -n "${version[$package]}" ] ||
            die "apt knows no source of $package, even after apt-get update (look at the deb-src lines in $source_list and $source_parts)"
    done
fi
for package in "$@"; do
    echo "$package ${version[$package]}"
done
