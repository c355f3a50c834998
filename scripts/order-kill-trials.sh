#!/bin/bash
# By hand, as root: kill trials of the card order run from two workstations into folders of their own.
# Workstation B runs in its own UTS and mount namespace (its own host name and machine ID) and cannot see A's
# folder. Each trial starts a run on A or B in turn and kills it at a random moment; then A, B and A run to the end.
# Every person must then stand in exactly one line of A/data.txt or B/data.txt, stamped, with the journal empty.
# N=people TRIALS=kills scripts/order-kill-trials.sh (built tree in build/); exits 1 when any person is lost or
# ordered twice.
set -u
A=$(cd "$(dirname "$0")/.." && pwd)/build/bin/tollanby-admin
K=${TMPDIR:-/tmp}/tollanby-kill-trials
rm -rf "$K" && mkdir -p "$K/A" "$K/B" "$K/data"
export TOLLANBY_DATA_DIR=$K/data
DB=$K/t.db
N=${N:-3000}
TRIALS=${TRIALS:-30}
"$A" init-db "$DB" >/dev/null
for setting in "sSchoolCode 1234" "sOrganization School" "sPrintedIDField Field9" "bPhotoRequired 0"; do
  # shellcheck disable=SC2086
  "$A" config set $setting --database "$DB" >/dev/null
done
python3 - "$DB" "$N" <<'PY'
import sqlite3, sys
c = sqlite3.connect(sys.argv[1])
c.executemany("INSERT INTO Details (Field1, Field2, Field3, Field9, Field4, Field5, Field6, State, Field7, Field8, "
              "ParentConsent, PhotoConsent, Queued) VALUES (?,?,?,?,'01/02/2010','1 Main St','Perth','WA','6000',"
              "'31/12/2030',1,1,1)",
              [(str(i), "Surname%d" % i, "Given", str(i)) for i in range(1, int(sys.argv[2]) + 1)])
c.commit()
PY
echo "B's machine id" | md5sum | cut -c1-32 >"$K/machine-id-B"

# Starts a run on a workstation in the background; its process ID is in $! (unshare and bash exec into the run).
start() {
  local cmd="exec $A send-orders --folder $K/$1 --append --database $DB"
  if [ "$1" = B ]; then
    unshare --uts --mount bash -c "hostname wsB; mount --bind $K/machine-id-B /etc/machine-id;
      mount --bind $K/machine-id-B /var/lib/dbus/machine-id 2>/dev/null; mount -t tmpfs none $K/A; $cmd" \
      >>"$K/log" 2>&1 &
  else
    bash -c "$cmd" >>"$K/log" 2>&1 &
  fi
}
queued() { sqlite3 "$DB" "SELECT count(*) FROM Details WHERE Queued <> 0"; }

live=0
for t in $(seq 1 "$TRIALS"); do
  [ "$(queued)" = 0 ] && break
  ws=$([ $((t % 2)) = 1 ] && echo A || echo B)
  start "$ws"
  pid=$!
  # B's name space costs its start some time of its own.
  ms=$((RANDOM % 370 + 30))
  [ "$ws" = B ] && ms=$((ms + 150))
  sleep "$(printf '%d.%03d' $((ms / 1000)) $((ms % 1000)))"
  if kill -9 "$pid" 2>/dev/null; then
    live=$((live + 1))
    echo "$ws killed after $ms ms" >>"$K/log"
  fi
  wait "$pid" 2>/dev/null
done
for ws in A B A; do
  start "$ws"
  wait $!
  echo "$ws exit $?" >>"$K/log"
done

# The ID leads each order line; a line that does not decipher stops the count short.
ids=$(cat "$K/A/data.txt" "$K/B/data.txt" 2>/dev/null | "$A" decrypt-string - | cut -d, -f1 | tr -d "'" | sort -n)
lines=$(echo "$ids" | grep -c .)
unique=$(echo "$ids" | sort -u | grep -c .)
expected=$(seq 1 "$N")
stamped=$(sqlite3 "$DB" "SELECT count(*) FROM Details WHERE Queued = 0 AND DateOrdered <> ''")
journal=$(sqlite3 "$DB" "SELECT count(*) FROM tblOrderJournal")
echo "people $N, kills of a live run $live; lines $lines, people in them $unique, stamped $stamped, queued $(queued)," \
  "journal $journal; A=$(wc -l <"$K/A/data.txt") B=$(wc -l <"$K/B/data.txt" 2>/dev/null || echo 0)"
if [ "$ids" != "$expected" ] || [ "$stamped" != "$N" ] || [ "$journal" != 0 ]; then
  echo "FAILED: a person is missing, ordered twice or not stamped (details in $K)" >&2
  exit 1
fi
echo "every person ordered exactly once"
