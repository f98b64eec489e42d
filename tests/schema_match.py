#!/usr/bin/env python3
"""The two schemas declare the same tables, columns, keys and references.

   schema_match.py SQLITE_SQL POSTGRESQL_SQL

Each CREATE TABLE is read for its column names (in order), its primary key,
its unique constraints (and unique indexes) and its foreign keys (columns, table and columns
referred to); names compare without regard to letter case, as both databases
compare them. SQLite's respdb_sequence stands for PostgreSQL's sequences and
is left out. Prints every difference and exits 1 when there is one.
"""

import re
import sys

# Tables that only one backend needs, by design.
ONLY_SQLITE = {"respdb_sequence"}


def strip_comments(sql):
    return re.sub(r"--[^\n]*", "", sql)


def split_top_level(body):
    """The comma-separated items of a CREATE TABLE body, parentheses kept whole."""
    items, depth, current = [], 0, []
    for ch in body:
        if ch == "(":
            depth += 1
        elif ch == ")":
            depth -= 1
        if ch == "," and depth == 0:
            items.append("".join(current).strip())
            current = []
        else:
            current.append(ch)
    if "".join(current).strip():
        items.append("".join(current).strip())
    return items


def names(text):
    return tuple(n.strip().lower() for n in text.split(","))


def tables(path):
    sql = strip_comments(open(path, encoding="utf-8").read())
    found = {}
    for match in re.finditer(r"CREATE TABLE\s+(\w+)\s*\(", sql, re.IGNORECASE):
        start = match.end()
        depth, end = 1, start
        while depth:
            depth += {"(": 1, ")": -1}.get(sql[end], 0)
            end += 1
        table = {"columns": [], "primary key": None, "unique": set(), "foreign keys": set()}
        for item in split_top_level(sql[start:end - 1]):
            item = re.sub(r"\s+", " ", item)
            constraint = re.sub(r"^CONSTRAINT \w+ ", "", item, flags=re.IGNORECASE)
            if m := re.match(r"PRIMARY KEY \(([^)]*)\)", constraint, re.IGNORECASE):
                table["primary key"] = names(m.group(1))
            elif m := re.match(r"UNIQUE \(([^)]*)\)", constraint, re.IGNORECASE):
                table["unique"].add(names(m.group(1)))
            elif m := re.match(r"FOREIGN KEY \(([^)]*)\) REFERENCES (\w+) \(([^)]*)\)", constraint,
                               re.IGNORECASE):
                table["foreign keys"].add((names(m.group(1)), m.group(2).lower(), names(m.group(3))))
            elif re.match(r"CHECK\b", constraint, re.IGNORECASE):
                continue
            else:
                table["columns"].append(item.split(" ")[0].lower())
        found[match.group(1).lower()] = table
    for match in re.finditer(r"CREATE UNIQUE INDEX\s+\w+\s+ON\s+(\w+)\s*\(([^)]*)\)", sql, re.IGNORECASE):
        found[match.group(1).lower()]["unique"].add(names(match.group(2)))
    return found


def main():
    if len(sys.argv) != 3:
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    sqlite, postgresql = tables(sys.argv[1]), tables(sys.argv[2])
    for name in ONLY_SQLITE:
        sqlite.pop(name, None)
    differences = []
    for name in sorted(set(sqlite) | set(postgresql)):
        if name not in postgresql:
            differences.append(f"{name}: only in the SQLite schema")
            continue
        if name not in sqlite:
            differences.append(f"{name}: only in the PostgreSQL schema")
            continue
        for part in ("columns", "primary key", "unique", "foreign keys"):
            a, b = sqlite[name][part], postgresql[name][part]
            if a != b:
                differences.append(f"{name} {part}: SQLite {sorted(a) if isinstance(a, set) else a}, "
                                   f"PostgreSQL {sorted(b) if isinstance(b, set) else b}")
    if not sqlite:
        differences.append("no table read from the SQLite schema")
    for line in differences:
        print(line)
    print(f"{len(sqlite)} tables compared, {len(differences)} differences")
    return 1 if differences else 0


if __name__ == "__main__":
    sys.exit(main())
