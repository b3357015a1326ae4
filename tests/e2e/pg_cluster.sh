# shellcheck shell=bash
# A throwaway PostgreSQL cluster for an end-to-end test, in the test's own temporary folder:
# reached through a socket there only (no TCP), run as nobody when the test runs as root, and
# killed with the test's shell should that die. Source after lib.sh, then call pg_begin.

PG_BIN=/usr/lib/postgresql/15/bin
PG_DIR=""
PG_PID=""
PG_AS_SERVER=()
PG_PSYCHOLOGIST_JOURNAL=""

pg_sql() { "$PG_BIN/psql" -X -q -A -t -v ON_ERROR_STOP=1 -h "$PG_DIR" -U velmora_admin -d "${2:-lab}" -c "$1"; }
pg_ready() { "$PG_BIN/pg_isready" -q -h "$PG_DIR" -U velmora_admin -d postgres; }

pg_start()
{
    "${PG_AS_SERVER[@]}" -- "$PG_BIN/postgres" -D "$PG_DIR/data" -c listen_addresses= \
        -c unix_socket_directories="$PG_DIR" -c fsync=off >>"$PG_DIR/server.log" 2>&1 &
    PG_PID=$!
    poll "the PostgreSQL server to answer" pg_ready
    log "PostgreSQL started, pid $PG_PID"
}

# A fast shutdown, as an administrator stopping the server would do.
pg_stop()
{
    [ -n "$PG_PID" ] || return 0
    kill -INT "$PG_PID" 2>/dev/null || true
    poll "the PostgreSQL server to stop" not is_running "$PG_PID"
    wait "$PG_PID" 2>/dev/null || true
    PG_PID=""
}

# Creates the cluster and starts it, with a database "lab" that holds the journal, made the
# way the psychologist and an administrator make it: the psychologist's journal protected with a
# password (velmora --protect-journal, in a folder of its own, PG_PSYCHOLOGIST_JOURNAL), then
# velmora --init-server with that journal, whose key set the server keeps.
pg_begin()
{
    PG_DIR="$E2E_TMP/pg"
    mkdir -m 0700 "$PG_DIR"
    PG_AS_SERVER=(setpriv --pdeathsig KILL)
    if [ "$(id -u)" -eq 0 ]; then
        chown 65534:65534 "$PG_DIR"
        chmod o+x "$E2E_TMP" # the server's user passes through to its own folder, sees nothing else
        PG_AS_SERVER+=(--reuid=65534 --regid=65534 --clear-groups)
    fi
    "${PG_AS_SERVER[@]}" -- "$PG_BIN/initdb" -D "$PG_DIR/data" -U velmora_admin -A trust \
        -E UTF8 --no-locale --no-sync >"$E2E_TMP/initdb.log" 2>&1 ||
        { cat "$E2E_TMP/initdb.log" >&2; fail "initdb failed"; }
    # lib.sh's own clean-up runs last, with the test's exit status.
    trap 'e2e_status=$?; pg_stop_now; (exit $e2e_status); e2e_cleanup' EXIT
    pg_start
    pg_sql "CREATE DATABASE lab" postgres >/dev/null
    PG_ADDRESS="host=$PG_DIR dbname=lab user=velmora_admin"
    PG_PSYCHOLOGIST_JOURNAL="$E2E_TMP/psychologist/journal.sqlite"
    printf '%s\n' 'Пароль психолога 2026' >"$E2E_TMP/psychologist-password"
    "$VELMORA" --protect-journal --journal-file "$PG_PSYCHOLOGIST_JOURNAL" \
        --password-file "$E2E_TMP/psychologist-password" >/dev/null ||
        fail "velmora --protect-journal failed"
    "$VELMORA" --init-server "$PG_ADDRESS" --journal-file "$PG_PSYCHOLOGIST_JOURNAL" >/dev/null ||
        fail "velmora --init-server failed"
}

pg_stop_now() { [ -z "$PG_PID" ] || stop_pid "$PG_PID"; }
