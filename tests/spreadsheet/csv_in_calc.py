#!/usr/bin/env python3
"""The default CSV export, opened by a real spreadsheet program as a double click would open it.

LibreOffice Calc, headless, imports the export the way a Russian-locale spreadsheet does (UTF-8
told by the byte-order mark, ";" between fields, dates and formulas recognised) and saves it as
.xlsx. Every cell of that workbook must equal what the journal holds: the names with their
Cyrillic intact, one column per field, numbers as numbers, dates and times as dates and times,
and a name that begins like a formula shown as text behind its apostrophe, never run.

A control file with an unguarded formula goes through the same import, to show that the import
does run formulas, so that the guard is really what keeps the names safe.

Usage: csv_in_calc.py VELMORA JOURNAL_FIXTURE
"""
import datetime
import os
import re
import signal
import subprocess
import sys
import tempfile
import time
import zipfile
import xml.etree.ElementTree as ET

NAMES = [
    "Жуков Иван",
    "-Петров Пётр",  # a leading "-" makes a spreadsheet read a formula
    'Иванова "Маша" Ивановна',
    "=СУММ(1;2)",  # a formula, with the field separator inside it
    "+79991234567",
    "@Ёлкина Юлия",
    "Щербакова-Эйхвальд Ярослава Фёдоровна",
]
RECORDS = 14  # each name twice
ITEMS = 57
FIELDS = 16 + 2 * ITEMS
# Given to the results as the journal is made, by their number from 1 modulo the groups' number;
# None for no group.
GROUPS = [None, "7Б, осень 2026", "=7Б"]

EXTRAVERSION = ["Сверх интроверт", "Интроверт", "Потенциальный интроверт", "Амбиверт",
                "Потенциальный экстраверт", "Экстраверт", "Сверх экстраверт"]
NEUROTICISM = ["Сверх конкордант", "Конкордант", "Потенциальный конкордант", "Нормостеник",
               "Потенциальный дискордант", "Дискордант", "Сверх дискордант"]

# Field ";", text '"', UTF-8, from line 1, no column types, Russian, quoted fields not forced to
# text, special numbers (dates, times) detected, and formulas evaluated, as a spreadsheet does.
IMPORT = "Text - txt - csv (StarCalc):59,34,76,1,,1049,false,true,false,false,false,-1,true"

NS = {"x": "http://schemas.openxmlformats.org/spreadsheetml/2006/main"}
SPREADSHEET_EPOCH = datetime.date(1899, 12, 30)


def seven_band(bands, score):
    for index, top in enumerate([2, 6, 10, 14, 18, 22]):
        if score <= top:
            return bands[index]
    return bands[6]


def lie_band(score):
    return "Откровенный" if score <= 3 else "Ситуативный" if score <= 6 else "Лживый"


def temperament(extraversion, neuroticism):
    """The quadrants the point touches, as the list names them: two on an axis (a score of 12),
    the centre at 12/12."""
    across = (extraversion > 12) - (extraversion < 12)
    up = (neuroticism > 12) - (neuroticism < 12)
    touched = [name for name, (a, u) in [("меланхолик", (-1, 1)), ("сангвиник", (1, -1)),
                                         ("флегматик", (-1, -1)), ("холерик", (1, 1))]
               if across in (0, a) and up in (0, u)]
    return "центр круга" if len(touched) == 4 else " / ".join(touched)


def validity_cells(lie, answers, times):
    """The quick answers and the median time (empty without recorded times), the longest run of
    one answer, the share of "Да" in per cent, and the marks met, under the default rules."""
    timed = sorted(ms for ms in times if ms > 0)
    fast = sum(1 for ms in timed if ms < 1000)
    run = longest = 0
    previous = None
    for answer in answers:
        run = run + 1 if answer == previous else 1
        previous = answer
        longest = max(longest, run)
    yes = sum(answers)
    marks = []
    if timed and fast >= 15:
        marks.append("быстро")
    if longest >= 15:
        marks.append("серия")
    if yes >= 52 or yes <= 5:
        marks.append("да/нет")
    if lie >= 7:
        marks.append("искр.")
    if timed:
        middle = len(timed) // 2
        median = timed[middle] if len(timed) % 2 else (timed[middle - 1] + timed[middle]) / 2
        speed = [("number", float(fast)), ("number", float(int(median + 0.5)))]
    else:
        speed = [("empty", None), ("empty", None)]
    share = int(yes * 1000 / ITEMS + 0.5) / 10
    return speed + [("number", float(longest)), ("number", share),
                    ("text", ", ".join(marks)) if marks else ("empty", None)]


