#!/usr/bin/env bash
# Makes docs/main-window.png: the main window on a fresh demo catalogue, drawn on a virtual X display, so the picture
# in the README can be made again whenever the window changes.
#   tools/screenshot.sh [output.png]
# Needs the build's programs (made here if missing) and xvfb, xdotool and imagemagick.
set -euo pipefail
cd "$(dirname "$0")/.."

# The second part runs inside the virtual display (see the end): it starts the program, waits for its window, lets it
# draw the list and the first breed's picture, and takes the window alone (no window manager, so no frame).
if [[ ${1:-} == --inside-display ]]; then
    demo=$2
    output=$3
    program_file=$PWD/build/bin/hunde
    (cd "$demo" && exec "$program_file") &
    program=$!
    window=$(timeout 60 xdotool search --sync --onlyvisible --name '^Hunde ZUBK$' | head -n 1)
    # The list, its count and the picture are drawn after the window first appears.
    sleep 3
    import -window "$window" "$demo/window.png"
    kill "$program"
    wait "$program" 2>/dev/null || true
    # A palette keeps the file small: the window is mostly flat areas and text.
    convert "$demo/window.png" -strip -colors 256 PNG8:"$output"
    exit 0
fi

output=$(realpath -m "${1:-docs/main-window.png}")

missing=()
for tool in xvfb-run:xvfb xdotool:xdotool import:imagemagick convert:imagemagick; do
    command -v "${tool%%:*}" >/dev/null || missing+=("${tool##*:}")
done
if ((${#missing[@]})); then
    echo "$0 needs: sudo apt-get install $(printf '%s\n' "${missing[@]}" | sort -u | tr '\n' ' ')" >&2
    exit 1
fi

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --parallel "$(nproc)" --target hunde hunde-demo-db

# A catalogue of its own, so the picture shows the demo as a first start does.
demo=$(mktemp -d)
trap 'rm -rf "$demo"' EXIT
build/bin/hunde-demo-db "$demo" >/dev/null

QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1920x1080x24" "$PWD/tools/screenshot.sh" --inside-display "$demo" "$output"
echo "wrote $output ($(stat -c %s "$output") bytes)"
