#!/bin/bash
# By hand, as root: kill trials of the card order run from two workstations into folders of their own.
# Workstation B runs in its own UTS and mount namespace (its own host name and machine ID) and cannot see A's
# folder. Every person must end up in exactly one line of A/data.txt or B/data.txt, stamped, with the journal empty.
# N=people TRIALS=kills scripts/order-kill-trials.sh (built tree in build/).
set -u
A=$(cd "$(dirname "$0")/.." && pwd)/build/bin/tollanby-admin
K=${TMPDIR:-/tmp}/tollanby-kill-trials
rm -rf $K && mkdir -p $K/A $K/B $K/data
export TOLLANBY_DATA_DIR=$K/data
DB=$K/t.db
$A init-db $DB >/dev/null
$A config set sSchoolCode 1234 --database $DB >/dev/null
$A config set sOrganization School --database $DB >/dev/null
N=${N:-2000}
python3 - "$DB" "$N" <<'PY'
import sqlite3, sys
c = sqlite3.connect(sys.argv[1])
c.executemany("INSERT INTO Details (Field1, Field2, Field3, Field9, Field4, Field5, Field6, State, Field7, Field8, ParentConsent, PhotoConsent, Queued) VALUES (?,?,?,?,'01/02/2010','1 Main St','Perth','WA','6000','31/12/2030',1,1,1)",
              [(str(i), "Surname%d" % i, "Given", str(i)) for i in range(1, int(sys.argv[2]) + 1)])
c.commit()
PY
$A config set sPrintedIDField Field9 --database $DB >/dev/null 2>&1
$A config set bPhotoRequired 0 --database $DB >/dev/null 2>&1
echo "B's machine id" | md5sum | cut -c1-32 > $K/machine-id-B
run() { # workstation, kill after seconds (empty: run to the end)
  local cmd="$A send-orders --folder $K/$1 --append --database $DB"
  if [ "$1" = B ]; then
    cmd="unshare --uts --mount bash -c 'hostname wsB; mount --bind $K/machine-id-B /etc/machine-id; mount -t tmpfs none $K/A; exec $cmd'"
  fi
  if [ -z "${2:-}" ]; then bash -c "$cmd" >>$K/log 2>&1; echo "$1 exit $?" >>$K/log; return; fi
  bash -c "$cmd" >>$K/log 2>&1 &
  local pid=$!
  sleep "$2"
  pkill -9 -f "send-orders --folder $K/$1" ; wait $pid 2>/dev/null
  echo "$1 killed after $2" >>$K/log
}
for t in $(seq 1 ${TRIALS:-30}); do
  ws=$([ $((t % 2)) = 1 ] && echo A || echo B)
  run $ws "0.$((RANDOM % 25 + 5))"
done
run A; run B; run A
lines=$(cat $K/A/data.txt $K/B/data.txt 2>/dev/null | wc -l)
unique=$(cat $K/A/data.txt $K/B/data.txt 2>/dev/null | sort -u | wc -l)
queued=$(sqlite3 $DB "select count(*) from Details where Queued <> 0")
journal=$(sqlite3 $DB "select count(*) from tblOrderJournal")
echo "people $N lines $lines unique $unique queued $queued journal $journal A=$(wc -l < $K/A/data.txt) B=$(wc -l < $K/B/data.txt)"
