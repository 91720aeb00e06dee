#!/usr/bin/env bash
# The Windows program and its installer, cross-built on Debian: ./build.sh windows runs this.
#   1. installs the tools (MinGW-w64, NSIS, Wine, Debian's Qt for moc, rcc and uic) and, where apt has no source
#      entries, adds deb-src entries for the suites the machine already uses;
#   2. builds the libraries the program links from Debian's source packages for 64-bit Windows, each once into the
#      cache folder (HUNDE_WINDOWS_CACHE, by default ~/.cache/hunde-windows), kept while its Debian version and its
#      recipe are unchanged and built anew when either changes; a build stopped half-way goes on where it stopped;
#   3. builds the program and its tests in build-windows, runs the tests under Wine, and makes the installer.
# Every build runs at the lowest CPU and I/O priority, so it takes only what the machine's other work leaves, with one
# job a core (HUNDE_WINDOWS_JOBS sets another number).
set -euo pipefail
shopt -s inherit_errexit
here=$(cd "$(dirname "$0")" && pwd)
tree=$(cd "$here/../.." && pwd)

cache=${HUNDE_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/hunde-windows}
jobs=${HUNDE_WINDOWS_JOBS:-$(nproc)}
low=(nice -n 19 ionice -c 3)
triplet=x86_64-w64-mingw32

sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)

timings=()
step_start=0
begin() {
    echo
    echo "==> $1"
    step_start=$SECONDS
}
end() {
    local elapsed=$((SECONDS - step_start))
    timings+=("$(printf '%-40s %3dm%02ds' "$1" $((elapsed / 60)) $((elapsed % 60)))")
    echo "<== ${timings[-1]}"
}

# --- Tools ----------------------------------------------------------------------------------------------------------

# cmake, ninja and Debian's own Qt of the same version for the host tools; tcl makes SQLite's single-file source.
# rsvg-convert and icotool draw the program's icon. The DejaVu fonts are the text of the headless programs run under
# Wine at build and test time (the demo catalogue's pictures, the tests). Xvfb, xdotool, ImageMagick's import and
# sqlite3 try the installed program in a real window (try-desktop.sh).
packages=(g++-mingw-w64-x86-64-posix mingw-w64-tools nsis wine64 dpkg-dev cmake ninja-build tcl
    qt6-base-dev qt6-base-dev-tools librsvg2-bin icoutils fonts-dejavu-core xvfb xauth xdotool imagemagick sqlite3)
