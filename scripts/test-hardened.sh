#!/usr/bin/env bash
# The hardened run, on top of scripts/test.sh:
#   1. the libFuzzer target over the report path (clang), for a bounded time from the seed corpus;
#   2. everything built with AddressSanitizer and UndefinedBehaviorSanitizer, and the whole test
#      suite run on that build: logic, widgets and end to end.
# Any crash, sanitizer finding or failing test fails the script.
#
# FUZZ_SECONDS (default 60) bounds the fuzzing; HARDENED_FUZZ_BUILD and HARDENED_ASAN_BUILD
# move the two build folders (default build-fuzz/ and build-asan/ in the tree).
source "$(dirname "$0")/fail-loudly.sh"
root=$(cd "$(dirname "$0")/.." && pwd)
fuzz_build=${HARDENED_FUZZ_BUILD:-$root/build-fuzz}
asan_build=${HARDENED_ASAN_BUILD:-$root/build-asan}
fuzz_seconds=${FUZZ_SECONDS:-60}

started=$SECONDS
step() { printf '\n=== %s (%ds in)\n' "$*" $((SECONDS - started)); }

step "packages"
"$root/scripts/setup.sh"
# The fuzz target needs clang and its fuzzer runtime; only this run does, so only it installs them.
"$root/scripts/install-missing.sh" clang libclang-rt-14-dev

step "fuzz target: build"
CXX=clang++ cmake -S "$root" -B "$fuzz_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVELMORA_FUZZ=ON >/dev/null
cmake --build "$fuzz_build" --target fuzz_report

step "fuzz target: ${fuzz_seconds}s from tests/fuzz/corpus"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/velmora-fuzz.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
# The fuzzer adds what it finds to the corpus folder; the seeds in the tree stay as they are.
mkdir "$scratch/corpus" "$scratch/artifacts"
cp "$root"/tests/fuzz/corpus/* "$scratch/corpus/"
seeds=$(find "$scratch/corpus" -type f | wc -l)
fuzz_rc=0
"$fuzz_build/tests/fuzz/fuzz_report" -max_total_time="$fuzz_seconds" -max_len=512 -timeout=10 \
    -print_final_stats=1 -artifact_prefix="$scratch/artifacts/" "$scratch/corpus" \
    >"$scratch/fuzz.log" 2>&1 || fuzz_rc=$?
executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$scratch/fuzz.log")
echo "fuzz_report: ${executions:-?} executions, corpus $seeds -> $(find "$scratch/corpus" -type f | wc -l) inputs, exit $fuzz_rc"
if [ "$fuzz_rc" -ne 0 ]; then
    tail -n 60 "$scratch/fuzz.log"
    for input in "$scratch"/artifacts/*; do
        [ -f "$input" ] || continue
        echo "--- failing input $(basename "$input") (add it to tests/fuzz/corpus once fixed):"
        od -A d -t x1z "$input" | head -n 40
    done
    echo "the fuzz target failed" >&2
    exit 1
fi

step "sanitizer build (ASan + UBSan)"
# -O1 with line tables only: what the sanitizers recommend, a third quicker to build than -O2 -g,
# and every report still names file and line.
cmake -S "$root" -B "$asan_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DVELMORA_SANITIZE=ON -DVELMORA_BENCH=OFF \
    >/dev/null
cmake --build "$asan_build"

step "every test on the sanitizer build"
# The tests and the e2e scripts start their programs with this environment.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=1
export LSAN_OPTIONS=suppressions=$root/tests/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
cd "$asan_build"
# Three at a time: the sanitizers make each program heavier than in the plain run.
ctest --output-on-failure -j3

step "hardened run passed"
