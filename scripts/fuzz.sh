#!/usr/bin/env bash
# Builds the fuzz targets with clang in build-fuzz/ and runs each for a while on a copy of its seed
# corpus (fuzz/corpus/<target>/) and its regression inputs (fuzz/regressions/<target>/), so the
# tree does not grow. A crash, leak, hang or broken property fails the script and prints the
# report with its stack and the input that caused it, as hex and as base64.
#
# Usage: scripts/fuzz.sh [seconds per target (default 60)] [target ...]
#   targets: rtf_reader rtf_round_trip reply_parser server_lines (default: all, one after another)
# Extra libFuzzer flags go in FUZZ_FLAGS, e.g. FUZZ_FLAGS="-max_len=65536".
# To keep what a long run finds, give it a folder of your own instead of the copy:
#   build-fuzz/fuzz_rtf_reader -max_total_time=3600 my-corpus/ fuzz/corpus/rtf_reader/
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh

seconds=${1:-60}
[ $# -gt 0 ] && shift
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(rtf_reader rtf_round_trip reply_parser server_lines)

install_missing_packages
cmake -S fuzz -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build-fuzz -j"$(nproc)"

export QT_QPA_PLATFORM=offscreen
# AddressSanitizer keeps freed memory aside to catch late uses of it, 256 MB by default, which with
# its bookkeeping took a run to about 900 MB; 32 MB still holds every input's garbage many times
# over. Options of your own in ASAN_OPTIONS come after these and win.
export ASAN_OPTIONS="detect_leaks=1:quarantine_size_mb=32${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export_sanitizer_options

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

show_reproducer() {
    local input=$1
    echo "--- reproducer $(basename "$input") ($(stat -c %s "$input") bytes), hex:"
    od -A x -t x1z -v "$input"
    echo "--- base64 (decode with: base64 -d > input):"
    base64 "$input"
}

failed=()
for target in "${targets[@]}"; do
    program=build-fuzz/fuzz_$target
    if [ ! -x "$program" ]; then
        echo "fuzz_$target was not built (see the configure output above)"
        failed+=("$target")
        continue
    fi
    corpus=$work/$target
    mkdir -p "$corpus"
    cp fuzz/corpus/"$target"/* "$corpus"/
    [ -d fuzz/regressions/"$target" ] && cp fuzz/regressions/"$target"/* "$corpus"/

    log=$work/$target.log
    echo "=== fuzz_$target for ${seconds}s"
    # shellcheck disable=SC2086  # FUZZ_FLAGS is a list of flags
    # An input that takes 25 s is a fault too (libFuzzer's own limit is 20 minutes).
    if "$program" -max_total_time="$seconds" -timeout=25 -print_final_stats=1 \
            -artifact_prefix="$work/$target-" ${FUZZ_FLAGS:-} "$corpus" >"$log" 2>&1; then
        grep -E 'number_of_executed_units' "$log" || true
    else
        echo "fuzz_$target FAILED; the end of its log:"
        tail -n 150 "$log"
        for input in "$work/$target"-*; do
            [ -e "$input" ] && show_reproducer "$input"
        done
        failed+=("$target")
    fi
done

if [ ${#failed[@]} -gt 0 ]; then
    echo "Fuzzing failed: ${failed[*]}"
    exit 1
fi
echo "Fuzzing found nothing: ${targets[*]}"
