#!/usr/bin/env bash
# The program as a user meets it before any device is involved: help,
# version, usage errors (exit 2, one line), the ports list.
#   cli_program_test.sh [RUNNER...] PROGRAM
# RUNNER is the Wine runner for the Windows build (its output merges
# stdout and stderr, so the checks look at both together).
set -u
fail=0
run() {  # run EXPECTED_CODE ARGS... ; leaves the output in $out
  local want=$1; shift
  out=$("$@" 2>&1)
  local rc=$?
  if [ "$rc" -ne "$want" ]; then
    echo "FAIL: $* -> exit $rc, want $want"; echo "$out"; fail=1; return 1
  fi
  return 0
}
prog=("$@")

run 0 "${prog[@]}" --version && { [[ "$out" == "tessmar-cli "* ]] || { echo "FAIL: --version: $out"; fail=1; }; }
run 0 "${prog[@]}" --help && { grep -q "Exit codes" <<<"$out" || { echo "FAIL: --help lacks the exit codes"; fail=1; }; }

usage_errors=(
  ""
  "flash"
  "-d 123 version"
  "-b 0 version"
  "--timing slow version"
  "read-flash 2000 0004"
  "read-eeprom 3D 1"
  "write-eeprom 3D 555"
  "upgrade"
  "upgrade fw.enc --size 300"
  "capture --after reset"
  "-p COM0 version"
  "-p COM2,com2 version"
  "-v -q version"
)
for args in "${usage_errors[@]}"; do
  # shellcheck disable=SC2086
  if run 2 "${prog[@]}" $args; then
    lines=$(printf '%s\n' "$out" | grep -c .)
    if [ "$lines" -ne 1 ] || [[ "$out" != "tessmar-cli: "* ]]; then
      echo "FAIL: '$args' should give one line, got:"; echo "$out"; fail=1
    fi
  fi
done

if run 0 "${prog[@]}" ports --json; then
  # The list may be empty; it must be one JSON array.
  json=$(printf '%s\n' "$out" | grep '^\[')
  python3 -c 'import json,sys; assert isinstance(json.loads(sys.argv[1]), list)' "$json" ||
    { echo "FAIL: ports --json: $out"; fail=1; }
fi
run 0 "${prog[@]}" ports -q

[ $fail -eq 0 ] && echo "cli program: all checks passed"
exit $fail
