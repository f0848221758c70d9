#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/targets.txt with clang (in build-fuzz,
# or $QUIVA_FUZZ_BUILD), writes the seed corpus with the project's image
# builder, and runs every target in turn, one of two ways:
#
#   scripts/fuzz.sh --check [TARGET...]
#     What the test command runs, with the same outcome on every machine: each
#     target replays its regression inputs (fuzz/regressions/<target>/, every
#     finding kept) and its seed corpus, then mutates them with the fixed seed
#     for the fixed number of runs that fuzz/targets.txt gives it. Nothing is
#     kept between runs.
#
#   scripts/fuzz.sh [SECONDS-PER-TARGET [TARGET...]]
#     Exploratory fuzzing by hand: a new random seed each time, for the given
#     number of seconds per target (default 60), on a corpus that grows in the
#     build folder from one run to the next.
#
# Either way it prints, per target, the executions per second, the coverage
# reached, the slowest input and the peak memory, and any finding (crash,
# sanitizer report, input slower than a second, memory beyond the limits);
# it exits 1 when there is one. A finding's input is saved under
# fuzz-run/findings and replays with
#   build-fuzz/fuzz/<target> <input>
# Every finding's input is kept in fuzz/regressions/<target>/ under a name that
# says what it protects: --check fails until the fault is mended, and fails
# again should it come back.
set -euo pipefail
cd "$(dirname "$0")/.."

check=0
seconds=60
if [ "${1:-}" = --check ]; then
  check=1
  shift
elif [ "$#" -gt 0 ]; then
  seconds="$1"
  shift
fi
build="${QUIVA_FUZZ_BUILD:-build-fuzz}"
work="$build/fuzz-run"

# The table's rows: target, source, seeds folder, max_len, seed, runs.
declare -A seedsOf maxLenOf seedOf runsOf
all=()
while read -r target _ seeds maxLen seed runs; do
  case "$target" in fuzz_*) ;; *) continue ;; esac
  all+=("$target")
  seedsOf[$target]=$seeds maxLenOf[$target]=$maxLen seedOf[$target]=$seed runsOf[$target]=$runs
done <fuzz/targets.txt
targets=("${all[@]}")
if [ "$#" -gt 0 ]; then
  targets=("$@")
  for target in "${targets[@]}"; do
    [ -n "${seedsOf[$target]:-}" ] || { echo "no such fuzz target: $target" >&2; exit 2; }
  done
fi

./scripts/install-deps.sh
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DQUIVA_BUILD_FUZZ=ON \
  -DQUIVA_BUILD_TESTS=OFF -DQUIVA_BUILD_BENCH=OFF -DQUIVA_BUILD_GUI=OFF -DQUIVA_WERROR=ON >/dev/null
cmake --build "$build" --target "${targets[@]}" quiva-fuzz-corpus

rm -rf "$work/seeds"
"$build/fuzz/quiva-fuzz-corpus" "$work/seeds"
mkdir -p "$work/findings" "$work/logs"

# Leaks are reported by libFuzzer itself; the other options keep a single
# input under a second and the memory far below the machine's.
export ASAN_OPTIONS="${ASAN_OPTIONS:-}${ASAN_OPTIONS:+:}detect_leaks=1"
limits=(-timeout=1 -rss_limit_mb=2048 -malloc_limit_mb=1024 -print_final_stats=1)

# CPU seconds (user + system) that replaying one input takes, start-up included.
replay_cpu() {
  local TIMEFORMAT='%U %S'
  { time "$1" -timeout=60 "$2" >/dev/null 2>&1; } 2>&1 | awk '{ printf "%.2f", $1 + $2 }'
}

