#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers

# run.sh BENCH_BINARY OUT_DIR: the whole performance comparison.
# Writes OUT_DIR/results.md (the tables), the lateness samples and
# OUT_DIR/lateness.png (needs gnuplot), and prints the tables as it goes.
set -euo pipefail
bench=$1
out=$2
mkdir -p "$out"
results="$out/results.md"

{
    echo "# Results"
    echo
    echo "- machine: $(nproc --all) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(uname -sr)"
    # nproc counts the cores this run may use (taskset -c 0,1: 2).
    echo "- run on: $(nproc) cores; load average before the run: $(cut -d' ' -f1-3 /proc/loadavg)"
    echo "- date: $(date -u +%Y-%m-%d)"
    echo "- command: \`cmake --preset release && cmake --build --preset release --target bench\`, which runs bench/run.sh; on two cores: \`taskset -c 0,1 bench/run.sh build/release/bin/quarvel_bench DIR\`"
    echo
    echo "## Caller-side cost per start (Google Benchmark, random interleaving, 10 repetitions)"
    echo
    echo '```'
    "$bench" --benchmark_color=false 2>/dev/null | sed -n '/caller-side cost/,$p'
    echo '```'
    echo
    echo "## Start-to-callback latency and lateness (interleaved rounds)"
    "$bench" --timing "$out"
    echo
    echo "## 20,000 workers pending at once"
    echo
    echo "| starter | pending | time to start | resident per worker | virtual per worker | fired once |"
    echo "|---|---:|---:|---:|---:|---:|"
    "$bench" --scale 20000
    echo
    echo "## Instructions per start (callgrind)"
    echo
    "$(dirname "$0")/count_instructions.sh" "$bench" 1000 || [ $? -eq 77 ]
} | tee "$results"

if command -v gnuplot >/dev/null; then
    gnuplot -e "dir='$out'" "$(dirname "$0")/lateness.gp"
    echo "plot: $out/lateness.png"
fi