def journal_rows(path):
    """The journal's results as journal_rows prints them, beside journal_fixture, in the order of
    their finishing: name, finished_ms, utc_offset_s, E, N, L, group, 57 answers, 57 times."""
    tool = os.path.join(os.path.dirname(sys.argv[2]), "journal_rows")
    lines = subprocess.run([tool, path], check=True, capture_output=True, text=True).stdout
    rows = []
    for line in lines.splitlines():
        fields = line.split("\t")
        answers = [int(c) for c in fields[12]]
        times = [int(t) for t in fields[13].split(",")]
        rows.append((fields[4], int(fields[1]), int(fields[2]), int(fields[5]), int(fields[6]),
                     int(fields[7]), fields[11] or None, *answers, *times))
    return rows


def guard(text):
    return "'" + text if text[:1] in "=+-@" else text


def expected_cells(row):
    """What each cell must hold: ("text", str), ("number", float) or ("empty", None)."""
    name, finished_ms, offset_s, extraversion, neuroticism, lie, group = row[:7]
    local = datetime.datetime(1970, 1, 1) + datetime.timedelta(milliseconds=finished_ms + 1000 * offset_s)
    cells = [("number", float((local.date() - SPREADSHEET_EPOCH).days)),
             ("number", (local.hour * 3600 + local.minute * 60 + local.second) / 86400),
             ("text", guard(name)),
             ("text", guard(group)) if group else ("empty", None),
             ("number", float(extraversion)), ("text", seven_band(EXTRAVERSION, extraversion)),
             ("number", float(neuroticism)), ("text", seven_band(NEUROTICISM, neuroticism)),
             ("number", float(lie)), ("text", lie_band(lie)),
             ("text", temperament(extraversion, neuroticism))]
    answers, times = row[7:7 + ITEMS], row[7 + ITEMS:]
    cells += validity_cells(lie, answers, times)
    cells += [("number", float(value)) for value in row[7:]]
    return cells


def column_index(reference):
    letters = re.match(r"[A-Z]+", reference).group(0)
    index = 0
    for letter in letters:
        index = index * 26 + ord(letter) - ord("A") + 1
    return index - 1


def read_sheet(path):
    """The first sheet as rows of (kind, value), and whether any cell holds a formula."""
    with zipfile.ZipFile(path) as book:
        strings = []
        if "xl/sharedStrings.xml" in book.namelist():
            for item in ET.fromstring(book.read("xl/sharedStrings.xml")).findall("x:si", NS):
                strings.append("".join(t.text or "" for t in item.iter(f"{{{NS['x']}}}t")))
        sheet = ET.fromstring(book.read("xl/worksheets/sheet1.xml"))
    rows, formulas = [], False
    for row in sheet.find("x:sheetData", NS).findall("x:row", NS):
        cells = {}
        for cell in row.findall("x:c", NS):
            formulas |= cell.find("x:f", NS) is not None
            value = cell.find("x:v", NS)
            kind = cell.get("t", "n")
            if kind == "s":
                cells[column_index(cell.get("r"))] = ("text", strings[int(value.text)])
            elif kind == "inlineStr":
                cells[column_index(cell.get("r"))] = ("text", "".join(cell.find("x:is", NS).itertext()))
            elif kind == "n" and value is not None:
                cells[column_index(cell.get("r"))] = ("number", float(value.text))
            else:
                cells[column_index(cell.get("r"))] = (kind, value.text if value is not None else None)
        width = max(cells) + 1 if cells else 0
        rows.append([cells.get(i, ("empty", None)) for i in range(width)])
    return rows, formulas


def processes_using(marker):
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as cmdline:
                if marker.encode() in cmdline.read():
                    found.append(int(pid))
        except OSError:
            pass
    return found


