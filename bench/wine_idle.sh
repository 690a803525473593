#!/usr/bin/env bash
# tessmar.exe under Wine with the port held open and idle, then during an
# upgrade: CPU and resident memory of tessmar.exe and its wineserver, read
# from /proc, against the simulated loader on COM3. Before that, the
# receive thread's reaction time on the same port (rx_latency.exe).
#   bench/wine_idle.sh NATIVE_BUILD_DIR MINGW_BUILD_DIR
# Knobs (environment): BENCH_IDLE_S (60), BENCH_IMAGE_BYTES (60000; 0 leaves
# the upgrade out).
# Prints the figures and PASS/FAIL lines; exit 1 when a target is missed,
# 2 when something could not be measured. Nothing else may run in the
# bench's prefix while it measures, so the idle window runs no Wine program
# at all (no window driver calls). Memory is sampled once a second; under
# Wine each wait for a port event briefly adds a thread (about 1 MB for a
# few milliseconds), which a sample may catch.
set -u
if [ $# -ne 2 ]; then
  sed -n '2,14p' "$0" >&2
  exit 2
fi
root=$(cd "$(dirname "$0")/.." && pwd)
native=$(cd "$1" && pwd) || exit 2
mingw=$(cd "$2" && pwd) || exit 2
sim=$native/tools/loader_sim/loader_sim
tessmar=$mingw/app/tessmar.exe
driver=$mingw/tools/wine_driver/wine_driver.exe
for f in "$sim" "$tessmar" "$driver"; do
  [ -f "$f" ] || { echo "wine_idle: missing $f (build native and mingw first)" >&2; exit 2; }
done
idle_s=${BENCH_IDLE_S:-60}
image_bytes=${BENCH_IMAGE_BYTES:-60000}
settle_s=5

# shellcheck source=../tests/gui/wine_env.sh
source "$root/tests/gui/wine_env.sh"
ENV_BASE_PREFIX=$mingw/gui/gui-prefix
mkdir -p "$mingw/gui"
env_claim_work "$mingw/bench-work" || exit 2
trap env_stop EXIT
trap 'exit 1' INT TERM HUP
env_drv_exe=$driver

IDM_CONNECT=256 IDM_DISCONNECT=257 BTN_CAP=292 BTN_FIND=293 ID_FWUG_INPROCESS=294
EDIT_SIZE=274 EDIT_RECV=289 EDIT_ENCFILE=290 EDIT_DEBUG=291
STOPPED='Ln 1116: ST_RESET\r\n'
hz=$(getconf CLK_TCK)
failed=0

verdict() {  # NAME OK(0/1)
  if [ "$2" -eq 1 ]; then echo "PASS $1"; else echo "FAIL $1"; failed=1; fi
}

# This run's wineserver: its working folder is the server folder that
# Wine names after the prefix's device and inode ("server-DEV-INODE"), so
# a server left over from an earlier prefix at the same path is not taken.
run_server_pid() {
  local want p
  want=$(stat -c '%D %i' "$WINEPREFIX" | { read -r dev inode; printf 'server-%s-%x' "$dev" "$inode"; })
  for p in $(pgrep -x wineserver64; pgrep -x wineserver); do
    [ "$(basename "$(readlink "/proc/$p/cwd" 2>/dev/null)")" = "$want" ] && { echo "$p"; return 0; }
  done
  return 1
}

cpu_ticks() {  # PID: user + system ticks of the whole process
  sed 's/.*) //' "/proc/$1/stat" | awk '{ print $12 + $13 }'
}
rss_kb() {  # PID
  awk '/^VmRSS:/ { print $2 }' "/proc/$1/status"
}
now() { date +%s.%N; }
percent() {  # TICKS SECONDS
  awk -v t="$1" -v s="$2" -v hz="$hz" 'BEGIN { printf "%.2f", t / hz / s * 100 }'
}
below() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a < b) }'; }

