#!/usr/bin/env bash
# Idle memory of kivo_desk_fixture with its web processes beside a bare WebKitGTK window
# (kivo_bare_webview), in the same run: each is started under the same virtual display and
# session bus, left idle, and the proportional set size (PSS) of its whole process tree summed.
#
#   xvfb-run -a dbus-run-session -- bench/shell/memory.sh [build-dir] [idle-seconds]
set -euo pipefail

build=${1:-build}
idle=${2:-8}

# A process and all its descendants, one pid a line.
tree_pids() {
    local pid=$1 child
    echo "$pid"
    for child in $(cat "/proc/$pid/task/"*/children 2>/dev/null); do tree_pids "$child"; done
}

# PSS in kB of a process and all its descendants.
tree_pss() {
    local pid=$1 total=0 child
    local pss
    pss=$(awk '/^Pss:/ {print $2}' "/proc/$pid/smaps_rollup" 2>/dev/null || echo 0)
    total=$((total + ${pss:-0}))
    for child in $(cat "/proc/$pid/task/"*/children 2>/dev/null); do
        total=$((total + $(tree_pss "$child")))
    done
    echo "$total"
}

measure() {
    local name=$1 program=$2 home
    home=$(mktemp -d)
    HOME=$home "$program" >/dev/null 2>&1 &
    local pid=$!
    sleep "$idle"
    local processes
    processes=$(tree_pids "$pid" | wc -l)
    printf '%-22s %8d kB PSS  (%d processes)\n' "$name" "$(tree_pss "$pid")" "$processes"
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    rm -rf "$home"
}

measure kivo_desk_fixture "$build/src/main/kivo_desk_fixture"
measure kivo_bare_webview "$build/bench/shell/kivo_bare_webview"
