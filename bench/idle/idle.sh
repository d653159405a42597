#!/usr/bin/env bash
# CPU of the real window at rest, per screen: starts the given musictoy builds in an Xvfb of their
# own, lets each screen settle, then reads the process's utime+stime (/proc/PID/stat) over a
# window of seconds and prints CPU % (100 % = one core) and peak resident memory beside the goal.
# The launchpad is also measured with its loop pads held down (keys asdf zx, by xdotool).
#
#   bench/idle/idle.sh [--seconds 10] [--settle 3] [--renderer NAME] [--only menu:idle,launchpad:held]
#                      LABEL=PATH/TO/musictoy ...
#
# --renderer sets SDL_RENDER_DRIVER for the app (software, opengl, ...; unset, Xvfb's software GL
# makes the app draw in memory, and opengl measures SDL's OpenGL renderer); MT_BENCH_ENV adds variables
# to its environment (say MT_BENCH_ENV=LP_NUM_THREADS=2). Needs Xvfb and xdotool.
set -euo pipefail

seconds=10
settle=3
renderer=""
only=""
apps=()
while [[ $# -gt 0 ]]; do
  case "$1" in
    --seconds) seconds="$2"; shift 2 ;;
    --settle) settle="$2"; shift 2 ;;
    --renderer) renderer="$2"; shift 2 ;;
    --only) only="$2"; shift 2 ;;
    *=*) apps+=("$1"); shift ;;
    *) echo "usage: $0 [--seconds N] [--settle N] [--renderer NAME] LABEL=PATH ..." >&2; exit 2 ;;
  esac
done
[[ ${#apps[@]} -gt 0 ]] || apps=("build=build/release/app/musictoy")
command -v Xvfb >/dev/null && command -v xdotool >/dev/null || { echo "Xvfb and xdotool are needed" >&2; exit 2; }

work=$(mktemp -d /tmp/mt_idle.XXXXXX)
xvfb_pid=""
app_pid=""
cleanup() {
  [[ -n "$app_pid" ]] && kill "$app_pid" 2>/dev/null || true
  [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# An X server of our own on a free display, told by -displayfd.
exec 3> "$work/display"
Xvfb -displayfd 3 -screen 0 1280x720x24 -nolisten tcp > "$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [[ -s "$work/display" ]] && break; sleep 0.1; done
export DISPLAY=":$(tr -d '\n' < "$work/display")"

# The six "hold" loop pads of the first set (the bottom rows' other two are solo pads, which stop
# the rest).
held_keys="a s d f z x"

ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }  # utime + stime of the whole process
peak_kib() { awk '/VmHWM/ {print $2}' "/proc/$1/status"; }

# Runs one screen; prints "cpu% peakMiB".
measure() {
  local app="$1" scene="$2" held="$3"
  local data="$work/data_$scene"
  mkdir -p "$data" "$work/music"
  local env=(SDL_AUDIODRIVER=dummy ${MT_BENCH_ENV:-})
  [[ -n "$renderer" ]] && env+=(SDL_RENDER_DRIVER="$renderer")
  env "${env[@]}" "$app" --scene "$scene" --data-dir "$data" --music-dir "$work/music" --lang en \
    > "$work/app_$scene.log" 2>&1 &
  app_pid=$!
  local win=""
  for _ in $(seq 100); do
    win=$(xdotool search --name '^musictoy$' 2>/dev/null | head -1 || true)
    [[ -n "$win" ]] && break
    sleep 0.1
  done
  sleep "$settle"
  if [[ "$held" == held ]]; then
    # XTEST keys go to the focused window (there is no window manager to activate it).
    xdotool windowfocus --sync "$win" 2>/dev/null || true
    for k in $held_keys; do xdotool keydown "$k"; done
    sleep 1
  fi
  local t0 c0 t1 c1
  t0=$(date +%s.%N); c0=$(cpu_ticks "$app_pid")
  sleep "$seconds"
  t1=$(date +%s.%N); c1=$(cpu_ticks "$app_pid")
  local peak
  peak=$(peak_kib "$app_pid")
  if [[ "$held" == held ]]; then for k in $held_keys; do xdotool keyup "$k"; done; fi
  kill "$app_pid" 2>/dev/null || true
  wait "$app_pid" 2>/dev/null || true
  app_pid=""
  awk -v c=$((c1 - c0)) -v hz="$ticks" -v a="$t0" -v b="$t1" -v p="$peak" \
    'BEGIN { printf "%.1f %.1f", 100 * c / hz / (b - a), p / 1024 }'
}

screens=("menu:idle:5" "dj:idle:20" "rhythm:idle:10" "launchpad:idle:keep" "drumkit:idle:keep" "launchpad:held:15")
if [[ -n "$only" ]]; then
  kept=()
  for s in "${screens[@]}"; do [[ ",$only," == *",${s%%:*}:$(cut -d: -f2 <<< "$s"),"* ]] && kept+=("$s"); done
  screens=("${kept[@]}")
fi
declare -A result
for entry in "${apps[@]}"; do
  label="${entry%%=*}"
  app="${entry#*=}"
  for s in "${screens[@]}"; do
    IFS=: read -r scene how goal <<< "$s"
    result["$label|$scene|$how"]=$(measure "$app" "$scene" "$how")
  done
done

printf "%-22s %8s" "screen (${seconds} s)" "goal %"
for entry in "${apps[@]}"; do printf " %16s" "${entry%%=*} CPU% / MiB"; done
echo
for s in "${screens[@]}"; do
  IFS=: read -r scene how goal <<< "$s"
  name="$scene, $how"
  [[ "$how" == held ]] && name="$scene, loops held"
  printf "%-22s %8s" "$name" "$goal"
  for entry in "${apps[@]}"; do
    read -r cpu mib <<< "${result["${entry%%=*}|$scene|$how"]}"
    printf " %16s" "$cpu / $mib"
  done
  echo
done
