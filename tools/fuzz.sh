#!/usr/bin/env bash
# Runs the fuzz targets for as long as wanted, side by side, each keeping
# what it finds in build/fuzz/corpus/<target> from run to run; then, with
# --coverage, replays those inputs through a coverage build and prints
# llvm-cov's report for the sources each target exercises.
# Usage: tools/fuzz.sh [--seconds N] [--coverage] [target...]
#   targets: env_lookup discovery card options (default: all four); N: 60
# A crash leaves its input as build/fuzz/crash-<target>-*; run the target
# on that file to see it again.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=60
coverage=0
targets=()
while [[ $# -gt 0 ]]; do
  case "$1" in
    --seconds) seconds="$2"; shift 2 ;;
    --coverage) coverage=1; shift ;;
    env_lookup|discovery|card|options) targets+=("$1"); shift ;;
    *) echo "usage: $0 [--seconds N] [--coverage] [env_lookup|discovery|card|options]..." >&2; exit 2 ;;
  esac
done
[[ ${#targets[@]} -gt 0 ]] || targets=(env_lookup discovery card options)

# What each target exercises, for the coverage report.
declare -A sources=(
  [env_lookup]="env/env.cpp"
  [discovery]="gus/discovery.cpp gus/registers.cpp"
  [card]="emulator/gf1/gf1_card.cpp emulator/gf1/gf1_chip.cpp emulator/gf1/gf1_voice.cpp emulator/gf1/gf1_output_converter.cpp"
  [options]="platform/host/frontend/run/options.cpp"
)

tools/setup-debian.sh test
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
fuzz_dir=build/fuzz/tests/fuzz
mkdir -p build/fuzz/logs
pids=()
for t in "${targets[@]}"; do
  mkdir -p "build/fuzz/corpus/$t"
  "$fuzz_dir/fuzz_$t" -max_total_time="$seconds" -timeout=10 -max_len=4096 -print_final_stats=1 \
    -artifact_prefix="build/fuzz/crash-$t-" "build/fuzz/corpus/$t" "tests/fuzz/corpus/$t" \
    >"build/fuzz/logs/$t.log" 2>&1 &
  pids+=($!)
done
failed=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  if wait "${pids[$i]}"; then result=ok; else result="FAILED (build/fuzz/logs/$t.log)"; failed=1; fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "build/fuzz/logs/$t.log")
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "build/fuzz/logs/$t.log")
  echo "$t: $result, ${runs:-?} runs, ${rate:-?} per second, corpus $(ls "build/fuzz/corpus/$t" | wc -l) inputs"
done

if [[ $coverage -eq 1 ]]; then
  cmake --preset fuzz-coverage >/dev/null
  cmake --build --preset fuzz-coverage
  cov_dir=build/fuzz-coverage/tests/fuzz
  for t in "${targets[@]}"; do
    rm -f "$cov_dir/$t.profraw"
    LLVM_PROFILE_FILE="$cov_dir/$t.profraw" "$cov_dir/fuzz_$t" -runs=0 \
      "build/fuzz/corpus/$t" "tests/fuzz/corpus/$t" >/dev/null 2>&1
    llvm-profdata-14 merge -sparse "$cov_dir/$t.profraw" -o "$cov_dir/$t.profdata"
    echo "== coverage of fuzz_$t"
    # shellcheck disable=SC2086
    llvm-cov-14 report "$cov_dir/fuzz_$t" -instr-profile="$cov_dir/$t.profdata" ${sources[$t]}
  done
fi
exit $failed
