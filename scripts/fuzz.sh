#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer and UBSan, no widgets) into
# build/fuzz, makes their seeds, replays the committed regression inputs, then fuzzes
# each target for VL_FUZZ_SECONDS (default 60). Exits non-zero on any finding; the
# inputs found are under build/fuzz/findings/<target>/, the logs under build/fuzz/logs/.
set -euo pipefail
cd "$(dirname "$0")/.."
DIR=build/fuzz
TIME=${VL_FUZZ_SECONDS:-60}
FUZZERS=(read decode dicomdir display net)
# A fixed seed makes a run from the same seeds the same run (a slower machine only stops
# earlier in it); VL_FUZZ_SEED=0 explores from a random one.
FLAGS=(-rss_limit_mb=2048 -timeout=10 -max_len=65536 -seed="${VL_FUZZ_SEED:-1}")
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=0:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}

CC=clang CXX=clang++ BUILD_DIR=$DIR TARGETS=vl_fuzzers scripts/build.sh -DVL_FUZZ=ON

# The seeds are made again only when their maker changed.
if [ ! -f $DIR/seeds/done ] || [ tests/fuzz/make_seeds.py -nt $DIR/seeds/done ]; then
  rm -rf $DIR/seeds
  /usr/bin/python3 tests/fuzz/make_seeds.py $DIR/seeds
  touch $DIR/seeds/done
fi

mkdir -p $DIR/logs $DIR/status
rm -f $DIR/status/*
# One target: its committed regression inputs, then fuzzing. What failed is written to
# status/<target>, its report to status/<target>.out (shown in the targets' order at the end).
fuzz_target() {
  local t=$1 exe=$DIR/bin/fuzz_$1 out=$DIR/status/$1.out
  : >"$out"
  # Each committed regression input on its own, so that one finding hides no other.
  for input in tests/fuzz/regressions/"$t"/*; do
    [ -f "$input" ] || continue
    if ! "$exe" "${FLAGS[@]}" "$input" >$DIR/logs/replay_"$t".log 2>&1; then
      { echo "fuzz_$t: regression input $input fails:"
        grep -E "ERROR|SUMMARY|vlfuzz:|runtime error|#[0-9]+ 0x.*(src|tests)/" $DIR/logs/replay_"$t".log | head -20 || true
      } >>"$out"
      echo "$input" >>$DIR/status/"$t"
    fi
  done
  # VL_FUZZ_SECONDS=0: the committed inputs only.
  [ "$TIME" -gt 0 ] || return 0
  mkdir -p $DIR/corpus/"$t" $DIR/findings/"$t"
  echo "fuzz_$t: ${TIME} s" >>"$out"
  # New inputs go to the corpus folder (kept between runs); the seeds stay as made.
  if ! "$exe" "${FLAGS[@]}" -max_total_time="$TIME" -artifact_prefix=$DIR/findings/"$t"/ \
       -print_final_stats=1 $DIR/corpus/"$t" $DIR/seeds/"$t" >$DIR/logs/"$t".log 2>&1; then
    { echo "fuzz_$t: finding (log $DIR/logs/$t.log):"
      grep -E "ERROR|SUMMARY|vlfuzz:|runtime error|Test unit written|#[0-9]+ 0x.*(src|tests)/" $DIR/logs/"$t".log | head -30 || true
    } >>"$out"
    echo "fuzz_$t" >>$DIR/status/"$t"
  fi
}
# The targets side by side, as many at once as there are cores: each fuzzes its own time from its
# own seed, so the run is the same one a target alone makes.
running=0
for t in "${FUZZERS[@]}"; do
  if [ "$running" -ge "$(nproc)" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  fuzz_target "$t" &
  running=$((running + 1))
done
wait
failed=()
for t in "${FUZZERS[@]}"; do
  cat $DIR/status/"$t".out
  [ -f $DIR/status/"$t" ] && mapfile -t -O "${#failed[@]}" failed <$DIR/status/"$t"
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "Fuzzing failed: ${failed[*]}"
  exit 1
fi
echo "Fuzzing found nothing."
