#!/usr/bin/env bash
# A private PostgreSQL server for the register's tests and benchmark: its
# cluster, socket and log under one temporary folder, listening on a Unix
# socket in that folder alone (no TCP port). A system server, if one runs,
# is never touched. initdb refuses to run as root: as root (CI), the server
# runs as the unprivileged account "postgres" that the package makes (else
# "nobody"), which owns the folder; as anyone else, as that user. Clients
# sign in as the cluster's superuser "kalventa" over the socket (trust: the
# folder is reachable by its owner and root only).
#
#   private_postgres.sh setup POINTER     make the folder, the cluster, start
#                                         the server; POINTER receives the folder
#   private_postgres.sh cleanup POINTER   stop the server, remove the folder
#
# A client's address: postgresql://kalventa@/DATABASE?host=FOLDER (the
# database "postgres" is there from the start).
#
# The server writes nothing to the disk's platter before going on (fsync
# off), as befits a scratch cluster; PRIVATE_POSTGRES_DURABLE=1 leaves the
# server's own settings, for a benchmark.
set -euo pipefail

die() { echo "private_postgres: $*" >&2; exit 1; }

server_bin() {
    local bin
    for bin in /usr/lib/postgresql/15/bin $(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -rV); do
        [[ -x "$bin/initdb" && -x "$bin/pg_ctl" ]] && { echo "$bin"; return; }
    done
    die "no PostgreSQL server programs (initdb, pg_ctl) in /usr/lib/postgresql/*/bin: install postgresql-15"
}

# Runs a command as the account that owns the cluster.
as_owner() {
    if [[ $(id -u) -eq 0 ]]; then
        runuser -u "$owner" -- "$@"
    else
        "$@"
    fi
}

pick_owner() {
    if [[ $(id -u) -ne 0 ]]; then
        owner=$(id -un)
    elif id -u postgres >/dev/null 2>&1; then
        owner=postgres
    else
        owner=nobody
    fi
}

start_server() {
    local bin=$1
    # Only the socket in the folder.
    local options="-c listen_addresses='' -k '$folder' -c unix_socket_permissions=0700"
    options+=" -c dynamic_shared_memory_type=mmap -c max_connections=50 -c shared_buffers=128MB"
    if [[ "${PRIVATE_POSTGRES_DURABLE:-0}" != 1 ]]; then
        options+=" -c fsync=off -c full_page_writes=off -c synchronous_commit=off"
    fi
    as_owner "$bin/pg_ctl" -D "$folder/data" -l "$folder/server.log" -w -t 60 -o "$options" start >/dev/null \
        || { cat "$folder/server.log" >&2 2>/dev/null || true; die "the server did not start"; }
}

case "${1:-}" in
    setup)
        pointer=${2:?pointer file}
        bin=$(server_bin)
        pick_owner
        # In /tmp, whatever TMPDIR says: a socket's path must be short.
        folder=$(mktemp -d /tmp/kalventa-pg.XXXXXX)
        echo "$folder" >"$pointer"
        [[ $(id -u) -ne 0 ]] || chown "$owner" "$folder"
        as_owner "$bin/initdb" -D "$folder/data" -U kalventa --auth-local=trust --auth-host=reject \
            -E UTF8 --locale=C.UTF-8 --no-sync >"$folder/initdb.log" 2>&1 \
            || { cat "$folder/initdb.log" >&2; die "initdb failed"; }
        start_server "$bin"
        ;;
    cleanup)
        pointer=${2:?pointer file}
        [[ -f "$pointer" ]] || exit 0
        folder=$(cat "$pointer")
        if [[ -d "$folder/data" ]]; then
            bin=$(server_bin)
            owner=$(stat -c %U "$folder/data")
            as_owner "$bin/pg_ctl" -D "$folder/data" -m immediate -w stop >/dev/null 2>&1 || true
        fi
        rm -rf "$folder"
        rm -f "$pointer"
        ;;
    *)
        die "usage: $0 setup|cleanup POINTER"
        ;;
esac
