#!/usr/bin/env bash
# Idle memory of kivo_desk (the real front end) beside kivo_bare_webview (a GTK window with a
# web view showing a tiny page), in the same run. Each is started in its own process group with
# a private HOME under the same virtual display and session bus, waited for until its first
# paint (the line it prints under KIVO_BENCH_FIRST_PAINT), left idle, and then the proportional
# and resident set sizes (PSS, RSS) of its whole process tree summed: the program and WebKit's
# web and network processes.
#
#   xvfb-run -a dbus-run-session -- bench/shell/memory.sh [build-dir] [idle-seconds]
set -euo pipefail

build=${1:-build}
idle=${2:-10}

# A process and all its descendants, one pid a line.
tree_pids() {
    local pid=$1 child
    echo "$pid"
    for child in $(cat "/proc/$pid/task/"*/children 2>/dev/null); do tree_pids "$child"; done
}

# The sum of one smaps_rollup field (kB) over the given pids.
sum_field() {
    local field=$1 total=0 pid value
    shift
    for pid in "$@"; do
        value=$(awk -v f="$field:" '$1 == f {print $2}' "/proc/$pid/smaps_rollup" 2>/dev/null || true)
        total=$((total + ${value:-0}))
    done
    echo "$total"
}

measure() {
    local name=$1 program=$2 home out pid pids names
    home=$(mktemp -d)
    out="$home/stdout"
    HOME=$home XDG_DATA_HOME=$home/.local/share XDG_CACHE_HOME=$home/.cache \
        XDG_CONFIG_HOME=$home/.config KIVO_BENCH_FIRST_PAINT=1 \
        setsid "$program" >"$out" 2>/dev/null &
    pid=$!
    for _ in $(seq 600); do
        grep -q '^first paint$' "$out" && break
        sleep 0.1
    done
    if ! grep -q '^first paint$' "$out"; then
        echo "$name: no first paint" >&2
    fi
    sleep "$idle"
    mapfile -t pids < <(tree_pids "$pid")
    names=$(for p in "${pids[@]}"; do cat "/proc/$p/comm" 2>/dev/null; done | sort | uniq -c |
        awk '{printf "%s%s x%s", sep, $2, $1; sep=", "}')
    printf '%-18s %8d kB PSS %8d kB RSS   %s\n' "$name" "$(sum_field Pss "${pids[@]}")" \
        "$(sum_field Rss "${pids[@]}")" "$names"
    kill -TERM -- "-$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 -- "-$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL -- "-$pid" 2>/dev/null || true
    rm -rf "$home"
}

measure kivo_desk "$build/src/main/kivo_desk"
measure kivo_bare_webview "$build/bench/shell/kivo_bare_webview"