# Resident memory samples (one a second, one per line in FILE), judged by
# their level: the running median of five samples, so that a transient of
# a few milliseconds caught by one sample is not taken for growth. Prints
# first, last, min and max sample, the level's span and its highest rise
# above the first level.
rss_summary() {  # FILE
  awk '{ v[NR] = $1 } END {
    n = NR; min = max = v[1]
    for (i = 1; i <= n; i++) { if (v[i] < min) min = v[i]; if (v[i] > max) max = v[i] }
    if (n < 5) { print v[1], v[n], min, max, max - min, max - v[1]; exit }
    for (i = 1; i + 4 <= n; i++) {
      for (j = 0; j < 5; j++) w[j] = v[i + j]
      for (a = 0; a < 5; a++) for (b = a + 1; b < 5; b++) if (w[b] < w[a]) { t = w[a]; w[a] = w[b]; w[b] = t }
      if (i == 1) first = lo = hi = w[2]
      if (w[2] < lo) lo = w[2]
      if (w[2] > hi) hi = w[2]
    }
    print v[1], v[n], min, max, hi - lo, hi - first
  }' "$1"
}

# The port is held open when a process of the run has the simulator's pty
# open (wineserver holds the device, the program may cache it).
port_held() {
  local pty; pty=$(cat "$ENV_WORK/sim.path")
  ls -l "/proc/$tool_pid/fd" "/proc/$server_pid/fd" 2>/dev/null | grep -qF -- "-> $pty"
}

env_start_xvfb || exit 2
env_make_prefix || exit 2
tool_dir=$ENV_WORK/tool
mkdir -p "$tool_dir"
printf 3 >"$tool_dir/Port.txt"
printf 0000001 >"$WINEPREFIX/drive_c/VcProjects/tessmar/RdFlash.txt"
env_start_sim "$sim" 3 || exit 2

# --- the receive thread's reaction time, on the same COM port ---
latency=$mingw/bench/rx_latency.exe
if [ -f "$latency" ]; then
  echo "== receive thread reaction (bench/rx_latency_win32.cpp)"
  timeout 120 wine "$latency" 3 >"$ENV_WORK/latency.out" 2>&1 </dev/null
  tr -d '\r' <"$ENV_WORK/latency.out"
  median=$(tr -d '\r' <"$ENV_WORK/latency.out" | awk '/^answer after 1.5 s quiet/ { for (i = 1; i < NF; i++) if ($i == "median") print $(i + 1) }')
  verdict "an answer after 1.5 s of quiet is taken within a few ms (median ${median:-?} ms, bound 10)" \
    "$([ -n "$median" ] && below "$median" 10 && echo 1 || echo 0)"
else
  echo "== no $latency (TESSMAR_TESTS off): reaction time not measured"
fi

env_start_tessmar "$tessmar" "$tool_dir"
drv find 60000 >/dev/null || { echo "wine_idle: the window did not appear" >&2; exit 2; }
# wine turns into the program's process, named after the .exe.
tool_pid=$ENV_TESSMAR_PID
[ "$(cat "/proc/$tool_pid/comm" 2>/dev/null)" = tessmar.exe ] || { echo "wine_idle: no tessmar.exe process" >&2; exit 2; }
server_pid=$(run_server_pid) || { echo "wine_idle: no wineserver of this prefix" >&2; exit 2; }
echo "== tessmar.exe pid $tool_pid, wineserver pid $server_pid, simulated loader on COM3"

# --- idle, port held open (what Shift+Page Up does) ---
drv post $IDM_CONNECT >/dev/null
if drv dlg-wait tessmar 2000 >/dev/null; then
  echo "wine_idle: the port did not open: $(drv msgbox tessmar 1000)" >&2
  exit 2
fi
env_wait 10 port_held || { echo "wine_idle: no process holds the simulator's pty" >&2; exit 2; }
sleep "$settle_s"
t0=$(now); tool_c0=$(cpu_ticks "$tool_pid"); server_c0=$(cpu_ticks "$server_pid")
server_r0=$(rss_kb "$server_pid")
rss_kb "$tool_pid" >"$ENV_WORK/idle.rss"
for _ in $(seq "$idle_s"); do
  sleep 1
  rss_kb "$tool_pid" >>"$ENV_WORK/idle.rss" || { echo "wine_idle: tessmar.exe ended" >&2; exit 1; }
