#!/usr/bin/env python3
"""Writes the scenarios curveload_errors_everywhere and recload_errors_everywhere.

Both load a large table file in which the database refuses statements at every
kind of place in the stream of inserts: the very first statement of the run, one
alone in the middle of a long run of inserts, two in a row, one at each side of
the point where the PostgreSQL client drains its queue (every 1000 inserts it has
not waited for), a refused parent whose many children then fail on their foreign
key, and the last statement before the commit.

The expected console output, Error.log and rows are not taken from a run of the
programs: they are worked out here from the echo formats, the error report and
the schema's constraints, so that the scenario checks the held output against an
independent account of where each report belongs. Run it from anywhere; it
rewrites the two folders under tests/e2e/scenarios.
"""

import os

HERE = os.path.dirname(os.path.abspath(__file__))
SCENARIOS = os.path.join(HERE, "scenarios")
USER = "vadrodba"
# Inserts the PostgreSQL client sends before it drains its queue unasked.
QUEUE_LIMIT = 1000


def report(message):
    return "\nORACLE error detected:\n" + message + " \n"


def unique(table):
    return report("ORA-00001: unique constraint violated on " + table)


def orphan(table):
    return report("ORA-02291: integrity constraint violated on " + table + " - parent key not found")


class Expected:
    """The console, Error.log and statement count of one run, built as it goes."""

    def __init__(self):
        self.stdout = "\n Connected to ORACLE as user: %s\n" % USER
        self.log = ""
        self.statements = 0
        self.errors = 0

    def statement(self, failure=None):
        self.statements += 1
        if failure:
            self.errors += 1
            self.stdout += failure
            self.log += failure

    def echo(self, text):
        self.stdout += text

    def finish(self):
        self.stdout += "\n\n" + "\n Disconnecting from ORACLE ...\n\n"
        self.log += "\n"
        return 3 if self.errors else 0


def write(folder, files):
    os.makedirs(os.path.join(folder, "before"), exist_ok=True)
    for name, text in files.items():
        with open(os.path.join(folder, name), "w") as f:
            f.write(text)


# --- curveload ----------------------------------------------------------------

def poly_line(name, upper, coefficients):
    words = ["POLY", name, "M", "-1", str(upper), "0.125", str(len(coefficients))]
    return " ".join(words + [str(c) for c in coefficients]) + "\n"


def poly_echo(name, upper, count):
    return "\n POLY : %s\tM\t%f\t%f\t%f\t%d" % (name, -1.0, float(upper), 0.125, count)


