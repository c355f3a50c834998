#!/usr/bin/python3
"""The import against an independent writer: random tables of people, written by Python's csv module in several
dialects and encodings, imported with tollanby-admin into a new database and read back cell by cell.

Usage: import_property.py TOLLANBY_ADMIN
TOLLANBY_IMPORT_SEEDS sets how many tables (default 48); a failure names its seed and keeps its file.
"""
import csv
import os
import random
import sqlite3
import subprocess
import sys
import tempfile

ADMIN = sys.argv[1]
SEEDS = int(os.environ.get("TOLLANBY_IMPORT_SEEDS", "48"))

# The columns a table fills, in file order; the key first.
COLUMNS = ["Field1", "Field2", "Field3", "Field5", "Field6", "Field7", "Field9", "Field10", "Field11"]
# The keys are stored without blanks around them.
TRIMMED = {"Field1", "Field9"}

LATIN = list("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 éÉüÜßøÆñ'-.")
WIDE = LATIN + list("ΩωЖж王伟김민")
# What makes a writer quote: the delimiters, the quote itself, and line breaks.
SPECIAL = ['"', ",", ";", "\t", "|", "\n", "\r\n"]


class Dialect:
    def __init__(self, name, delimiter, encoding, lineterminator, quoting, pool):
        self.name = name
        self.delimiter = delimiter
        self.encoding = encoding
        self.lineterminator = lineterminator
        self.quoting = quoting
        self.pool = pool


DIALECTS = [
    # As Excel's "CSV UTF-8" writes.
    Dialect("excel-utf8", ",", "utf-8-sig", "\r\n", csv.QUOTE_MINIMAL, WIDE),
    # As Excel's "Unicode Text" writes.
    Dialect("excel-unicode-text", "\t", "utf-16", "\r\n", csv.QUOTE_MINIMAL, WIDE),
    Dialect("semicolons-all-quoted", ";", "utf-8", "\n", csv.QUOTE_ALL, WIDE),
    Dialect("pipes-windows-1252", "|", "cp1252", "\r\n", csv.QUOTE_NONNUMERIC, LATIN),
    # Python's writer quotes only for the characters of its line ending: a lone CR ending needs every cell quoted.
    Dialect("commas-old-mac", ",", "utf-8", "\r", csv.QUOTE_ALL, WIDE),
]


def random_text(rng, pool, longest):
    parts = []
    for _ in range(rng.randint(0, longest)):
        parts.append(rng.choice(SPECIAL) if rng.random() < 0.15 else rng.choice(pool))
    return "".join(parts)


def random_table(rng, pool):
    rows = []
    for number in range(rng.randint(1, 25)):
        # Unique keys, whatever the case of their letters.
        key = " " * rng.randint(0, 1) + "K%d-%s" % (number, random_text(rng, LATIN[:26], 4)) + " " * rng.randint(0, 1)
        row = [key] + [random_text(rng, pool, 20) for _ in COLUMNS[1:]]
        rows.append(row)
    return rows


def stored_text(column, value):
    # A line break in a cell is kept as a line feed.
    value = value.replace("\r\n", "\n").replace("\r", "\n")
    return value.strip() if column in TRIMMED else value


def run(*arguments):
    return subprocess.run([ADMIN, *arguments], capture_output=True, text=True)


def check_table(seed, folder, database):
    rng = random.Random(seed)
    dialect = DIALECTS[seed % len(DIALECTS)]
    rows = random_table(rng, dialect.pool)
    titles = rng.random() < 0.5
    path = os.path.join(folder, "table%d.csv" % seed)
    with open(path, "w", encoding=dialect.encoding, newline="") as file:
        writer = csv.writer(file, delimiter=dialect.delimiter, lineterminator=dialect.lineterminator,
                            quoting=dialect.quoting)
        if titles:
            writer.writerow(["Student, No", 'Sur"name', "Given\nNames"] + COLUMNS[3:])
        writer.writerows(rows)

    with sqlite3.connect(database) as db:
        db.execute("DELETE FROM Details")
    arguments = ["import", "--database", database, path]
    arguments += ["--delimiter", "tab" if dialect.delimiter == "\t" else dialect.delimiter]
    arguments += ["--map=%s=%d" % (column, index) for index, column in enumerate(COLUMNS)]
    if titles:
        arguments.append("--headers")
    result = run(*arguments)
    failures = []
    if result.returncode != 0 or "%d new records were inserted." % len(rows) not in result.stdout:
        failures.append("the import said: %s %s" % (result.stdout, result.stderr))

    with sqlite3.connect(database) as db:
        stored = {row[0]: row for row in db.execute("SELECT %s FROM Details" % ", ".join(COLUMNS))}
    if len(stored) != len(rows):
        failures.append("%d people stored for %d rows" % (len(stored), len(rows)))
    for row in rows:
        key = stored_text("Field1", row[0])
        person = stored.get(key)
        if person is None:
            failures.append("nobody stored for the key %r" % key)
            continue
        for column, written, value in zip(COLUMNS, row, person):
            if (value or "") != stored_text(column, written):
                failures.append("%s of %r: wrote %r, stored %r" % (column, key, written, value))
    if failures:
        print("seed %d (%s, titles %s), file kept as %s:" % (seed, dialect.name, titles, path))
        for failure in failures[:20]:
            print("  " + failure)
        return False
    os.remove(path)
    return True


def main():
    keep = tempfile.mkdtemp(prefix="tollanby-import-property-")
    os.environ["TOLLANBY_DATA_DIR"] = keep
    database = os.path.join(keep, "Tollanby.db")
    created = run("init-db", database, "--school-code", "TEST", "--organisation", "Property School")
    if created.returncode != 0:
        print(created.stderr)
        return 1
    failed = [seed for seed in range(SEEDS) if not check_table(seed, keep, database)]
    if failed:
        print("%d of %d tables came back different (seeds %s); files and database in %s"
              % (len(failed), SEEDS, failed, keep))
        return 1
    print("%d tables in %d dialects came back cell by cell" % (SEEDS, len(DIALECTS)))
    subprocess.run(["rm", "-rf", keep])
    return 0


if __name__ == "__main__":
    sys.exit(main())