def convert(work, files):
    """Converts the CSV files to .xlsx in one start of LibreOffice, with a profile of its own;
    no process of it may outlive the conversion."""
    profile = os.path.join(work, "lo-profile")
    env = dict(os.environ, HOME=work, SAL_USE_VCLPLUGIN="svp", DBUS_SESSION_BUS_ADDRESS="disabled:")
    env.pop("DISPLAY", None)
    command = ["soffice", f"-env:UserInstallation=file://{profile}", "--headless", "--norestore",
               "--nolockcheck", "--nodefault", f"--infilter={IMPORT}", "--convert-to", "xlsx",
               "--outdir", work] + files
    office = subprocess.Popen(command, env=env, start_new_session=True, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, text=True)
    try:
        output, _ = office.communicate(timeout=240)
    finally:
        if office.poll() is None:
            os.killpg(office.pid, signal.SIGKILL)
            office.wait()
    deadline = time.monotonic() + 10
    while processes_using(profile) and time.monotonic() < deadline:
        time.sleep(0.1)
    left = processes_using(profile)
    for pid in left:
        os.kill(pid, signal.SIGKILL)
    check(not left, f"LibreOffice left processes behind: {left}")
    check(office.returncode == 0, f"soffice exited with {office.returncode}: {output}")
    return output


failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL:", message, file=sys.stderr)
    return condition


def same(expected, actual):
    if expected[0] != actual[0]:
        return False
    if expected[0] == "number":
        return abs(expected[1] - actual[1]) < 1e-6
    return expected[1] == actual[1]


def main():
    velmora, fixture = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory(prefix="velmora-calc.") as work:
        journal = os.path.join(work, "journal.sqlite")
        # Result i (from 0) in GROUPS[(i + 1) % len(GROUPS)].
        grouping = []
        for index, group in enumerate(GROUPS):
            if group is not None:
                first = (index - 1) % len(GROUPS)
                grouping += ["--group", f"{group}:{first}-{RECORDS - 1}/{len(GROUPS)}"]
        subprocess.run([fixture] + grouping + [journal, str(RECORDS)] + NAMES, check=True)
        export = os.path.join(work, "export.csv")
        subprocess.run([velmora, "--journal-file", journal, "--export-csv", export], check=True,
                       env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
        control = os.path.join(work, "control.csv")
        with open(control, "wb") as out:
            out.write('\ufeff"Имя";"Число"\r\n"=1+1";2\r\n'.encode("utf-8"))

        output = convert(work, [export, control])
        print(output.strip())
        _, control_formulas = read_sheet(os.path.join(work, "control.xlsx"))
        check(control_formulas, "the import did not run an unguarded formula: the check proves nothing")

        rows, formulas = read_sheet(os.path.join(work, "export.xlsx"))
        check(not formulas, "a cell of the export became a formula")
        with open(export, encoding="utf-8-sig", newline="") as text:
            header = text.readline().rstrip("\r\n").split(";")
        check(rows[0] == [("text", name.strip('"')) for name in header],
              f"the header row reads {rows[0][:4]}..., the file says {header[:4]}...")
        records = journal_rows(journal)
        check(len(rows) == 1 + len(records), f"{len(rows) - 1} data rows for {len(records)} records")
        for number, (record, cells) in enumerate(zip(records, rows[1:]), start=2):
            expected = expected_cells(record)
            if not check(len(cells) == FIELDS, f"row {number} has {len(cells)} cells, not {FIELDS}: {cells[:4]}"):
                continue
            for column, (want, got) in enumerate(zip(expected, cells)):
                check(same(want, got), f"row {number}, column {column + 1}: {got}, the journal says {want}")
        shown = {cells[2][1] for cells in rows[1:]}
        for name in NAMES:
            check(("'" + name if name[0] in "=+-@" else name) in shown, f"no cell shows the name {name}")
    if failures:
        print(f"{len(failures)} problems", file=sys.stderr)
        return 1
    print(f"{len(records)} records, {FIELDS} columns each, equal in LibreOffice Calc")
    return 0


if __name__ == "__main__":
    sys.exit(main())
