#!/usr/bin/env bash
# tessmar-cli.exe under Wine through a COM port leading to the native
# simulated loader: the version request, then a small upgrade that must
# arrive byte-exact.
#   cli_wine_upgrade.sh NATIVE_TOOLS_DIR WINE_RUN PREFIX PROGRAM COM_NUMBER
# Exit 77 (skipped) when there is no native build of the simulator.
set -u
tools=$1 wine_run=$2 prefix=$3 program=$4 com=$5
sim=$tools/loader_sim/loader_sim
if [ -z "$tools" ] || [ ! -x "$sim" ]; then
  echo "skipped: TESSMAR_NATIVE_TOOLS_DIR names no native build of loader_sim"
  exit 77
fi
case "$prefix" in /?*) ;; *) echo "bad prefix '$prefix'" >&2; exit 2 ;; esac

work=$(mktemp -d /tmp/tessmar-cli-wine.XXXXXX)
sim_pid=
cleanup() {
  if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null; wait "$sim_pid" 2>/dev/null; fi
  if [ -L "$prefix/dosdevices/com$com" ]; then rm -f "$prefix/dosdevices/com$com"; fi
  case "$work" in /tmp/tessmar-cli-wine.*) rm -rf "$work" ;; esac
}
trap cleanup EXIT
fail=0

"$sim" --link "$work/line" --path-file "$work/path" --image "$work/delivered" \
  --log "$work/frames.log" >"$work/sim.out" 2>&1 &
sim_pid=$!
for _ in $(seq 100); do [ -s "$work/path" ] && break; sleep 0.1; done
if [ ! -s "$work/path" ]; then echo "loader_sim did not start"; cat "$work/sim.out"; exit 1; fi

# wine-run makes the prefix on first use; the COM link must be in place
# before the program opens the port, so make it first.
if [ ! -f "$prefix/system.reg" ]; then
  "$wine_run" "$prefix" "$program" --version >/dev/null 2>&1 </dev/null
fi
mkdir -p "$prefix/dosdevices"
ln -sfn "$work/line" "$prefix/dosdevices/com$com"

# Wine's output is stdout and stderr together; the JSON object is the line
# that starts with "{". 57600 bit/s: a pty reads 56000 back as 38400.
wine_cli() {  # wine_cli OUTPUT_FILE ARGS...
  local out=$1; shift
  timeout 120 "$wine_run" "$prefix" "$program" -p "COM$com" -b 57600 --json "$@" >"$out" 2>&1 </dev/null
}
json_field() {  # json_field FILE PYTHON_EXPRESSION_ON_o
  python3 -c '
import json, sys
o = next(json.loads(l) for l in open(sys.argv[1], errors="replace") if l.startswith("{"))
print(eval(sys.argv[2]))' "$1" "$2" 2>/dev/null
}

wine_cli "$work/version.txt" version
rc=$?
frame=$(json_field "$work/version.txt" 'o["answer"]["frame"]')
if [ $rc -ne 0 ] || [ "$(json_field "$work/version.txt" 'o["ok"]')" != True ] || [ -z "$frame" ]; then
  echo "FAIL: version -> exit $rc"; cat "$work/version.txt"; fail=1
else
  echo "version: $frame"
fi

# 1000 bytes at Data Size 64: 16 packets, the last one with filler.
head -c 1000 /dev/urandom >"$work/small.enc"
windows_image="Z:$(printf '%s' "$work/small.enc" | tr / '\\')"
wine_cli "$work/upgrade.txt" upgrade "$windows_image" --size 64
rc=$?
if [ $rc -ne 0 ] || [ "$(json_field "$work/upgrade.txt" 'o["upgrade"]["packets_accepted"]')" != 16 ]; then
  echo "FAIL: upgrade -> exit $rc"; cat "$work/upgrade.txt"; fail=1
elif ! cmp -s -n 1000 "$work/small.enc" "$work/delivered" || [ "$(stat -c %s "$work/delivered")" -ne 1024 ]; then
  echo "FAIL: the delivered image differs from the file"; fail=1
else
  echo "upgrade: 1000 bytes in 16 packets, delivered byte-exact"
fi
if [ $fail -ne 0 ]; then echo "--- frames the simulator received:"; cat "$work/frames.log"; fi
exit $fail