def curveload_scenario():
    # Names the preparation run stores; each comes back in the run under test.
    before = ["FIRST", "DRAIN", "PARENT", "LAST"]
    before_text = "".join(poly_line(n, 9000 + i, [9000 + i]) for i, n in enumerate(before))

    # Refused polynomials, keyed by the statement number at which their insert
    # stands: (name, number of coefficients, why).
    refused = {
        1: ("FIRST", 2, "the first statement of the run"),
        1500: (None, 0, "alone in the middle of a long run of inserts"),
        QUEUE_LIMIT * 2: ("DRAIN", 0, "the last insert before the queue is drained"),
        QUEUE_LIMIT * 2 + 1: (None, 0, "the first insert after it: two in a row"),
        2600: ("PARENT", 20, "a parent refused: its 20 coefficients fail as well"),
        3300: (None, 3, "with its 3 coefficients; the next polynomial is stored"),
    }
    last = ("LAST", 0, "the last statement before the commit")
    total = 3600

    expected = Expected()
    stored = {name: 1 for name in before}  # name: number of coefficients stored
    lines = ["# Errors at every place of a long load: see generate_errors_everywhere.py.\n",
             "# POLY name type lower upper maxerror nb_coeff coefficients (upper + k)\n"]
    number = 0

    def add(name, count):
        nonlocal number
        number += 1
        parent_refused = name in stored
        # A refused line's values differ from the stored one's.
        upper = 9500 + number if parent_refused else number
        coefficients = [upper + k for k in range(count)]
        lines.append(poly_line(name, upper, coefficients))
        expected.statement(unique("Response_PN") if parent_refused else None)
        if not parent_refused:
            stored[name] = count
        expected.echo(poly_echo(name, upper, count))
        expected.echo("\n\t\t\t Coefficients : ")
        for c in coefficients:
            expected.statement(orphan("Response_PN_Data") if parent_refused else None)
            expected.echo("%f\t" % c)

    while expected.statements < total:
        at = expected.statements + 1
        if at in refused:
            name, count, why = refused[at]
            lines.append("# Refused: %s.\n" % why)
            # Without a name of the preparation run: one stored earlier in this run.
            add(name or "P%04d" % (number // 2), count)
            continue
        room = min([s for s in refused if s > at] + [total + 1]) - at - 1
        add("P%04d" % (number + 1), min((number % 4) % 3, room))
    lines.append("# Refused: %s.\n" % last[2])
    add(last[0], last[1])
    status = expected.finish()

    rows = (
        "# Every polynomial of the file once, those of the preparation run unchanged.\n"
        "> select count(*), sum(nb_coeff) from Response_PN\n"
        "%d|%d\n"
        "> select count(*) from Response_PN_Data\n"
        "%d\n"
        "> select name, upper_bound, nb_coeff from Response_PN where name in (%s) order by name\n"
        "%s"
        "# Each coefficient belongs to its polynomial and is stored in full.\n"
        "> select count(*) from Response_PN p join Response_PN_Data d on d.pn_id = p.pn_id "
        "where d.pn_value <> p.upper_bound + d.pn_nb - 1\n"
        "0\n"
        "> select count(*) from Response_PN p where nb_coeff <> "
        "(select count(*) from Response_PN_Data d where d.pn_id = p.pn_id)\n"
        "0\n"
    ) % (len(stored), sum(stored.values()), sum(stored.values()), ", ".join("'%s'" % n for n in before),
         "".join("%s|%d|1\n" % (n, 9000 + i) for i, n in sorted(enumerate(before), key=lambda e: e[1])))

    write(os.path.join(SCENARIOS, "curveload_errors_everywhere"), {
        "command": "before: curveload\ncurveload\n",
        "before/poly.tbl": before_text,
        "poly.tbl": "".join(lines),
        "stdout": expected.stdout,
        "Error.log": expected.log,
        "status": "%d\n" % status,
        "rows": rows,
    })
    return len(lines), expected.statements, expected.errors


# --- recload ------------------------------------------------------------------

UNKNOWN_START = "????.???.????"


def recload_scenario():
    # (serial, start word) pairs the preparation run stores.
    before = [("SN-FIRST", UNKNOWN_START), ("SN-TWIN", UNKNOWN_START), ("SN-LAST", UNKNOWN_START),
              ("SN-01", "2004.152.0000")]
    before_text = "".join("DATLOG Q330 %s 0.9 %s 2599.365.2359 0\n" % (sn, start) for sn, start in before)

    # DATLOG records: (serial, start word, boards, modules per board, comment).
    # An unknown start date is not converted by the database, so the record's
    # inserts join the queue of the record before it; a real date is converted
    # by a query, which drains the queue first.
    records = [
        ("SN-FIRST", UNKNOWN_START, 1, 2, "the first statement of the run, and its board and modules"),
        ("SN-01", "2004.213.0000", 20, 60, "a long run of inserts that outgrows the queue"),
        ("SN-02", UNKNOWN_START, 8, 40, None),
        ("SN-01", UNKNOWN_START, 0, 0, None),
        ("SN-02", UNKNOWN_START, 0, 0, "alone in the middle of a long run of inserts"),
        ("SN-03", UNKNOWN_START, 6, 40, None),
        ("SN-04", UNKNOWN_START, 3, 65, None),
        ("SN-05", UNKNOWN_START, 0, 0, None),
        ("SN-TWIN", UNKNOWN_START, 0, 0, "two in a row, the last insert before the queue is drained and the first after it"),
        ("SN-03", UNKNOWN_START, 0, 0, None),
        ("SN-06", UNKNOWN_START, 4, 30, None),
        ("SN-01", "2004.152.0000", 10, 40, "a parent refused: its 410 boards and modules fail as well"),
        ("SN-07", "2010.001.0000", 5, 50, None),
        ("SN-08", UNKNOWN_START, 2, 25, None),
        ("SN-LAST", UNKNOWN_START, 0, 0, "the last statement before the commit"),
    ]
    dates = {UNKNOWN_START: "0001/01/01 00:00:00", "2004.152.0000": "2004/05/31 00:00:00",
             "2004.213.0000": "2004/07/31 00:00:00", "2010.001.0000": "2010/01/01 00:00:00"}

    expected = Expected()
    stored = {(sn, dates[start]) for sn, start in before}
    all_rows = [(sn, dates[start], "0.9", 0) for sn, start in before]
    lines = ["# Errors at every place of a long load: see generate_errors_everywhere.py.\n",
             "# DATLOG type serial firmware start end boards / BOARD - serial modules / MODULE - sensitivity\n"]
    kept_boards = []   # (serial, ondate, boards)
    kept_modules = []  # (serial, ondate, modules, smallest and largest sensitivity)
    queued = 0         # inserts since the queue was last drained

    def insert(failure):
        nonlocal queued
        expected.statement(failure)
        queued = (queued + 1) % QUEUE_LIMIT

    for index, (sn, start, boards, modules, why) in enumerate(records, 1):
        key = (sn, dates[start])
        parent_refused = key in stored
        if start != UNKNOWN_START:
            queued = 0
        if why:
            lines.append("# %s: %s.\n" % ("Refused" if parent_refused else "Stored", why))
        if sn == "SN-TWIN":
            assert queued == QUEUE_LIMIT - 1, queued
        lines.append("DATLOG Q330 %s fw-%d %s 2599.365.2359 %d\n" % (sn, index, start, boards))
        insert(unique("Datalogger") if parent_refused else None)
        expected.echo("\n Datalogger : Q330\t%s\tfw-%d\t%s\t2599.365.2359\t%d" % (sn, index, start, boards))
        sensitivities = []
        for i in range(1, boards + 1):
            lines.append("BOARD %d B%d-%d %d\n" % (i, index, i, modules))
            insert(orphan("Datalogger_Board") if parent_refused else None)
            expected.echo("\n\t Board : B%d-%d\t%d" % (index, i, modules))
            for j in range(1, modules + 1):
                # Tells datalogger, board and module apart; exact as a float.
                sens = index * 10000 + i * 100 + j
                sensitivities.append(sens)
                lines.append("MODULE %d %d\n" % (j, sens))
                insert(orphan("Datalogger_Module") if parent_refused else None)
                expected.echo("\n\t Module : %f" % sens)
        if not parent_refused:
            stored.add(key)
            all_rows.append((sn, key[1], "fw-%d" % index, boards))
            if boards:
                kept_boards.append((sn, key[1], boards))
            if sensitivities:
                kept_modules.append((sn, key[1], len(sensitivities), min(sensitivities), max(sensitivities)))
    status = expected.finish()

    order = lambda row: (row[0], row[1])
    rows = "# Every datalogger once, those of the preparation run unchanged.\n"
    rows += "> select serial_nb, ondate, firmware_nb, nb_board from Datalogger order by serial_nb, ondate\n"
    rows += "".join("%s|%s|%s|%d\n" % r for r in sorted(all_rows, key=order))
    rows += "# Boards and modules tied to the right datalogger, none of a refused one.\n"
    rows += ("> select d.serial_nb, d.ondate, count(*), min(b.board_nb), max(b.board_nb) from Datalogger d "
             "join Datalogger_Board b on b.data_id = d.data_id group by d.serial_nb, d.ondate "
             "order by d.serial_nb, d.ondate\n")
    rows += "".join("%s|%s|%d|1|%d\n" % (sn, on, n, n) for sn, on, n in sorted(kept_boards, key=order))
    rows += ("> select d.serial_nb, d.ondate, count(*), min(m.sensitivity), max(m.sensitivity) from Datalogger d "
             "join Datalogger_Module m on m.data_id = d.data_id group by d.serial_nb, d.ondate "
             "order by d.serial_nb, d.ondate\n")
    rows += "".join("%s|%s|%d|%d|%d\n" % r for r in sorted(kept_modules, key=order))
    rows += ("> select count(*) from Datalogger_Module m join Datalogger_Board b "
             "on b.data_id = m.data_id and b.board_nb = m.board_nb where m.module_nb > b.nb_module\n")
    rows += "0\n"

    write(os.path.join(SCENARIOS, "recload_errors_everywhere"), {
        "command": "before: recload\nrecload\n",
        "before/datlog.tbl": before_text,
        "datlog.tbl": "".join(lines),
        "stdout": expected.stdout,
        "Error.log": expected.log,
        "status": "%d\n" % status,
        "rows": rows,
    })
    return len(lines), expected.statements, expected.errors


if __name__ == "__main__":
    for name, scenario in (("curveload", curveload_scenario), ("recload", recload_scenario)):
        lines, statements, errors = scenario()
        print("%s_errors_everywhere: %d lines, %d statements, %d refused" % (name, lines, statements, errors))
