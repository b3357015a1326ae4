#!/usr/bin/env bash
# Makes what a Windows user downloads from a staged portable folder (velmora.exe, the DLLs and
# Qt's plugins beside it):
#   OUTDIR/velmora-VERSION-windows-x64.zip  the folder velmora-VERSION-windows-x64/ with the
#                                           stage's files and README.txt (Russian, for Notepad);
#   OUTDIR/velmora-VERSION-windows-x64.msi  the installer, built with wixl (msitools): per
#                                           machine, into Program Files\Velmora, two Start menu
#                                           entries (packaging/windows/velmora.wxs).
# Usage: scripts/windows-package.sh STAGE OUTDIR VERSION   (VERSION as 1.0.0)
# Installs wixl, msitools and zip with apt-get when they are missing.
source "$(dirname "$0")/fail-loudly.sh"

if [ $# -ne 3 ]; then
    echo "usage: $0 STAGE OUTDIR VERSION" >&2
    exit 2
fi
stage=$(realpath -e "$1") || {
    echo "$0: no staged folder $1" >&2
    exit 1
}
outdir=$2
version=$3
here=$(cd "$(dirname "$0")/.." && pwd)
packaging=$here/packaging/windows

if [ ! -f "$stage/velmora.exe" ]; then
    echo "$0: $stage holds no velmora.exe" >&2
    exit 1
fi
# Windows Installer compares major.minor.build, at most 255.255.65535.
if ! [[ $version =~ ^([0-9]+)\.([0-9]+)\.([0-9]+)$ ]] || ((BASH_REMATCH[1] > 255)) ||
    ((BASH_REMATCH[2] > 255)) || ((BASH_REMATCH[3] > 65535)); then
    echo "$0: version '$version' is not major.minor.patch (at most 255.255.65535)" >&2
    exit 2
fi

missing=()
for tool in wixl:wixl wixl-heat:wixl msibuild:msitools zip:zip; do
    command -v "${tool%%:*}" >/dev/null || missing+=("${tool#*:}")
done
if [ ${#missing[@]} -gt 0 ]; then
    mapfile -t missing < <(printf '%s\n' "${missing[@]}" | sort -u)
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    echo "Installing: ${missing[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

name=velmora-$version-windows-x64
mkdir -p "$outdir"
outdir=$(realpath "$outdir")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The zip: one top folder. zip adds to an archive that exists, so the old one goes first.
cp -a "$stage" "$work/$name"
cp "$packaging/README-ru.txt" "$work/$name/README.txt"
rm -f "$outdir/$name.zip"
(cd "$work" && zip -q -r -X -9 "$outdir/$name.zip" "$name")

# The installer. wixl looks files up relative to the current folder and refuses absolute paths,
# so the stage and the packaging folder are linked into the work folder.
mkdir "$work/msi"
cd "$work/msi"
ln -s "$stage" stage
ln -s "$packaging" packaging
# Every file of the stage, a folder's files together (wixl-heat opens a folder for each run).
find stage/ -type f -printf '%h\t%p\n' | LC_ALL=C sort | cut -f2 |
    wixl-heat --prefix stage/ --directory-ref INSTALLDIR --component-group Files \
        --var var.SourceDir --win64 >files.wxs

# wixl writes the database's strings in the code page of the "Windows language" it is run for,
# and its own Codepage attribute reaches only the summary: without Russian here the Cyrillic
# names come out empty or wixl crashes. msibuild then records 1251 as the database's code
# page, so Windows reads the names the same whatever the computer's language.
export WINDOWS_LANGUAGE=ru
wixl --arch x64 -D Version="$version" -D SourceDir=stage -D Win64=yes -D PackagingDir=packaging \
    -o "$name.msi" packaging/velmora.wxs files.wxs
printf '\n\n1251\t_ForceCodepage\n' >_ForceCodepage.idt
msibuild "$name.msi" -i _ForceCodepage.idt
# The pinned key's component (packaging/windows/velmora.wxs): installed only where JOURNAL_KEY is
# given, and permanent (16), beside what wixl set (64-bit, 256; a registry key path, 4).
msibuild "$name.msi" -q "UPDATE \`Component\` SET \`Condition\` = 'JOURNAL_KEY', \`Attributes\` = 276 WHERE \`Component\` = 'PinnedJournalKey'"
# JOURNAL_KEY among the secure properties wixl lists for the upgrade, so that a deployment's
# installation, run elevated, receives it.
secure=$(msiinfo export "$name.msi" Property | tr -d '\r' | awk -F'\t' '$1 == "SecureCustomProperties" { print $2 }')
if [ -n "$secure" ]; then
    msibuild "$name.msi" -q "UPDATE \`Property\` SET \`Value\` = '$secure;JOURNAL_KEY' WHERE \`Property\` = 'SecureCustomProperties'"
else
    msibuild "$name.msi" -q "INSERT INTO \`Property\` (\`Property\`, \`Value\`) VALUES ('SecureCustomProperties', 'JOURNAL_KEY')"
fi
mv -f "$name.msi" "$outdir/$name.msi"

echo "$outdir/$name.zip"
echo "$outdir/$name.msi"
