#!/usr/bin/env bash
# The running copy's socket is reachable by any program of the same user. Strangers on it
# (garbage, a request of another version, a megabyte without a line break, a client that says
# nothing) are hung up on; none of them brings a window up or changes one, and the program goes
# on working: a real second start still brings it forward and its name field still takes keys.
# The socket is the user's alone, even when the program starts under a umask that lets all in.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_begin e2e_hostile_clients "$1"

command -v python3 >/dev/null || fail "python3 is missing"

umask 000
start_velmora
umask 022
testee=$(wait_window "$E2E_TITLE_MAIN")

log "the socket is private"
shopt -s nullglob
sockets=("$XDG_RUNTIME_DIR"/velmora-*.socket)
shopt -u nullglob
[ "${#sockets[@]}" -eq 1 ] || fail "expected one socket in the runtime dir, found: ${sockets[*]:-none}"
socket=${sockets[0]}
[ -S "$socket" ] || fail "$socket is not a socket"
mode=$(stat -c '%a' "$socket")
owner=$(stat -c '%u' "$socket")
# Owner rwx at most, nothing for group and others.
[ $((8#$mode & 8#077)) -eq 0 ] || fail "the socket's mode is $mode: others may connect"
[ "$owner" -eq "$(id -u)" ] || fail "the socket belongs to uid $owner"
[ "$(stat -c '%a' "$XDG_RUNTIME_DIR")" = 700 ] || fail "the runtime dir is not 0700"
log "socket $(stat -c '%A' "$socket") in a $(stat -c '%A' "$XDG_RUNTIME_DIR") runtime dir"

# stranger <what>: connects to the running copy as another program of this user would, does
# <what>, and then waits for the running copy to hang up. Fails if the copy never hangs up.
stranger()
{
    python3 - "$socket" "$1" <<'EOF'
import socket, sys, time

path, what = sys.argv[1], sys.argv[2]
client = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
client.connect(path)
client.settimeout(60)  # only ends a hung run; the copy hangs up within seconds
sent = 0
try:
    if what == "garbage":
        client.sendall(b"\x00\xff\xfeGET / HTTP/1.1\r\n" + bytes(range(256)))
    elif what == "other-version":
        client.sendall(b"velmora-forward-2\n")
    elif what == "megabyte":
        chunk = b"v" * 65536
        while sent < 1024 * 1024:
            sent += client.send(chunk)
    elif what == "silent":
        time.sleep(5)
    while client.recv(4096):
        pass
except (BrokenPipeError, ConnectionResetError):
    pass
except socket.timeout:
    print(f"{what}: the running copy kept the connection open", file=sys.stderr)
    sys.exit(1)
print(f"{what}: hung up on" + (f" after {sent} bytes were taken" if what == "megabyte" else ""))
EOF
}

minimize "$testee"
for what in garbage other-version megabyte; do
    stranger "$what" || fail "the stranger ($what) was not hung up on"
    sleep 1 # time for a window that should not come up to come up
    [ "$(count_program_windows)" -eq 0 ] || fail "a window came up after the stranger ($what)"
    is_viewable "$testee" && fail "the stranger ($what) brought the testee window forward"
    expect_running
done

log "a silent stranger does not hold up a real second start"
stranger silent >"$E2E_TMP/silent.log" 2>&1 &
silent_pid=$!
sleep 1 # connected and silent
second_start_exits_zero
wait_in_front "$testee"
rc=0
wait "$silent_pid" || rc=$?
cat "$E2E_TMP/silent.log"
[ "$rc" -eq 0 ] || fail "the silent stranger was not hung up on"
[ "$(count_program_windows)" -eq 1 ] || fail "the second start added a window"
expect_running

log "the name field still takes a letter and Начало теста follows it"
readonly NEXT_BUTTON="94x25+8+302"
next_button_digest() { import -window "$testee" -crop "$NEXT_BUTTON" +repage rgb:- 2>/dev/null | md5sum; }
disabled=$(next_button_digest)
keys "$testee" f # "а" on the Russian layout
button_changed() { [ "$(next_button_digest)" != "$disabled" ]; }
poll "Начало теста to become enabled" button_changed
shot letter-typed
keys "$testee" BackSpace
button_back() { [ "$(next_button_digest)" = "$disabled" ]; }
poll "Начало теста to be disabled again" button_back
expect_running
log "passed"