install_tools() {
    local missing=() package
    for package in "${packages[@]}"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
    done
    if ((${#missing[@]})); then
        "${sudo[@]}" apt-get update -q
        "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
    fi
}

# apt-get source needs deb-src entries. Where there are none, each deb entry of the machine's own suite (in the
# deb822 .sources files) gets a deb-src twin, so the sources come from the same place as the packages.
enable_sources() {
    if apt-cache showsrc qt6-base 2>/dev/null | grep -q '^Package:'; then return; fi
    local codename file list=/etc/apt/sources.list.d/hunde-deb-src.sources
    codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
    local stanzas=""
    for file in /etc/apt/sources.list.d/*.sources; do
        [[ -f $file ]] || continue
        stanzas+=$(awk -v codename="$codename" '
            BEGIN { RS = ""; ORS = "\n\n" }
            /(^|\n)Types:[^\n]*deb/ && /(^|\n)Suites:[^\n]*/ {
                if ($0 !~ ("Suites:[^\n]*" codename)) next
                if ($0 ~ /(^|\n)Enabled: *no/) next
                sub(/Types:[^\n]*/, "Types: deb-src")
                print
            }' "$file")
        stanzas+=$'\n\n'
    done
    if [[ -f /etc/apt/sources.list ]]; then
        local lines
        lines=$(sed -n "s/^deb \(.* ${codename}[ -].*\)/deb-src \1/p" /etc/apt/sources.list)
        if [[ -n $lines ]]; then
            "${sudo[@]}" tee /etc/apt/sources.list.d/hunde-deb-src.list <<<"$lines" >/dev/null
        fi
    fi
    if [[ -n ${stanzas//$'\n'/} ]]; then
        "${sudo[@]}" tee "$list" <<<"$stanzas" >/dev/null
    fi
    "${sudo[@]}" apt-get update -q
    if ! apt-cache showsrc qt6-base 2>/dev/null | grep -q '^Package:'; then
        echo "no deb-src entry could be made for $codename: add one to /etc/apt/sources.list.d" >&2
        exit 1
    fi
}

# --- The libraries --------------------------------------------------------------------------------------------------

# The versions of a source package that the suites offer, newest first.
source_versions() {
    apt-cache showsrc --only-source "$1" 2>/dev/null | sed -n 's/^Version: //p' | sort -u | sort_versions
}
# In dpkg's order, by insertion: each version goes before the first one it is newer than.
sort_versions() {
    local sorted=() version i
    while read -r version; do
        for ((i = 0; i < ${#sorted[@]}; i++)); do
            if dpkg --compare-versions "$version" gt "${sorted[i]}"; then break; fi
        done
        sorted=("${sorted[@]:0:i}" "$version" "${sorted[@]:i}")
    done
    if ((${#sorted[@]})); then printf '%s\n' "${sorted[@]}"; fi
}

# Unpacks a source package into the cache once for each version. Fails where the archive does not serve that
# version's source (a mirror may lack a suite's sources): the caller then takes an older one.
fetch_source() {
    local package=$1 version=$2 folder=$cache/src/$1_${2#*:}
    [[ -f $folder/.unpacked ]] && return 0
    rm -rf "$folder"
    mkdir -p "$folder"
    if ! (cd "$folder" && apt-get source -q "$package=$version" >&2); then
        rm -rf "$folder"
        return 1
    fi
    touch "$folder/.unpacked"
}

# The toolchain file is copied into the cache, so the libraries' build trees do not depend on where the project's
# tree is; an unchanged copy is left alone and so triggers no new configuration.
toolchain=$cache/mingw-w64-x86_64.cmake
copy_toolchain() {
    mkdir -p "$cache"
    if ! cmp -s "$here/mingw-w64-x86_64.cmake" "$toolchain"; then cp "$here/mingw-w64-x86_64.cmake" "$toolchain"; fi
}

# Prefix of each built library: <cache>/<source package>-<Debian version>, the folder names without the epoch as
# Debian names its files; and the prefixes of the dependencies of the one being built.
declare -A prefix
needed=()

# build_library <source package> <recipe function> [<library it needs>...]: the recipe gets the unpacked source, an
# empty or half-built build folder and the prefix, and builds and installs there; the libraries it needs are looked
# up in their prefixes only. Its key beside the version is the text of the recipe and of the toolchain file and the
# keys of the libraries it needs: a changed recipe or a dependency built anew builds it again.
build_library() {
    local package=$1 recipe=$2 version install key dependency versions=()
    shift 2
    mapfile -t versions < <(source_versions "$package")
    if ((${#versions[@]} == 0)); then
        echo "apt-get source knows no $package: no deb-src entry for it" >&2
        exit 1
    fi
    needed=()
    key="$(declare -f "$recipe" cross_cmake cross_build; cat "$toolchain")"
    for dependency; do
        needed+=("${prefix[$dependency]}")
        key+=$'\n'"${prefix[$dependency]} $(md5sum <"${prefix[$dependency]}/.hunde-key")"
    done
    for version in "${versions[@]}"; do
        install=$cache/$package-${version#*:}
        prefix[$package]=$install
        if [[ -f $install/.hunde-key && $(<"$install/.hunde-key") == "$key" ]]; then
            echo "$package $version: built before ($install)"
            return
        fi
        if fetch_source "$package" "$version"; then
            build_version "$package" "$recipe" "$version" "$key"
            return
        fi
        echo "the source of $package $version cannot be fetched: trying an older version" >&2
    done
    echo "no version of $package's source can be fetched" >&2
    exit 1
}

build_version() {
    local package=$1 recipe=$2 version=$3 key=$4 source build install old
    install=$cache/$package-${version#*:}
    build=$cache/build/$package-${version#*:}
    source=$(find "$cache/src/${package}_${version#*:}" -mindepth 1 -maxdepth 1 -type d | head -n 1)
    begin "$package $version for Windows"
    # Other versions of the same package are no longer used.
    for old in "$cache/$package"-[0-9]* "$cache/build/$package"-[0-9]* "$cache/src/${package}"_[0-9]*; do
        [[ -e $old && $old != "$install" && $old != "$build" && $old != "$cache/src/${package}_${version#*:}" ]] ||
            continue
        rm -rf "$old"
    done
    # A build tree made by another recipe starts again; one of the same recipe goes on where it stopped.
    if [[ ! -f $build/.hunde-key || $(<"$build/.hunde-key") != "$key" ]]; then
        rm -rf "$build"
        mkdir -p "$build"
        printf '%s' "$key" >"$build/.hunde-key"
    fi
    rm -rf "$install"
    (
        cd "$build"
        "$recipe" "$source" "$build" "$install"
    )
    printf '%s' "$key" >"$install/.hunde-key"
    end "$package $version"
}

cross_cmake() {
    "${low[@]}" cmake -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DHUNDE_WINDOWS_PREFIX="$(IFS=";"; echo "${needed[*]}")" \
        -DCMAKE_BUILD_TYPE=Release "$@"
}
cross_build() {
    "${low[@]}" cmake --build "$1" --parallel "$jobs"
    "${low[@]}" cmake --install "$1"
}

# zlib, libpng and libtiff are DLLs: CMake's Find modules then need no list of what a static library pulls in.
# Debian's zlib source lacks zlib's win32 folder, whose resource file zlib's CMake build needs on Windows: the DLL is
# built from the library's sources directly, named as zlib's own Windows build names it.
recipe_zlib() {
    local source=$1 install=$3 file objects=()
    for file in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate inftrees trees \
        uncompr zutil; do
        "${low[@]}" "$triplet-gcc-posix" -O2 -I"$source" -c "$source/$file.c" -o "$file.o"
        objects+=("$file.o")
    done
    mkdir -p "$install/bin" "$install/lib" "$install/include"
    "$triplet-gcc-posix" -shared -o "$install/bin/zlib1.dll" "${objects[@]}" -Wl,--out-implib,"$install/lib/libz.dll.a"
    cp "$source/zlib.h" "$source/zconf.h" "$install/include/"
}

recipe_libpng() {
    cross_cmake -S "$1" -B "$2" -DCMAKE_INSTALL_PREFIX="$3" -DPNG_SHARED=ON -DPNG_STATIC=OFF -DPNG_TESTS=OFF \
        -DPNG_EXECUTABLES=OFF
    cross_build "$2"
}

# Only the codecs without further libraries, and deflate through zlib: no JPEG-in-TIFF, no LZMA, ZSTD, WebP, JBIG.
recipe_tiff() {
    cross_cmake -S "$1" -B "$2" -DCMAKE_INSTALL_PREFIX="$3" -Dtiff-tools=OFF -Dtiff-tests=OFF -Dtiff-contrib=OFF \
        -Dtiff-docs=OFF -Dcxx=OFF -Dzlib=ON -Dlibdeflate=OFF -Djpeg=OFF -Dold-jpeg=OFF -Djbig=OFF -Dlerc=OFF \
        -Dlzma=OFF -Dzstd=OFF -Dwebp=OFF -Dpixarlog=ON
    cross_build "$2"
}

# SQLite's single source file is made by its own host tools (a native configure, tclsh), then built as a DLL with
# the compile options of Debian's libsqlite3.
recipe_sqlite3() {
    local source=$1 build=$2 install=$3
    if [[ ! -f sqlite3.c ]]; then
        "${low[@]}" "$source/configure" --disable-tcl >configure.log
        "${low[@]}" make sqlite3.c >make.log
    fi
    local options=(-O2 -fno-strict-aliasing -DSQLITE_SECURE_DELETE -DSQLITE_ENABLE_COLUMN_METADATA
        -DSQLITE_ENABLE_FTS3 -DSQLITE_ENABLE_FTS3_PARENTHESIS -DSQLITE_ENABLE_RTREE=1 -DSQLITE_SOUNDEX=1
        -DSQLITE_ENABLE_UNLOCK_NOTIFY -DSQLITE_OMIT_LOOKASIDE=1 -DSQLITE_ENABLE_DBSTAT_VTAB
        -DSQLITE_ENABLE_UPDATE_DELETE_LIMIT=1 -DSQLITE_ENABLE_JSON1 -DSQLITE_LIKE_DOESNT_MATCH_BLOBS
        -DSQLITE_THREADSAFE=1 -DSQLITE_USE_URI=1 -DSQLITE_MAX_SCHEMA_RETRY=25 -DSQLITE_ENABLE_STMTVTAB
        -DSQLITE_MAX_VARIABLE_NUMBER=250000 "-DSQLITE_API=__declspec(dllexport)")
    mkdir -p "$install/bin" "$install/lib" "$install/include"
    "${low[@]}" "$triplet-gcc-posix" "${options[@]}" -shared -o "$install/bin/libsqlite3-0.dll" sqlite3.c \
        -Wl,--out-implib,"$install/lib/libsqlite3.dll.a"
    cp sqlite3.h sqlite3ext.h "$install/include/"
}

# Qt: Core, Gui, Widgets and Test as DLLs, with the windows and offscreen platform plugins, the bundled zlib, libpng,
# libjpeg, PCRE2, FreeType (the offscreen platform's fonts on Windows) and HarfBuzz; no network, SQL, XML, D-Bus,
# printing, OpenGL or Vulkan, which the program does not use. DLLs rather than static libraries: the plugins are
# then found and loaded as on any Windows installation, and the many test programs link in seconds. Without tablet
# (pen) events: Debian's source leaves out Wacom's Wintab headers, whose licence forbids changes, and the windows
# platform plugin needs them for tablets alone; the program reads no pen.
recipe_qt6_base() {
    cross_cmake -S "$1" -B "$2" -DCMAKE_INSTALL_PREFIX="$3" -DBUILD_SHARED_LIBS=ON \
        -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
        -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
        -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_xml=OFF -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF \
        -DFEATURE_opengl=OFF -DINPUT_opengl=no -DFEATURE_vulkan=OFF -DFEATURE_concurrent=OFF -DFEATURE_zstd=OFF \
        -DFEATURE_icu=OFF -DFEATURE_pkg_config=OFF -DFEATURE_freetype=ON -DFEATURE_tabletevent=OFF \
        -DFEATURE_system_zlib=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF -DFEATURE_system_pcre2=OFF \
        -DFEATURE_system_freetype=OFF -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_doubleconversion=OFF
    cross_build "$2"
}

# Qt's TIFF and ICNS readers (and the small TGA and WBMP ones, which cannot be left out), TIFF on the libtiff built
# above; WebP, JPEG 2000 and MNG are left out.
recipe_qt6_imageformats() {
    cross_cmake -S "$1" -B "$2" -DCMAKE_INSTALL_PREFIX="$3" \
        -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
        -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF \
        -DFEATURE_tiff=ON -DFEATURE_system_tiff=ON -DFEATURE_webp=OFF -DFEATURE_jasper=OFF -DFEATURE_mng=OFF
    cross_build "$2"
}

# The NSIS script takes the files to install, and to remove again, from lists made from the installed folder.
nsis_lists() {
    local stage=$1 files=$2 unfiles=$3 folder file
    : >"$files"
    : >"$unfiles"
    while IFS= read -r -d '' folder; do
        folder=${folder#"$stage"}
        printf 'SetOutPath "$INSTDIR%s"\n' "${folder//\//\\}" >>"$files"
        while IFS= read -r -d '' file; do
            file=${file#"$stage"}
            printf 'File "%s%s"\n' "$stage" "$file" >>"$files"
            printf 'Delete "$INSTDIR%s"\n' "${file//\//\\}" >>"$unfiles"
        done < <(find "$stage$folder" -mindepth 1 -maxdepth 1 -type f -print0 | sort -z)
    done < <(find "$stage" -type d -print0 | sort -z)
    # The folders below the program's, the deepest first; empty ones only.
    while IFS= read -r -d '' folder; do
        folder=${folder#"$stage"}
        printf 'RMDir "$INSTDIR%s"\n' "${folder//\//\\}" >>"$unfiles"
    done < <(find "$stage" -mindepth 1 -type d ! -name temp -print0 | sort -rz)
}

# --- Run ------------------------------------------------------------------------------------------------------------

# The whole run is one function, read whole before it starts: editing this file does not change a run under way.
main() {
    begin "Tools (apt)"
    install_tools
    enable_sources
    end "tools"

    # The host tools must be the Qt that is built for Windows, to the upstream version.
    host_qt=$(dpkg-query -W -f='${Version}' qt6-base-dev-tools)
    target_qt=$(source_versions qt6-base | head -n 1)
    if [[ ${host_qt%%+*} != "${target_qt%%+*}" ]]; then
        echo "Debian's Qt host tools are $host_qt, the qt6-base source is $target_qt: the versions must agree" >&2
        exit 1
    fi

    copy_toolchain
    build_library zlib recipe_zlib
    build_library libpng1.6 recipe_libpng zlib
    build_library tiff recipe_tiff zlib
    build_library sqlite3 recipe_sqlite3
    build_library qt6-base recipe_qt6_base
    build_library qt6-imageformats recipe_qt6_imageformats qt6-base tiff zlib

    # --- The program, its tests and the installer ------------------------------------------------------------------

    build=$tree/build-windows
    libraries=("${prefix[zlib]}" "${prefix[libpng1.6]}" "${prefix[tiff]}" "${prefix[sqlite3]}" "${prefix[qt6-base]}"
        "${prefix[qt6-imageformats]}")
    # Wine in a prefix of the build's own, without the Mono and Gecko installers it would offer on its first start.
    wine=/usr/lib/wine/wine64
    export WINEPREFIX=$build/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    launcher=()
    if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi

    begin "Wine prefix"
    mkdir -p "$build"
    "$wine" wineboot --init
    /usr/lib/wine/wineserver64 --wait
    end "wine prefix"

    begin "Build (build-windows)"
    # The demo catalogue is written at build time by the Windows tool hunde-demo-db, run through Wine.
    "${low[@]}" cmake -G Ninja -S "$tree" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$here/mingw-w64-x86_64.cmake" \
        -DHUNDE_WINDOWS_PREFIX="$(IFS=';' && echo "${libraries[*]}")" \
        -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHUNDE_BUILD_BENCHMARKS=OFF -DCMAKE_CROSSCOMPILING_EMULATOR="$wine" \
        "${launcher[@]}"
    "${low[@]}" cmake --build "$build" --parallel "$jobs"
    end "build"

    failed=()
    begin "Tests under Wine (build-windows)"
    if (cd "$build" && QT_QPA_PLATFORM=offscreen "${low[@]}" ctest --output-on-failure --parallel "$jobs"); then
        end "tests under wine"
    else
        end "tests under wine (FAILED)"
        failed+=("tests under Wine")
    fi

    begin "Installer (build-windows)"
    stage=$build/stage
    rm -rf "$stage"
    cmake --install "$build" --prefix "$stage"
    # "temp" is made by the installer itself and removed with what the program exported into it.
    rmdir "$stage/temp"
    nsis_lists "$stage" "$build/install-files.nsh" "$build/uninstall-files.nsh"
    version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
    "${low[@]}" makensis -V2 -DVERSION="$version" -DSTAGE="$stage" -DFILES="$build/install-files.nsh" \
        -DUNFILES="$build/uninstall-files.nsh" -DOUTFILE="$build/hunde-zubk-$version-setup.exe" "$here/hunde.nsi"
    end "installer"
    echo "installer: $build/hunde-zubk-$version-setup.exe"

    begin "Installer under Wine (a fresh prefix)"
    if "$here/test-installer.sh" "$build/hunde-zubk-$version-setup.exe" "$stage"; then
        end "installer under wine"
    else
        end "installer under wine (FAILED)"
        failed+=("installer under Wine")
    fi

    begin "The installed program in a window (Wine, Xvfb)"
    if xvfb-run -a -s "-screen 0 2560x1600x24" \
        "$here/try-desktop.sh" "$build/hunde-zubk-$version-setup.exe" "$build/desktop"; then
        end "installed program in a window"
    else
        end "installed program in a window (FAILED)"
        failed+=("installed program in a window")
    fi

    echo
    echo "==> Summary"
    printf '%s\n' "${timings[@]}"
    if ((${#failed[@]})); then
        echo "FAILED: ${failed[*]}" >&2
        exit 1
    fi
    # The last line names what was made.
    echo "$build/hunde-zubk-$version-setup.exe"
}

main "$@"; exit
