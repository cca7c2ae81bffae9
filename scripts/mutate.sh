#!/usr/bin/env bash
# mutate.sh [-l] [-k] [NAME_PATTERN]: for the developer, not CI. Puts each break of
# scripts/mutations.txt into a scratch copy of the source tree, one at a time, builds it and
# runs the tests that cover that break; says for each break whether a test caught it, and
# names the breaks that no test caught. The tree in use is never touched.
#   -l  list the breaks and stop
#   -k  keep the scratch copy (its path is printed)
#   NAME_PATTERN  only the breaks whose name matches this grep pattern
# The copy is built once (RelWithDebInfo, with the tests) in $MUTATE_DIR (default a new
# temporary folder); a kept one is reused by the next run, so only what a break touches is
# built again. Jobs: $JOBS (default 8).
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$(pwd -P)
list=$source_dir/scripts/mutations.txt
jobs=${JOBS:-8}
only_list=0 keep=0 pattern=
while [ $# -gt 0 ]; do
  case $1 in
    -l) only_list=1 ;;
    -k) keep=1 ;;
    -h | --help) sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "mutate.sh: unknown option $1" >&2; exit 2 ;;
    *) pattern=$1 ;;
  esac
  shift
done

# The list: blocks of "name:", "file:", "from:", "to:" and "tests:" lines (and "nth:"), a
# blank line between blocks; "from" and "to" are literal text of one line ("to" may be
# empty). "from" is found in its file once, or, with "nth: N", the Nth of its places.
names=() files=() froms=() tos=() tests=() nths=()
add_break() {
  [ -n "$name" ] || return 0
  if [ -z "$file" ] || [ -z "$from" ] || [ -z "$test" ]; then
    echo "mutate.sh: the break \"$name\" lacks file, from or tests" >&2
    exit 2
  fi
  if [ -z "$pattern" ] || grep -q -- "$pattern" <<<"$name"; then
    names+=("$name") files+=("$file") froms+=("$from") tos+=("$to") tests+=("$test") nths+=("$nth")
  fi
  name= file= from= to= test= nth=
}
name= file= from= to= test= nth=
while IFS= read -r line || [ -n "$line" ]; do
  case $line in
    '#'*) ;;
    '') add_break ;;
    name:*) name=${line#name:}; name=${name# } ;;
    file:*) file=${line#file:}; file=${file# } ;;
    from:*) from=${line#from:}; from=${from# } ;;
    to:*) to=${line#to:}; to=${to# } ;;
    tests:*) test=${line#tests:}; test=${test# } ;;
    nth:*) nth=${line#nth:}; nth=${nth# } ;;
    *) echo "mutate.sh: a line the list does not know: $line" >&2; exit 2 ;;
  esac
done <"$list"
add_break

if [ "$only_list" -eq 1 ]; then
  for i in "${!names[@]}"; do printf '%-48s %s\n' "${names[$i]}" "${tests[$i]}"; done
  exit 0
fi
[ "${#names[@]}" -gt 0 ] || { echo "mutate.sh: no break matches \"$pattern\"" >&2; exit 2; }

# Each break's text must be in its file exactly once, or the break means nothing.
for i in "${!names[@]}"; do
  count=$(grep -cF -- "${froms[$i]}" "$source_dir/${files[$i]}" 2>/dev/null || true)
  want=${nths[$i]:-1} places=${count:-0}
  if { [ -z "${nths[$i]}" ] && [ "$places" -ne 1 ]; } || [ "$places" -lt "$want" ]; then
    echo "mutate.sh: \"${names[$i]}\": its text is in ${files[$i]} $places times:" >&2
    echo "  ${froms[$i]}" >&2
    exit 2
  fi
done

scratch=${MUTATE_DIR:-}
if [ -z "$scratch" ]; then
  scratch=$(mktemp -d "${TMPDIR:-/tmp}/quirnet-mutate.XXXXXX")
  [ "$keep" -eq 1 ] || trap 'rm -rf "$scratch"' EXIT
fi
# The tree as it is now, committed or not, without build folders; a file gone from it is
# gone from the copy (kept files keep their times, so a reused build stays built).
rm -rf "$scratch/src"
mkdir -p "$scratch/src" "$scratch/logs"
tar -C "$source_dir" --exclude='./build' --exclude='./build-*' --exclude='./.git' -cf - . |
  tar -C "$scratch/src" -xf -
copy=$scratch/src build=$scratch/build
echo "Building the scratch copy in $scratch"
if ! { "$copy/scripts/configure.sh" "$build" -DQUIRNET_TESTS=ON >"$scratch/logs/configure.log" 2>&1 &&
       cmake --build "$build" -j "$jobs" >"$scratch/logs/build.log" 2>&1; }; then
  echo "mutate.sh: the unbroken copy does not build: $scratch/logs/build.log" >&2
  exit 1
fi

uncaught=()
for i in "${!names[@]}"; do
  target=$copy/${files[$i]}
  cp -p -- "$target" "$scratch/original"
  FROM=${froms[$i]} TO=${tos[$i]} NTH=${nths[$i]:-1} \
    perl -0pi -e 's/\Q$ENV{FROM}\E/++$n == $ENV{NTH} ? $ENV{TO} : $&/ge' "$target"
  log=$scratch/logs/$i.log
  verdict=
  if ! cmake --build "$build" -j "$jobs" >"$log" 2>&1; then
    verdict="caught by the compiler"
  elif (cd "$build" && ctest -j "$jobs" --timeout 300 -R "${tests[$i]}" >>"$log" 2>&1); then
    verdict="NOT CAUGHT"
    grep -q "No tests were found" "$log" && verdict="NOT CAUGHT: no test matches ${tests[$i]}"
    uncaught+=("${names[$i]}")
  else
    verdict="caught by $(grep -E '\(Failed\)|\(Timeout\)|\(Exception\)' "$log" | sed -E 's/^[ \t]*[0-9]+ - //; s/  # GetParam.*//; s/ \(.*//' | paste -sd, - | sed 's/,/, /g')"
  fi
  printf '%-48s %s\n' "${names[$i]}" "$verdict"
  cp -p -- "$scratch/original" "$target"
  # The next build sees the file changed back even within the same second.
  touch "$target"
done
# The copy built as it was, for the next run that reuses it.
cmake --build "$build" -j "$jobs" >/dev/null 2>&1 || true
[ "$keep" -eq 1 ] && echo "The scratch copy stays in $scratch"

if [ "${#uncaught[@]}" -gt 0 ]; then
  echo "No test caught:"
  printf '  %s\n' "${uncaught[@]}"
  exit 1
fi
echo "Every break was caught."
