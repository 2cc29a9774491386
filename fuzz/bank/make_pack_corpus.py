#!/usr/bin/env python3
"""Writes the seed corpus of update_pack_fuzzer: a few tiny update packs (512-byte pages) with the shapes
that matter: a well-formed pack, one without Test_Delete, one whose ids and batch ids are decimal text, one
whose Test is a view, one with a trigger, one with an index, one with a text BatchID. Run from anywhere; the
files land in corpus/update_pack_fuzzer/ beside this script."""
import os
import sqlite3
import tempfile

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "update_pack_fuzzer")

TABLES = [
    "CREATE TABLE DBVersion (ID INTEGER PRIMARY KEY, Version REAL, Time TEXT, BatchID INTEGER)",
    "CREATE TABLE Test (AID INTEGER, GUID TEXT, Type TEXT, ID INTEGER, BatchID INTEGER, TestContent TEXT)",
    "CREATE TABLE Test_Delete (AID INTEGER)",
    "CREATE TABLE OtherContent (ID INTEGER, Type TEXT, TID INTEGER, KeyWord TEXT, Content TEXT)",
]
ROWS = [
    "INSERT INTO DBVersion (Version, Time, BatchID) VALUES (3, 'Up3qZa2V5', 3)",
    "INSERT INTO Test VALUES (1001, 'g1', 'ATEST', 101, 3, 'pfx01QUJD')",
    "INSERT INTO Test VALUES (5001, 'g2', 'ATEST', 901, 3, 'pfx01REVG')",
    "INSERT INTO Test_Delete VALUES (1004)",
    "INSERT INTO OtherContent VALUES (1, 'Chapter', 0, 'ChapterList', '{\"Body\":[]}')",
]

SEEDS = {
    "well-formed": [],
    "no-delete-table": ["DROP TABLE Test_Delete"],
    "decimal-text": ["UPDATE Test SET AID = '1001', BatchID = '3' WHERE AID = 1001"],
    "test-view": ["ALTER TABLE Test RENAME TO Rows", "CREATE VIEW Test AS SELECT * FROM Rows"],
    "trigger": ["CREATE TRIGGER t AFTER INSERT ON Test BEGIN DELETE FROM Test; END"],
    "index": ["CREATE INDEX ByAID ON Test (AID)"],
    "text-batch": ["UPDATE Test SET BatchID = 'three' WHERE AID = 5001"],
}


def pack(extra):
    with tempfile.TemporaryDirectory() as d:
        path = os.path.join(d, "pack.db")
        conn = sqlite3.connect(path, isolation_level=None)
        conn.execute("PRAGMA page_size=512")
        conn.execute("PRAGMA journal_mode=DELETE")
        for sql in TABLES + ROWS + extra:
            conn.execute(sql)
        conn.execute("VACUUM")
        conn.close()
        with open(path, "rb") as f:
            return f.read()


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, extra in SEEDS.items():
        with open(os.path.join(OUT, name + ".db"), "wb") as f:
            f.write(pack(extra))


if __name__ == "__main__":
    main()
