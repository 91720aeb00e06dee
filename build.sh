#!/usr/bin/env bash
# Sets up a Debian machine, builds, and then either starts the program on the demo databases or runs every check.
#   ./build.sh run    start Hunde ZUBK in build/demo (demo hunde.db and daten.db are made there if absent)
#   ./build.sh test   check the sources' formatting, build (a compiler warning fails every build here), check the
#                     sources with clang-tidy, run the whole test suite headless with CTest, then build again with
#                     AddressSanitizer and UndefinedBehaviorSanitizer in build-asan and run the suite there too,
#                     and build the fuzz targets with clang in build-fuzz and run each over its seed corpus and a fixed
#                     number of seeded runs
#   ./build.sh windows  cross-build the program for 64-bit Windows with its libraries from Debian's sources, run its
#                     tests under Wine and make its installer (packaging/windows/build.sh, docs/windows.md)
set -euo pipefail
cd "$(dirname "$0")"

mode=${1:-}
if [[ $mode == windows ]]; then
    exec packaging/windows/build.sh
fi
if [[ $mode != run && $mode != test ]]; then
    echo "usage: $0 run|test|windows" >&2
    exit 2
fi

packages=(build-essential cmake qt6-base-dev qt6-image-formats-plugins libsqlite3-dev libpng-dev libtiff-dev libbenchmark-dev)
if [[ $mode == test ]]; then
    # desktop-file-utils and appstream validate the menu entry and the metainfo.
    # clang and its runtime libraries build the fuzz targets (libFuzzer, the sanitizers).
    packages+=(clang-format clang-tidy desktop-file-utils appstream clang libclang-rt-14-dev)
fi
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

jobs=$(nproc)

if [[ $mode == run ]]; then
    # A user's build only shows the compiler's warnings (another compiler may warn where the checked one does not);
    # the test command makes them errors in this same folder, so it is turned off here again.
    cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHUNDE_WARNINGS_AS_ERRORS=OFF
    cmake --build build --parallel "$jobs"
    mkdir -p build/demo
    if [[ ! -f build/demo/hunde.db || ! -f build/demo/daten.db ]]; then
        build/bin/hunde-demo-db build/demo
    fi
    # The program opens hunde.db from its working directory.
    cd build/demo
    exec ../bin/hunde
fi

# A failed check does not stop the later ones, so one run shows everything that is wrong; a failed build does.
failed=()
timings=()
stage_start=0
begin() {
    echo
    echo "==> $1"
    stage_start=$SECONDS
}
end() {
    local elapsed=$((SECONDS - stage_start))
    timings+=("$(printf '%-34s %3dm%02ds  %s' "$1" $((elapsed / 60)) $((elapsed % 60)) "$2")")
    [[ $2 == ok ]] || failed+=("$1")
}

# Tracked sources in a git checkout; elsewhere (an unpacked archive, say) every source outside the build folders.
source_files() {
    if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        git ls-files -z -- '*.cpp' '*.h'
    else
        find . \( -path ./.git -o -path ./build -o -path './build-*' \) -prune -o \
            -type f \( -name '*.cpp' -o -name '*.h' \) -print0
    fi
}

