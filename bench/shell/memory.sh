#!/usr/bin/env bash
# Idle memory of kivo_desk (the real front end) beside kivo_bare_webview (a GTK window with a
# web view showing a tiny page), in the same run: kivo_desk at the sign-in screen (a fresh home)
# and at the signed-in main page (a home with a stored session, left by kivo_bench_seed_session).
# Each is started in its own process group with a private HOME under the same virtual display
# and session bus, waited for until its first paint (the line it prints under
# KIVO_BENCH_FIRST_PAINT, once the page shows that screen), left idle, and then the
# proportional and resident set sizes (PSS, RSS) of its whole process tree summed: the program
# and WebKit's web and network processes, each also given on its own line. With several rounds
# the three take turns, and the medians close the output.
#
#   xvfb-run -a dbus-run-session -- bench/shell/memory.sh [build-dir] [idle-seconds] [rounds]
set -euo pipefail

build=${1:-build}
idle=${2:-10}
rounds=${3:-1}
results=$(mktemp)
trap 'rm -f "$results"' EXIT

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

# measure name program first-paint [home-setup]: one start, its figures, one line per process.
measure() {
    local name=$1 program=$2 first_paint=$3 setup=${4:-} home out pid pids names pss p
    home=$(mktemp -d)
    out="$home/stdout"
    if [[ -n $setup ]] && ! "$setup" "$home"; then
        echo "$name: could not prepare its home" >&2
        rm -rf "$home"
        return
    fi
    HOME=$home XDG_DATA_HOME=$home/.local/share XDG_CACHE_HOME=$home/.cache \
        XDG_CONFIG_HOME=$home/.config KIVO_BENCH_FIRST_PAINT=$first_paint \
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
    pss=$(sum_field Pss "${pids[@]}")
    printf '%-22s %8d kB PSS %8d kB RSS   %s\n' "$name" "$pss" "$(sum_field Rss "${pids[@]}")" "$names"
    for p in "${pids[@]}"; do
        printf '    %-18s %8d kB PSS %8d kB RSS %4d threads\n' "$(cat "/proc/$p/comm" 2>/dev/null)" \
            "$(sum_field Pss "$p")" "$(sum_field Rss "$p")" "$(ls "/proc/$p/task" 2>/dev/null | wc -l)"
    done
    echo "$name $pss" >>"$results"
    kill -TERM -- "-$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 -- "-$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL -- "-$pid" 2>/dev/null || true
    rm -rf "$home"
}

# A home whose window data holds a signed-in session.
signed_in_home() {
    "$build/bench/shell/kivo_bench_seed_session" "$1/.local/share/com.bramblecourt.kivo"
}

for _ in $(seq "$rounds"); do
    measure kivo_desk_sign_in "$build/src/main/kivo_desk" .auth-screen
    measure kivo_desk_main_page "$build/src/main/kivo_desk" .layout signed_in_home
    measure kivo_bare_webview "$build/bench/shell/kivo_bare_webview" 1
done

if ((rounds > 1)); then
    echo "medians of $rounds rounds (load average $(cut -d' ' -f1-3 /proc/loadavg)):"
    for name in kivo_desk_sign_in kivo_desk_main_page kivo_bare_webview; do
        awk -v n="$name" '$1 == n {print $2}' "$results" | sort -n |
            awk -v n="$name" '{v[NR] = $1} END {if (NR) printf "%-22s %8d kB PSS\n", n, (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2)}'
    done
fi
