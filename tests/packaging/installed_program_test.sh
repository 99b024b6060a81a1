#!/usr/bin/env bash
# installed_program_test.sh STAGE VERSION: the programs of a staged install (staged_install_test.sh),
# each started as the menu entry or a shell would, with a fresh HOME and no --home: they answer
# --version and --help, make their home in the user's data folder, and write nothing else.
set -euo pipefail
stage=$1 version=$2
bin=$stage/usr/bin
work=$(mktemp -d "${TMPDIR:-/tmp}/quillet-installed-XXXXXX")
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -m 700 "$work/run"
mkdir "$work/tmp" "$work/lists"
fail() { echo "FAIL: $*" >&2; exit 1; }

# A clean environment as a desktop session gives a program: PATH, a runtime folder and (given
# with each call) HOME. env execs the program, so $! of one started in the background is its own.
as_user=(env -i PATH="$bin:/usr/bin:/bin" TMPDIR="$work/tmp" XDG_RUNTIME_DIR="$work/run" LANG=C.UTF-8
  QT_QPA_PLATFORM=offscreen)
fresh_home() { mkdir "$work/$1" && echo "$work/$1"; }

# Everything written under HOME must lie in the program's home, the folders leading to it aside.
only_the_data_home() {
  local home=$1 data=$1/.local/share/PelorinQuillet stray
  [ -d "$data/options" ] || fail "no $data/options"
  stray=$(find "$home" -mindepth 1 | grep -v -x -e "$home/.local" -e "$home/.local/share" \
    -e "$data" -e "$data/.*" || true)
  [ -z "$stray" ] || fail "written outside $data: $stray"
}

menu_exec=$(sed -n 's/^Exec=//p' "$stage"/usr/share/applications/*.desktop)
program=${menu_exec%% *}

home=$(fresh_home version)
[ "$("${as_user[@]}" HOME="$home" "$program" --version)" = "pelorinquillet $version" ] || fail "pelorinquillet --version"
[ "$("${as_user[@]}" HOME="$home" quillet --version)" = "quillet $version" ] || fail "quillet --version"
[ "$("${as_user[@]}" HOME="$home" quillet-sim --version)" = "quillet-sim $version" ] || fail "quillet-sim --version"
"${as_user[@]}" HOME="$home" "$program" --help | grep -q -- '--home <DIR>' || fail "pelorinquillet --help"
"${as_user[@]}" HOME="$home" quillet --help | grep -q -- 'quillet generate' || fail "quillet --help"
rc=0
"${as_user[@]}" HOME="$home" "$program" --no-such-option 2>/dev/null || rc=$?
[ "$rc" = 2 ] || fail "a wrong option ends pelorinquillet with $rc, not 2"
[ -z "$(find "$home" -mindepth 1)" ] || fail "--version or --help wrote $(find "$home" -mindepth 1)"

# quillet makes the same home; with XDG_DATA_HOME set, there.
home=$(fresh_home cli)
"${as_user[@]}" HOME="$home" quillet harvest --mode item --list "$work/lists/a.txt" "http://127.0.0.1:9/item.htm?id=1" \
  >/dev/null 2>&1 || true
only_the_data_home "$home"
home=$(fresh_home cli-xdg)
"${as_user[@]}" HOME="$home" XDG_DATA_HOME="$work/xdg" quillet harvest --mode item --list "$work/lists/b.txt" \
  "http://127.0.0.1:9/item.htm?id=1" >/dev/null 2>&1 || true
[ -d "$work/xdg/PelorinQuillet/options" ] || fail "quillet made no home in XDG_DATA_HOME"
[ -z "$(find "$home" -mindepth 1)" ] || fail "with XDG_DATA_HOME quillet wrote $(find "$home" -mindepth 1)"

# The desktop program on a fresh machine: no services configured, so it makes its home and stops
# at the message that the credentials could not be loaded.
home=$(fresh_home desktop)
"${as_user[@]}" HOME="$home" "$program" >"$work/desktop.out" 2>&1 &
pids+=($!)
for _ in $(seq 300); do
  [ -d "$home/.local/share/PelorinQuillet/options" ] && break
  kill -0 "${pids[-1]}" 2>/dev/null || fail "pelorinquillet ended: $(cat "$work/desktop.out")"
  sleep 0.1
done
only_the_data_home "$home"

# With the services of a simulator in that home it loads its credentials and opens its window.
home=$(fresh_home window)
"${as_user[@]}" HOME="$home" quillet-sim --port 0 --home "$home/.local/share/PelorinQuillet" --shops 1 \
  --items-per-shop 2 >"$work/sim.port" 2>"$work/sim.err" &
sim=$!
pids+=($sim)
for _ in $(seq 300); do [ -s "$work/sim.port" ] && break; sleep 0.1; done
[ -s "$work/sim.port" ] || fail "the simulator did not start"
"${as_user[@]}" HOME="$home" "$program" >"$work/window.out" 2>&1 &
pids+=($!)
for _ in $(seq 300); do
  # The credentials come on a connection the program keeps open to the simulator's port.
  ss -tnp 2>/dev/null | grep "127.0.0.1:$(head -1 "$work/sim.port") " | grep -q "pid=${pids[-1]}," && break
  kill -0 "${pids[-1]}" 2>/dev/null || fail "pelorinquillet ended: $(cat "$work/window.out")"
  sleep 0.1
done
sleep 1
kill -0 "${pids[-1]}" 2>/dev/null || fail "pelorinquillet ended after loading: $(cat "$work/window.out")"
kill "$sim"
wait "$sim" || true
grep -q 'config [1-9]' "$work/sim.err" || fail "pelorinquillet never asked for its credentials: $(cat "$work/sim.err")"
only_the_data_home "$home"
# The window's socket, which a second program on the same home knocks on, is in the session's
# runtime folder, not in the temporary one.
ls "$work/run" | grep -q '^pelorinquillet-' || fail "no socket in XDG_RUNTIME_DIR"
[ -z "$(ls -A "$work/tmp")" ] || fail "written to TMPDIR: $(ls -A "$work/tmp")"
echo "the installed programs answer, and keep to ~/.local/share/PelorinQuillet"
