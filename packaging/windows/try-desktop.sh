#!/usr/bin/env bash
# The installed program as a member meets it, in a real window: installs the installer silently into a fresh Wine
# prefix for a user whose name has umlauts, and at each common screen resolution starts the Start-menu entry's command
# in its working folder with the windows platform; checks the window's size (the design scaled to the screen), types
# "De" into the breed filter with xdotool, presses "FCI Nomenklatur" from the keyboard and checks that the document of
# the first breed the filter leaves, and nothing else, is in "temp" beside the program, byte for byte, and that the
# shell handed that file to the program associated with PDF files. A screenshot of the window at each resolution goes
# into the shots folder, for a person to look at.
#   try-desktop.sh <installer.exe> <shots folder>
# Needs an X display large enough for the window at 192 pixels per inch (2349 x 1325): ./build.sh windows runs it
# under xvfb-run. Ends with the number of failed checks as its exit status (1 for a failure to run at all).
set -euo pipefail
installer=$(realpath "$1")
shots=$2
mkdir -p "$shots"
shots=$(realpath "$shots")

# Umlauts in every path the program handles, in capitals too.
export USER="Jägerin Öhlschläger"
# shellcheck source=packaging/windows/fresh-prefix.sh
. "$(dirname "$0")/fresh-prefix.sh"
# Debian's Wine does not find the folder of its own fonts, so a fresh prefix lacks Tahoma, Wine's face for the
# system's interface font, and every window would draw with whichever font the machine lists first. Wine's own
# Tahoma in the prefix's font folder gives the look the interface font gives on Windows.
cp /usr/share/wine/fonts/tahoma.ttf /usr/share/wine/fonts/tahomabd.ttf "$prefix/drive_c/windows/Fonts/"

"$wine" "$installer" /S
settle
# A stand-in for the desktop's viewer of PDF files (Wine hands them to the Linux desktop's): the program associated
# with them copies the file it is asked to open, so the export's request to the shell is seen to name the very file
# written. Wine reads file types from the machine's classes only, not the user's.
"$wine" reg add 'HKLM\Software\Classes\.pdf' /ve /d HundeZUBK.TryViewer /f >/dev/null 2>&1
"$wine" reg add 'HKLM\Software\Classes\HundeZUBK.TryViewer\shell\open\command' /ve /f \
    /d 'C:\windows\system32\cmd.exe /c copy /y "%1" C:\viewed.pdf' >/dev/null 2>&1
settle
viewed=$prefix/drive_c/viewed.pdf

# Polled, as nothing tells this script when Wine has mapped the window; two minutes leave room for a busy machine.
window=""
find_window() {
    local waited
    for ((waited = 0; waited < 120; waited++)); do
        window=$(xdotool search --onlyvisible --name '^Hunde ZUBK$' 2>/dev/null | head -n 1) || true
        [[ -n $window ]] && return 0
        sleep 1
    done
    return 1
}
window_is() {
    local size
    size=$(xdotool getwindowgeometry --shell "$window" | sed -n 's/^WIDTH=//p; s/^HEIGHT=//p' | paste -sd x)
    [[ $size == "$1" ]] || { echo "  the window is $size"; return 1; }
}
# The document of the first breed by name whose name holds "De" (the demo's Border Terrier): its file name, and its
# bytes as the installed catalogue holds them.
expected=$prefix/expected.pdf
name=$(sqlite3 "$program/demo/hunde.db" "SELECT 'Nomenklatur_FCI_' || FCI || '.pdf', writefile('$expected', Nomen)
    FROM Rasse WHERE Rasse LIKE '%De%' ORDER BY Rasse LIMIT 1" | cut -d '|' -f 1)
# Polled until it holds, for at most a minute: the export and the viewer's copy end when they end, and a file may be
# seen before it is whole. Only the last try says what it found.
eventually() {
    local waited
    for ((waited = 0; waited < 60; waited++)); do
        "$@" 2>/dev/null && return 0
        sleep 1
    done
    "$@"
}
temp_holds_the_document() {
    local found
    found=$(ls -A "$program/temp")
    [[ $found == "$name" ]] || { echo "  temp holds: ${found:-nothing}, not $name" >&2; return 1; }
    cmp -s "$program/temp/$name" "$expected" || { echo "  $name is not the catalogue's document" >&2; return 1; }
}
viewer_has_the_document() {
    cmp -s "$viewed" "$expected" || { echo "  the viewer was handed no such file" >&2; return 1; }
}

# The design's 1468 x 828 at each resolution. Windows tells Qt the screen's scale factor (the resolution / 96), and Qt
# stretches the window by it: the program scales its design to 96 pixels per inch, then Qt by the factor. Both round,
# so at 144 and 192 the window is a pixel smaller than 1.2 and 1.6 times the design (1762 x 994, 2349 x 1325): the
# window measures a whole number of pixels at 96 times the factor, and neither 1762 nor 994 is 1.5 times a whole number,
# nor 2349 or 1325 twice one.
declare -A sizes=([96]=1174x662 [120]=1468x828 [144]=1761x993 [192]=2348x1324)
for ppi in 96 120 144 192; do
    echo "--- $ppi pixels per inch"
    "$wine" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$ppi" /f >/dev/null 2>&1
    settle
    rm -f "$program/temp/"* "$viewed"
    # The Start-menu entry's command in its working folder.
    (cd "$catalogue" && exec setsid "$wine" "$program/hunde.exe" --catalogue-folder >/dev/null 2>&1 &)
    if ! find_window; then
        check "window shown at $ppi ppi" false
        /usr/lib/wine/wineserver64 -k 2>/dev/null || true
        settle
        continue
    fi
    check "window of ${sizes[$ppi]} at $ppi ppi" window_is "${sizes[$ppi]}"
    # The list has the keyboard focus when the window opens; the filter field and the button follow it.
    xdotool windowfocus --sync "$window"
    xdotool key Tab
    xdotool type --delay 50 De
    xdotool key Tab Tab Tab space
    check "filtered and exported at $ppi ppi" eventually temp_holds_the_document
    check "the document handed to the PDF viewer at $ppi ppi" eventually viewer_has_the_document
    import -window "$window" "$shots/hunde-$ppi.png"
    /usr/lib/wine/wineserver64 -k 2>/dev/null || true
    settle
done

echo "screenshots: $shots"
echo "$failures failed"
exit "$failures"