check_format() {
    local files=() file
    while IFS= read -r -d '' file; do
        # A tracked file deleted in the working tree is no longer a source.
        if [[ -f $file ]]; then files+=("$file"); fi
    done < <(source_files)
    if ((${#files[@]} == 0)); then
        echo "no C++ sources found" >&2
        return 1
    fi
    echo "$(clang-format --version) on ${#files[@]} files"
    clang-format --dry-run --Werror "${files[@]}"
}

begin "Formatting (.clang-format)"
if check_format; then end "formatting" ok; else end "formatting" FAILED; fi

# Every build of the test command fails on a compiler warning in the project's sources (HUNDE_WARNINGS_AS_ERRORS).
begin "Build (build)"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHUNDE_WARNINGS_AS_ERRORS=ON
cmake --build build --parallel "$jobs"
end "build" ok

# Every tracked source that the build compiles, with the build's own compiler commands; the headers are checked
# where these sources include them (.clang-tidy says which are the project's).
check_tidy() {
    local files=() file path
    while IFS= read -r -d '' file; do
        path="$PWD/${file#./}"
        # Only what this build compiles, with its own compiler command: the fuzz targets are built by clang elsewhere.
        if [[ $file == *.cpp && -f $file ]] && grep -qF "\"file\": \"$path\"" build/compile_commands.json; then
            files+=("$path")
        fi
    done < <(source_files)
    if ((${#files[@]} == 0)); then
        echo "no C++ sources found in build/compile_commands.json" >&2
        return 1
    fi
    echo "$(clang-tidy --version | grep -m1 version) on ${#files[@]} files"
    # xargs ends with a failure when any clang-tidy did; its findings are errors (.clang-tidy: WarningsAsErrors). The
    # commands are GCC's, and clang does not know every GCC warning option they name.
    printf '%s\0' "${files[@]}" | xargs -0 -n 4 -P "$jobs" clang-tidy -p build --quiet --extra-arg=-Wno-unknown-warning-option
}

begin "Static analysis (.clang-tidy)"
if check_tidy; then end "static analysis" ok; else end "static analysis" FAILED; fi

begin "Tests (build)"
if (cd build && QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$jobs"); then
    end "tests" ok
else
    end "tests" FAILED
fi

# The benchmarks are left out: they are not tests, and building them under the sanitizers only costs time.
begin "Build with sanitizers (build-asan)"
sanitize="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHUNDE_BUILD_BENCHMARKS=OFF -DHUNDE_WARNINGS_AS_ERRORS=ON \
    -DCMAKE_CXX_FLAGS="$sanitize" -DCMAKE_EXE_LINKER_FLAGS="$sanitize"
cmake --build build-asan --parallel "$jobs"
end "build with sanitizers" ok

begin "Tests with sanitizers (build-asan)"
# Every report ends its process with a failing exit code, which fails the test that ran it (also when the test ran
# the program as a child process and checks its exit code). fast_unwind_on_malloc=0: Qt is built without frame
# pointers, and the fast unwinder loses a leak's stack inside its frames.
asan_options="detect_leaks=1:fast_unwind_on_malloc=0:detect_stack_use_after_return=1"
asan_options+=":check_initialization_order=1:strict_init_order=1"
lsan_options=""
# Only for leaks inside the system libraries, each with its reason; none from the project's own code.
if [[ -f .ci/lsan.supp ]]; then lsan_options="suppressions=$PWD/.ci/lsan.supp:print_suppressions=0"; fi
if (cd build-asan && QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=$asan_options LSAN_OPTIONS=$lsan_options \
    UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" ctest --output-on-failure --parallel "$jobs"); then
    end "tests with sanitizers" ok
else
    end "tests with sanitizers" FAILED
fi

# The fuzz targets over the seed corpus (made by make_fuzz_corpus, and the findings kept in fuzz/corpus), then a fixed
# number of further runs from a fixed seed, so the stage runs the same inputs every time. A crash, a sanitizer report,
# a leak or an input taking longer than the time-out ends a target with a failing exit code.
fuzz_runs() {
    local corpus=build-fuzz/corpus target runs
    rm -rf "$corpus"
    build-fuzz/bin/make_fuzz_corpus "$corpus" || return 1
    for target in picture:6000 catalogue:1500; do
        runs=${target#*:}
        target=${target%%:*}
        kept=()
        if [[ -d fuzz/corpus/$target ]]; then kept=("fuzz/corpus/$target"); fi
        mkdir -p "$corpus/$target-found"
        ASAN_OPTIONS=$asan_options LSAN_OPTIONS=$lsan_options QT_QPA_PLATFORM=offscreen \
            build-fuzz/bin/fuzz_$target -seed=1 -runs="$runs" -timeout=30 -rss_limit_mb=2560 \
            -artifact_prefix="$corpus/$target-found/" "$corpus/$target" "${kept[@]}" || return 1
    done
}

begin "Fuzzing (build-fuzz)"
if CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHUNDE_BUILD_FUZZERS=ON \
    -DHUNDE_BUILD_BENCHMARKS=OFF -DHUNDE_WARNINGS_AS_ERRORS=ON &&
    cmake --build build-fuzz --parallel "$jobs" --target fuzz_picture fuzz_catalogue make_fuzz_corpus && fuzz_runs; then
    end "fuzzing" ok
else
    end "fuzzing" FAILED
fi

echo
echo "==> Summary"
printf '%s\n' "${timings[@]}"
if ((${#failed[@]})); then
    echo "FAILED: ${failed[*]}" >&2
    exit 1
fi
echo "All checks passed."
