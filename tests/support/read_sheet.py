#!/usr/bin/env python3
"""A CSV file or an Excel workbook read back as a spreadsheet program reads it, printed as JSON.

    read_sheet.py <file.csv> <delimiter>
        {"rows": [[text, ...], ...]}  (the byte order mark taken off)
    read_sheet.py <file.xlsx>
        {"title": ..., "sheets": [{"name", "freeze", "filter", "widths": {"A": ...},
          "rows": [[{"type": "number"|"date"|"text"|"formula"|"empty", "value", "format"}, ...]]}]}

The export tests compare what comes back with the stored records: the readers are the common
ones (Python's csv module, openpyxl), not the program's own code.
"""
import csv
import datetime
import json
import sys


def read_csv(path, delimiter):
    with open(path, newline="", encoding="utf-8-sig") as f:
        return {"rows": list(csv.reader(f, delimiter=delimiter, strict=True))}


def cell_of(cell):
    value = cell.value
    if value is None:
        kind = "empty"
    elif cell.data_type == "f":
        kind = "formula"
    elif isinstance(value, datetime.datetime):
        kind, value = "date", value.isoformat(sep=" ")
    elif isinstance(value, bool):
        kind = "text"
    elif isinstance(value, (int, float)):
        kind = "number"
    else:
        kind = "text"
    return {"type": kind, "value": value, "format": cell.number_format}


def read_xlsx(path):
    import openpyxl

    book = openpyxl.load_workbook(path)
    sheets = []
    for sheet in book.worksheets:
        sheets.append({
            "name": sheet.title,
            "freeze": sheet.freeze_panes,
            "filter": sheet.auto_filter.ref,
            "widths": {key: dim.width for key, dim in sheet.column_dimensions.items()},
            "rows": [[cell_of(c) for c in row] for row in sheet.iter_rows()],
        })
    return {"title": book.properties.title, "sheets": sheets}


if __name__ == "__main__":
    path = sys.argv[1]
    result = read_csv(path, sys.argv[2]) if path.lower().endswith(".csv") else read_xlsx(path)
    json.dump(result, sys.stdout, ensure_ascii=False)
