# shellcheck shell=bash
# Sourced by the scripts that try the installer: a fresh Wine prefix of their own for the user named in USER (Wine
# names the profile folder after it), removed again on exit, and the checks they count.
#   wine, settle       the Wine loader, and a wait until every program started in the prefix has ended
#   user, program      the user's profile folder and the program folder the installer installs into, in Unix terms
#   catalogue          the catalogue folder the Start-menu entry works in
#   check WHAT CMD...  runs CMD, prints "ok" or "FAILED" with WHAT, and counts the failures in failures

prefix=$(mktemp -d)
trap '/usr/lib/wine/wineserver64 -k 2>/dev/null || true; rm -rf "$prefix"' EXIT
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LOGNAME=$USER
wine=/usr/lib/wine/wine64
# Every Wine program started in the prefix has ended when this returns, an uninstaller's copy of itself too.
settle() { /usr/lib/wine/wineserver64 --wait; }

"$wine" wineboot --init >/dev/null 2>&1
settle
user=$prefix/drive_c/users/$USER
# shellcheck disable=SC2034 # for the scripts that source this
program="$user/AppData/Local/Programs/Hunde ZUBK"
# shellcheck disable=SC2034
catalogue="$user/Hunde ZUBK"

failures=0
check() {
    local what=$1
    shift
    if "$@"; then
        echo "ok      $what"
    else
        echo "FAILED  $what"
        failures=$((failures + 1))
    fi
}
