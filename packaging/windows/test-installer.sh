#!/usr/bin/env bash
# Installs the Windows installer silently into a fresh Wine prefix and removes it again, checking what each leaves:
#   test-installer.sh <installer.exe> <stage folder>
# The stage folder is the program folder the installer was made from: every file in it must be installed, and
# nothing of it, nor the Start-menu entry or the entry in the list of installed programs, may be left after removal;
# the user's catalogue folder must stay as it was. The installed program's version resource is read, and its first
# start from the Start-menu entry's command must put the demo catalogue into the catalogue folder. Ends with the number
# of failed checks as its exit status (1 for a failure to run at all).
set -euo pipefail
installer=$(realpath "$1")
stage=$(realpath "$2")

# Wine names the profile folder after the user: one with umlauts and a space, as the club's members have, puts
# non-ASCII letters into every path the installer and the program handle (program, Start-menu entry, catalogue).
export USER="Jürgen Müller"
# shellcheck source=packaging/windows/fresh-prefix.sh
. "$(dirname "$0")/fresh-prefix.sh"
shortcut="$user/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Hunde ZUBK.lnk"
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\HundeZUBK'

all_installed() {
    local file missing=0
    while IFS= read -r -d '' file; do
        [[ -f $program/${file#"$stage"/} ]] || { echo "  missing: ${file#"$stage"/}"; missing=1; }
    done < <(find "$stage" -type f -print0)
    return $missing
}
registered() { "$wine" reg query "$key" /v "$1" 2>/dev/null | tr -d '\r' | grep -qF "$2"; }
unregistered() { ! "$wine" reg query "$key" >/dev/null 2>&1; }
# The shortcut names its command line and working folder in UTF-16, each ending in a NUL, at even or odd offsets;
# iconv complains of the bytes between them, which are no text.
shortcut_says() {
    local text
    text=$({
        iconv -c -f UTF-16LE -t UTF-8 <"$shortcut" 2>/dev/null || true
        tail -c +2 "$shortcut" | iconv -c -f UTF-16LE -t UTF-8 2>/dev/null || true
    } | tr '\0' '\n')
    grep -qF -- "$1" <<<"$text"
}
gone() { [[ ! -e $1 ]]; }

"$wine" "$installer" /S
settle
check "every file of the program folder installed" all_installed
check "temp beside the program" test -d "$program/temp"
check "Start-menu entry" test -f "$shortcut"
check "Start-menu entry starts the program with --catalogue-folder" shortcut_says "--catalogue-folder"
check "Start-menu entry works in the catalogue folder" shortcut_says 'C:\users\'"$USER"'\Hunde ZUBK'
check "catalogue folder made" test -d "$catalogue"
check "listed as installed" registered DisplayName "Hunde ZUBK"
check "listed with its silent removal" registered QuietUninstallString '\uninstall.exe" /S'
# Its version as Windows shows it (the file's properties, the list of installed programs): the version resource. The
# program is not asked: a window program on Windows answers --version in a message box, as Qt does there.
check "installed program carries its version" bash -c \
    'wrestool -x --raw -t 16 "$0" | strings -el -n 2 | grep -A1 -xF FileVersion | grep -qxE "[0-9]+(\.[0-9]+)+"' \
    "$program/hunde.exe"

# The first start from the Start-menu entry: its command and working folder, headless (with the installed "minimal"
# platform; the offscreen one is not installed). The program puts the demo catalogue into the catalogue folder before
# its window opens; it is ended once that is there.
demo_in_place() {
    cmp -s "$catalogue/hunde.db" "$program/demo/hunde.db" && cmp -s "$catalogue/daten.db" "$program/demo/daten.db"
}
first_start() {
    local waited
    # Wine hands variables starting with QT_ to Windows programs only when WINE is written before them.
    (cd "$catalogue" && WINEQT_QPA_PLATFORM=minimal "$wine" "$program/hunde.exe" --catalogue-folder >/dev/null 2>&1 &)
    # Polled, as nothing tells this script when the copy is done; two minutes leave room for a busy machine.
    for ((waited = 0; waited < 120; waited++)); do
        demo_in_place && break
        sleep 1
    done
    /usr/lib/wine/wineserver64 -k 2>/dev/null || true
    settle
    demo_in_place
}
check "first start puts the demo catalogue into the catalogue folder" first_start

# What the user made: a catalogue of the user's own, and a document the program exported.
echo own >"$catalogue/hunde.db"
echo exported >"$program/temp/Nomenklatur_FCI_1.pdf"
"$wine" "$program/uninstall.exe" /S
settle
check "program folder removed" gone "$program"
check "Start-menu entry removed" gone "$shortcut"
check "no longer listed as installed" unregistered
check "the user's catalogue kept" grep -qx own "$catalogue/hunde.db"

echo "$failures failed"
exit "$failures"
