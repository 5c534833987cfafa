#!/usr/bin/env bash
# scripts/deps while another package manager holds the package lock: it waits
# for the lock (without calling apt-get meanwhile) and installs once the lock
# is free; when the lock outlasts DEPS_LOCK_WAIT it stops with a message that
# names the holder. apt-get and dpkg-query are stand-ins on PATH, and the lock
# is a file of this test, so nothing is installed and no real lock is taken.
set -euo pipefail

deps=${1:?usage: tst_deps_lock.sh path/to/scripts/deps}
if [ "$(id -u)" -ne 0 ]; then
    echo "SKIP: scripts/deps installs only as root"
    exit 77
fi

work=$(mktemp -d)
holder=
cleanup() {
    touch "$work/release"
    [ -z "$holder" ] || wait "$holder" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    for f in "$work"/stderr-* "$work/calls"; do
        [ -e "$f" ] && { echo "--- $f" >&2; cat "$f" >&2; }
    done
    exit 1
}

mkdir "$work/bin"
# Every package is installed except jq.
cat > "$work/bin/dpkg-query" <<'STUB'
#!/bin/sh
for last; do :; done
[ "$last" = jq ] && printf 'un ' || printf 'ii '
STUB
# apt-get as it behaves when a lock it needs is held: it fails at once.
cat > "$work/bin/apt-get" <<STUB
#!/bin/sh
if ! flock -n "$work/lock" true; then
    echo "E: Could not get lock $work/lock. It is held by another process" >&2
    exit 100
fi
echo "\$*" >> "$work/calls"
STUB
chmod +x "$work/bin/dpkg-query" "$work/bin/apt-get"
: > "$work/lock"

hold_lock() {
    rm -f "$work/release" "$work/held"
    flock "$work/lock" sh -c "touch '$work/held'; while [ ! -e '$work/release' ]; do sleep 0.1; done" &
    holder=$!
    for _ in $(seq 600); do [ -e "$work/held" ] && return 0; sleep 0.1; done
    fail "the lock holder did not start"
}

release_lock() {
    touch "$work/release"
    wait "$holder"
    holder=
}

run_deps() { # wait-seconds stderr-file
    PATH="$work/bin:$PATH" DEPS_PACKAGE_LOCKS="$work/lock" DEPS_LOCK_WAIT="$1" bash "$deps" 2>"$2"
}

# 1. The lock is released while deps waits: deps then updates and installs.
hold_lock
run_deps 300 "$work/stderr-wait" &
deps_pid=$!
for _ in $(seq 600); do
    grep -q "waiting up to 300 s" "$work/stderr-wait" && break
    kill -0 "$deps_pid" 2>/dev/null || break
    sleep 0.1
done
grep -q "waiting up to 300 s" "$work/stderr-wait" || fail "deps did not say it waits for the lock"
grep -q "process $holder " "$work/stderr-wait" || fail "deps did not name the process holding the lock"
[ ! -e "$work/calls" ] || fail "apt-get ran while the lock was held"
release_lock
status=0
wait "$deps_pid" || status=$?
[ "$status" -eq 0 ] || fail "deps failed ($status) after the lock was released"
printf 'update -qq\ninstall -y -qq --no-install-recommends jq\n' > "$work/expected"
sed 's/^-o DPkg::Lock::Timeout=[0-9]* //' "$work/calls" | diff -u "$work/expected" - || fail "unexpected apt-get calls"
grep -q -- '-o DPkg::Lock::Timeout=' "$work/calls" || fail "apt-get was not told to wait for dpkg's lock"

# 2. The lock outlasts the wait: deps stops, says so and names the holder.
rm -f "$work/calls"
hold_lock
status=0
run_deps 1 "$work/stderr-giveup" || status=$?
[ "$status" -ne 0 ] || fail "deps succeeded although the lock was never released"
grep -q "gave up after waiting 1 s" "$work/stderr-giveup" || fail "no message when the wait ran out"
grep -q "process $holder " "$work/stderr-giveup" || fail "the message does not name the holder"
[ ! -e "$work/calls" ] || fail "apt-get ran while the lock was held"
release_lock

echo "PASS"