failed=0
summary=()
for target in "${targets[@]}"; do
  extra=(-max_len="${maxLenOf[$target]}")
  bin="$build/fuzz/$target"
  regressions="fuzz/regressions/$target"
  log="$work/logs/$target.log"
  : >"$log"
  if [ "$check" -eq 1 ]; then
    # The inputs in a fixed order (a folder lists its files in an order of the
    # file system's own), so that the fixed seed makes the same mutations.
    inputs="$work/logs/$target.inputs"
    folders=("$work/seeds/${seedsOf[$target]}")
    [ -d "$regressions" ] && folders+=("$regressions")
    find "${folders[@]}" -type f | LC_ALL=C sort | paste -sd, >"$inputs"
    # -reload=0: the run reads no corpus folder while it goes.
    run=(-seed="${seedOf[$target]}" -runs="${runsOf[$target]}" -reload=0 -seed_inputs=@"$inputs")
    echo "== $target: ${runsOf[$target]} runs from seed ${seedOf[$target]}"
  else
    corpus="$work/corpus-$target"
    mkdir -p "$corpus"
    run=("$corpus" "$work/seeds/${seedsOf[$target]}")
    [ -d "$regressions" ] && run+=("$regressions")
    echo "== $target: ${seconds}s"
  fi
  # libFuzzer takes the values that the code compares for its mutations,
  # pointers among them: the fixed run is made with the address space laid
  # out the same way every time (no randomisation), and with one folder for
  # temporary files, whose path the image targets handle.
  launch=()
  if [ "$check" -eq 1 ]; then
    launch=(env TMPDIR=/tmp)
    if setarch "$(uname -m)" -R true 2>/dev/null; then
      launch+=(setarch "$(uname -m)" -R)
    else
      echo "   setarch cannot turn address randomisation off here: the run may differ from others"
    fi
  fi
  start=$SECONDS runs=0 spurious=0 finding=""
  # libFuzzer's timeout counts wall-clock time, so on a machine busy with other
  # work an input can pass the second while waiting for a processor. A timeout
  # counts as a finding only when replaying the input alone takes a second of
  # processor time. Otherwise exploratory fuzzing goes on for the time that is
  # left, and the fixed run starts again (a few times at most): it makes the
  # same inputs again, so the outcome stays the same.
  while :; do
    if [ "$check" -eq 0 ]; then
      left=$((seconds - (SECONDS - start)))
      [ "$left" -gt 0 ] || break
      bound=(-max_total_time="$left")
    else
      bound=()
      [ "$spurious" -le 3 ] || { finding="FINDING: timeouts under load in every attempt"; break; }
    fi
    part="$work/logs/$target.part.log"
    status=0
    "${launch[@]}" "$bin" "${bound[@]}" "${limits[@]}" "${extra[@]}" \
      -artifact_prefix="$work/findings/$target-" "${run[@]}" >"$part" 2>&1 || status=$?
    cat "$part" >>"$log"
    n=$(grep -Eo '^#[0-9]+' "$part" | tail -1 | tr -d '#' || true)
    runs=$((runs + ${n:-0}))
    [ "$status" -eq 0 ] && break
    artifact=$(grep -Eo 'Test unit written to .*' "$part" | tail -1 | sed 's/Test unit written to //' || true)
    if [[ "$artifact" == */"$target"-timeout-* ]]; then
      cpu=$(replay_cpu "$bin" "$artifact")
      if awk -v c="$cpu" 'BEGIN { exit !(c < 1.0) }'; then
        spurious=$((spurious + 1))
        echo "   timeout under load: $artifact replays in ${cpu}s of processor time; going on"
        rm -f "$artifact"
        [ "$check" -eq 1 ] && runs=0
        continue
      fi
    fi
    finding="FINDING (exit $status): ${artifact:-see $log}"
    grep -E "^(==[0-9]+==ERROR|SUMMARY|FINDING)" "$part" | head -5 || true
    break
  done
  elapsed=$((SECONDS - start))
  cov=$(grep -Eo 'cov: [0-9]+ ft: [0-9]+' "$log" | tail -1 || true)
  stat() { grep -Eo "stat::$1: *[0-9.]+" "$log" | grep -Eo '[0-9.]+$' | sort -n | tail -1 || echo '?'; }
  line="$target: ${elapsed}s, $runs runs, $((runs / (elapsed > 0 ? elapsed : 1))) exec/s, ${cov:-cov: ?}, slowest input $(stat slowest_unit_time_sec)s, peak rss $(stat peak_rss_mb) MB"
  [ "$spurious" -gt 0 ] && line="$line, $spurious timeout(s) under load replayed in under a second"
  if [ -n "$finding" ]; then
    failed=1
    line="$line, $finding"
  fi
  summary+=("$line")
done

echo "== fuzzing summary"
printf '%s\n' "${summary[@]}"
exit "$failed"
