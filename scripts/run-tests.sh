#!/usr/bin/env bash
# Builds and runs every test: the unit and terminal tests, the same unit tests under
# AddressSanitizer and UndefinedBehaviorSanitizer, and a short run of each fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUIRNET_TESTS=ON
cmake --build build -j "$jobs"
# Terminal tests wait for what they look for, within generous limits: a failure is real.
summary_log=$(mktemp)
(cd build && ctest --output-on-failure -j "$jobs" --timeout 300) | tee "$summary_log"
summary=$(grep -E '^[0-9]+% tests passed' "$summary_log" | tail -n 1)
rm -f "$summary_log"

# The unit tests again under AddressSanitizer and UndefinedBehaviorSanitizer; any report
# fails the run. AddressSanitizer writes its reports to the log folder, so that those of the
# programs the tests start (whose output the tests capture) are seen too; undefined
# behaviour is reported on standard error (gcc's runtime ignores log_path for it) and
# always aborts the process, so a program a test starts cannot pass with one either.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/sanitizer-logs"
sanitizer_common="halt_on_error=1:abort_on_error=1:print_stacktrace=1"
asan_options="$sanitizer_common:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1"
asan_options+=":check_initialization_order=1:strict_init_order=1"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUIRNET_SANITIZE=ON -DQUIRNET_TESTS=ON
cmake --build build-asan -j "$jobs" --target quirnet_unit_tests
status=0
ASAN_OPTIONS="$asan_options:log_path=$scratch/sanitizer-logs/asan" \
UBSAN_OPTIONS="$sanitizer_common:log_path=$scratch/sanitizer-logs/ubsan" \
  build-asan/quirnet_unit_tests 2>&1 | tee "$scratch/asan-tests.log" || status=$?
if compgen -G "$scratch/sanitizer-logs/*" >/dev/null; then
  echo "Sanitizer reports:" >&2
  cat "$scratch"/sanitizer-logs/* >&2
  exit 1
fi
if grep -qE 'runtime error:|ERROR: [A-Za-z]+Sanitizer' "$scratch/asan-tests.log"; then
  echo "Sanitizer reports in the test output above" >&2
  exit 1
fi
[ "$status" -eq 0 ] || exit "$status"

# The fuzz targets, built with clang, each run briefly on a copy of its seeds (the
# committed corpus does not grow here); a crash or a broken invariant fails the run, and
# the input that caused it is kept in build-fuzz/artifacts/.
cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUIRNET_FUZZ=ON -DQUIRNET_TESTS=OFF
cmake --build build-fuzz -j "$jobs" --target quirnet_fuzz
fuzz_seconds=${QUIRNET_FUZZ_SECONDS:-15}
mkdir -p build-fuzz/artifacts
pids=()
targets=()
for seeds in fuzz/corpus/*/; do
  target=$(basename "$seeds")
  [ -x "build-fuzz/$target" ] || { echo "fuzz: $target not built, skipped" >&2; continue; }
  mkdir -p "$scratch/fuzz/$target/corpus"
  cp "$seeds"* "$scratch/fuzz/$target/corpus/"
  ASAN_OPTIONS="$sanitizer_common:detect_leaks=1" UBSAN_OPTIONS="$sanitizer_common" \
    "build-fuzz/$target" -max_total_time="$fuzz_seconds" -rss_limit_mb=2048 -timeout=10 \
    -print_final_stats=1 -artifact_prefix="build-fuzz/artifacts/$target-" "$scratch/fuzz/$target/corpus" \
    >"$scratch/fuzz/$target/log" 2>&1 &
  pids+=($!)
  targets+=("$target")
done
failed=0
for i in "${!pids[@]}"; do
  target=${targets[$i]}
  if wait "${pids[$i]}"; then
    echo "fuzz: $target: $(grep -m1 '^Done' "$scratch/fuzz/$target/log")"
  else
    echo "fuzz: $target FAILED:" >&2
    tail -n 60 "$scratch/fuzz/$target/log" >&2
    failed=1
  fi
done
[ "$failed" -eq 0 ]

# The closing line: the unit and terminal tests' counts (the sanitizer and fuzz runs above
# have passed to get here).
total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$summary")
failing=$(sed -E 's/.* ([0-9]+) tests failed.*/\1/' <<<"$summary")
echo "ctest: $summary"
echo "$((total - failing)) passed, $failing failed"