done
t1=$(now); tool_c1=$(cpu_ticks "$tool_pid"); server_c1=$(cpu_ticks "$server_pid")
server_r1=$(rss_kb "$server_pid")
port_held && held=yes || held=no
read -r tool_r0 tool_r1 tool_rmin tool_rmax tool_span _ <<<"$(rss_summary "$ENV_WORK/idle.rss")"
secs=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.1f", b - a }')
tool_pc=$(percent $((tool_c1 - tool_c0)) "$secs")
server_pc=$(percent $((server_c1 - server_c0)) "$secs")
both_pc=$(percent $((tool_c1 - tool_c0 + server_c1 - server_c0)) "$secs")
echo "== idle with the port open: $secs s (after $settle_s s to settle), port still held: $held"
echo "tessmar.exe  cpu $tool_pc % of a core, rss $tool_r0 -> $tool_r1 kB (samples min $tool_rmin, max $tool_rmax; level span $tool_span kB)"
echo "wineserver   cpu $server_pc % of a core, rss $server_r0 -> $server_r1 kB"
echo "together     cpu $both_pc % of a core"
verdict "tessmar.exe idle below 1 % of a core ($tool_pc %)" "$(below "$tool_pc" 1 && echo 1 || echo 0)"
verdict "tessmar.exe + wineserver idle below 2 % ($both_pc %)" "$(below "$both_pc" 2 && echo 1 || echo 0)"
verdict "tessmar.exe memory within 1 MB over the idle window (level span $tool_span kB)" \
  "$([ "$tool_span" -le 1024 ] && echo 1 || echo 0)"
drv post $IDM_DISCONNECT >/dev/null
[ "$image_bytes" -gt 0 ] || exit $failed

# --- an upgrade at Data Size 256 ---
image=$tool_dir/BIG.ENC
head -c "$image_bytes" /dev/urandom >"$image"
win_path=$(sed 's/\\/\\\\/g' <<<"Z:$(tr / '\\' <<<"$image")")
drv post $BTN_FIND >/dev/null
drv open-file "$win_path" 60000 >/dev/null || { echo "wine_idle: no file dialog" >&2; exit 2; }
drv wait-equal $EDIT_ENCFILE "$win_path" 30000 >/dev/null || { echo "wine_idle: image not chosen" >&2; exit 2; }
drv set-text $EDIT_RECV '' >/dev/null
drv send $BTN_CAP >/dev/null
drv wait-text $EDIT_RECV "$STOPPED" 30000 >/dev/null || { echo "wine_idle: the capture did not end" >&2; exit 2; }
drv set-text $EDIT_SIZE 256 >/dev/null
drv set-text $EDIT_RECV '' >/dev/null
drv send $ID_FWUG_INPROCESS >/dev/null
# One waiting driver for the whole upgrade, outside drv's 90 s limit.
timeout 1800 wine "$driver" wait-text $EDIT_RECV "$STOPPED" 1780000 >"$ENV_WORK/upgrade.out" 2>&1 </dev/null &
waiter=$!
ENV_PIDS+=("$waiter")
u0=$(now); up_c0=$(cpu_ticks "$tool_pid")
rss_kb "$tool_pid" >"$ENV_WORK/upgrade.rss"
samples=0
while kill -0 "$waiter" 2>/dev/null; do
  sleep 1
  r=$(rss_kb "$tool_pid") || break
  echo "$r" >>"$ENV_WORK/upgrade.rss"
  samples=$((samples + 1))
  [ $((samples % 10)) -eq 0 ] && echo "   ${samples} s: rss $r kB, delivered $(stat -c %s "$ENV_WORK/delivered.bin" 2>/dev/null || echo 0) bytes"
done
u1=$(now); up_c1=$(cpu_ticks "$tool_pid")
read -r up_r0 up_r1 _ up_rmax _ up_growth <<<"$(rss_summary "$ENV_WORK/upgrade.rss")"
up_secs=$(awk -v a="$u0" -v b="$u1" 'BEGIN { printf "%.1f", b - a }')
done_line=no
drv text $EDIT_DEBUG | grep -qF 'Done! (success)' && done_line=yes
intact=no
cmp -s -n "$image_bytes" "$image" "$ENV_WORK/delivered.bin" && intact=yes
echo "== upgrade of $image_bytes bytes at Data Size 256: $up_secs s, Done! (success): $done_line, image intact: $intact"
echo "tessmar.exe  cpu $(percent $((up_c1 - up_c0)) "$up_secs") % of a core, rss $up_r0 -> $up_r1 kB (samples max $up_rmax; level rise $up_growth kB)"
verdict "the upgrade ends with Done! (success)" "$([ "$done_line" = yes ] && echo 1 || echo 0)"
verdict "tessmar.exe memory flat during the upgrade (level rise $up_growth kB, bound 1024)" \
  "$([ "$up_growth" -le 1024 ] && echo 1 || echo 0)"
exit $failed
