#!/usr/bin/env bash
# Sets up a Debian machine, builds, and then either starts the program on the demo databases or runs every test.
#   ./build.sh run    start Hunde ZUBK in build/demo (demo hunde.db and daten.db are made there if absent)
#   ./build.sh test   run the whole test suite headless with CTest
set -euo pipefail
cd "$(dirname "$0")"

mode=${1:-}
if [[ $mode != run && $mode != test ]]; then
    echo "usage: $0 run|test" >&2
    exit 2
fi

packages=(build-essential cmake qt6-base-dev qt6-image-formats-plugins libsqlite3-dev libbenchmark-dev)
missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if ((${#missing[@]})); then
    sudo=()
    [[ $(id -u) -eq 0 ]] || sudo=(sudo)
    "${sudo[@]}" apt-get update -q
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
fi

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --parallel "$(nproc)"

if [[ $mode == run ]]; then
    mkdir -p build/demo
    if [[ ! -f build/demo/hunde.db || ! -f build/demo/daten.db ]]; then
        build/bin/hunde-demo-db build/demo
    fi
    # The program opens hunde.db from its working directory.
    cd build/demo
    exec ../bin/hunde
else
    cd build
    QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$(nproc)"
fi
