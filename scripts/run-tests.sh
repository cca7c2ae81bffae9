#!/usr/bin/env bash
# Builds and runs every test, one line per step (each step's output in build/logs): the
# unit and terminal tests, the same unit tests under AddressSanitizer and
# UndefinedBehaviorSanitizer, and a short run of each fuzz target. The build folder is
# $BUILD (default build); the sanitizer and fuzz builds go beside it, into $BUILD-asan and
# $BUILD-fuzz.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/steps.sh
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
build=${BUILD:-build}
asan_build=$build-asan
fuzz_build=$build-fuzz

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

build_all() {
  scripts/configure.sh "$build" -DQUIRNET_TESTS=ON &&
    cmake --build "$build" -j "$jobs"
}
step build "Building with the tests" build_all

# Terminal tests wait for what they look for, within generous limits: a failure is real.
run_ctest() (
  cd -- "$build" && ctest --output-on-failure -j "$jobs" --timeout 300
)
ctest_status=0
step tests "Unit and terminal tests" run_ctest || ctest_status=$?
summary=$(grep -E '^[0-9]+% tests passed' "$log_dir/tests.log" | tail -n 1 || true)
[ -n "$summary" ] && echo "  $summary"
[ "$ctest_status" -eq 0 ] || exit "$ctest_status"

# The unit tests again under AddressSanitizer and UndefinedBehaviorSanitizer, built with the
# default compiler (g++ as the set-up installs it; clang builds them as well); any report
# fails the run. AddressSanitizer writes its reports to the log folder, so that those of
# the programs the tests start (whose output the tests capture) are seen too; undefined
# behaviour is reported on standard error (gcc's runtime ignores log_path for it) and
# always aborts the process, so a program a test starts cannot pass with one either.
# The package test is left out here: packing builds every target of the sanitizer build
# first, and it runs none of our code that the plain run has not packed and run already.
mkdir "$scratch/sanitizer-logs"
sanitizer_common="halt_on_error=1:abort_on_error=1:print_stacktrace=1"
asan_options="$sanitizer_common:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1"
asan_options+=":check_initialization_order=1:strict_init_order=1"
build_asan() {
  scripts/configure.sh "$asan_build" -DQUIRNET_SANITIZE=ON -DQUIRNET_TESTS=ON &&
    cmake --build "$asan_build" -j "$jobs" --target quirnet_unit_tests
}
run_asan() {
  local status=0
  ASAN_OPTIONS="$asan_options:log_path=$scratch/sanitizer-logs/asan" \
  UBSAN_OPTIONS="$sanitizer_common:log_path=$scratch/sanitizer-logs/ubsan" \
    "$asan_build/quirnet_unit_tests" --gtest_filter='-Package.*' || status=$?
  if compgen -G "$scratch/sanitizer-logs/*" >/dev/null; then
    echo "Sanitizer reports:"
    cat "$scratch"/sanitizer-logs/*
    return 1
  fi
  return "$status"
}
step build-asan "Building the unit tests with the sanitizers" build_asan
step asan "Unit tests under the sanitizers" run_asan
if grep -qE 'runtime error:|ERROR: [A-Za-z]+Sanitizer' "$log_dir/asan.log"; then
  echo "Sanitizer reports in $log_dir/asan.log" >&2
  exit 1
fi

# The fuzz targets, built with clang, each run briefly on a copy of its seeds (the
# committed corpus does not grow here); a crash or a broken invariant fails the run, and
# the input that caused it is kept in $fuzz_build/artifacts/.
build_fuzz() {
  scripts/configure.sh "$fuzz_build" -DCMAKE_CXX_COMPILER=clang++ -DQUIRNET_FUZZ=ON -DQUIRNET_TESTS=OFF &&
    cmake --build "$fuzz_build" -j "$jobs" --target quirnet_fuzz
}
step build-fuzz "Building the fuzz targets with clang" build_fuzz
fuzz_seconds=${QUIRNET_FUZZ_SECONDS:-15}
mkdir -p -- "$fuzz_build/artifacts"
pids=()
targets=()
for seeds in fuzz/corpus/*/; do
  target=$(basename "$seeds")
  [ -x "$fuzz_build/$target" ] || { echo "fuzz: $target not built, skipped" >&2; continue; }
  mkdir -p "$scratch/fuzz/$target/corpus"
  cp "$seeds"* "$scratch/fuzz/$target/corpus/"
  ASAN_OPTIONS="$sanitizer_common:detect_leaks=1" UBSAN_OPTIONS="$sanitizer_common" \
    "$fuzz_build/$target" -max_total_time="$fuzz_seconds" -rss_limit_mb=2048 -malloc_limit_mb=1024 -timeout=10 \
    -print_final_stats=1 -artifact_prefix="$fuzz_build/artifacts/$target-" "$scratch/fuzz/$target/corpus" \
    >"$log_dir/fuzz-$target.log" 2>&1 &
  pids+=($!)
  targets+=("$target")
done
echo "Fuzzing ${#targets[@]} targets for ${fuzz_seconds} s each:"
failed=0
for i in "${!pids[@]}"; do
  target=${targets[$i]}
  if wait "${pids[$i]}"; then
    echo "  $target: $(grep -m1 '^Done' "$log_dir/fuzz-$target.log")"
  else
    echo "  $target FAILED; the end of $log_dir/fuzz-$target.log:" >&2
    tail -n 60 "$log_dir/fuzz-$target.log" >&2
    failed=1
  fi
done
[ "$failed" -eq 0 ]

# The closing line: the unit and terminal tests' counts (the sanitizer and fuzz runs above
# have passed to get here). CTest counts a skipped test among those that passed; it lists
# each under "The following tests did not run", marked (Skipped).
total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$summary")
failing=$(sed -E 's/.* ([0-9]+) tests failed.*/\1/' <<<"$summary")
skipped=$(grep -cE '^[[:space:]]*[0-9]+ - .*\(Skipped\)$' "$log_dir/tests.log" || true)
echo "$((total - failing - skipped)) passed, $failing failed, $skipped skipped"
