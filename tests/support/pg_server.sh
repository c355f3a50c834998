#!/usr/bin/env bash
# A PostgreSQL server of the test run's own: pg_server.sh start|stop FOLDER.
# The socket is made in FOLDER; the user "tollanby" connects without a password (trust). It listens on TCP too, without TLS,
# for the tests of connections over TCP: on the usual port of a loopback address free for it, written to FOLDER/tcp-host
# (the socket's name has the port in it, so the port stays the usual one).
set -euo pipefail
[[ $# -eq 2 ]] || { echo "usage: pg_server.sh start|stop FOLDER" >&2; exit 2; }
action=$1 folder=$2
bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
[[ -x "$bin/pg_ctl" ]] || { echo "pg_server.sh: PostgreSQL's server programs are not installed (apt-get install postgresql)" >&2; exit 1; }
# The server refuses to run as root: it runs as the postgres user the package creates.
as_owner() { if [[ $EUID -eq 0 ]]; then runuser -u postgres -- "$@"; else "$@"; fi; }
case $action in
start)
  [[ -d "$folder/data" ]] && as_owner "$bin/pg_ctl" -D "$folder/data" -m immediate stop >/dev/null 2>&1 || true
  rm -rf "$folder"; mkdir -p "$folder"
  [[ $EUID -eq 0 ]] && chown postgres "$folder"
  as_owner "$bin/initdb" -D "$folder/data" -A trust -U tollanby --no-sync -E UTF8 --locale=C.UTF-8 >"$folder/initdb.log"
  # Two more logins for the tests: "clerk" must give a password, "reader" may only read.
  printf '%s\n' "local all clerk scram-sha-256" "local all reader scram-sha-256" "local all all trust" \
    "host all tollanby 127.0.0.0/8 trust" > "$folder/data/pg_hba.conf"
  tcp_host=$(/usr/bin/python3 -c '
import random, socket
for _ in range(200):
    host = "127.%d.%d.%d" % (random.randrange(1, 255), random.randrange(256), random.randrange(1, 255))
    try:
        socket.create_server((host, 5432)).close()
        print(host)
        break
    except OSError:
        pass')
  [[ -n "$tcp_host" ]] || { echo "pg_server.sh: no loopback address is free for the server" >&2; exit 1; }
  echo "$tcp_host" > "$folder/tcp-host"
  as_owner "$bin/pg_ctl" -D "$folder/data" -l "$folder/server.log" -w -t 60 \
    -o "-k $folder -c listen_addresses=$tcp_host -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_connections=200" start >/dev/null
  "$(dirname "$bin")/bin/psql" -q -h "$folder" -U tollanby -d postgres -v ON_ERROR_STOP=1 \
    -c "CREATE ROLE clerk LOGIN PASSWORD 'clerk-test-password'" \
    -c "CREATE ROLE reader LOGIN PASSWORD 'reader-test-password'" >/dev/null
  ;;
stop)
  [[ -d "$folder/data" ]] && as_owner "$bin/pg_ctl" -D "$folder/data" -m fast -w stop >/dev/null
  ;;
*) echo "usage: pg_server.sh start|stop FOLDER" >&2; exit 2 ;;
esac
