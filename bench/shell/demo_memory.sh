#!/usr/bin/env bash
# Resident memory of Kelvarin and its web engine processes during the demo.
# Usage: bench/shell/demo_memory.sh <Kelvarin binary> [minutes=10]
# Prints the summed RSS (MB) once a minute and the growth from minute 1 to the end.
set -euo pipefail
bin="$1"
minutes="${2:-10}"
work="$(mktemp -d)"
cd "$work"
export KELVARIN_SITE=demo QTWEBENGINE_DISABLE_SANDBOX=1 QTWEBENGINE_CHROMIUM_FLAGS="--disable-gpu"
export QT_QPA_PLATFORM=offscreen
"$bin" > "$work/log.txt" 2>&1 &
pid=$!
trap 'kill $pid 2>/dev/null || true; rm -rf "$work"' EXIT

tree_rss_kb() {
    local total=0 p
    for p in $(pgrep -P "$1" -d ' ' 2>/dev/null) ; do
        total=$((total + $(tree_rss_kb "$p")))
    done
    local own
    own=$(awk '/VmRSS/ {print $2}' "/proc/$1/status" 2>/dev/null || echo 0)
    echo $((total + own))
}

first=""
for ((m = 1; m <= minutes; m++)); do
    sleep 60
    rss=$(tree_rss_kb "$pid")
    awk -v m="$m" -v kb="$rss" 'BEGIN { printf "minute %2d: %6.1f MB\n", m, kb / 1024 }'
    [ -n "$first" ] || first=$rss
done
awk -v n="$minutes" -v a="$first" -v b="$rss" \
    'BEGIN { printf "growth from minute 1 to minute %d: %.1f %%\n", n, (b - a) * 100 / a }'
