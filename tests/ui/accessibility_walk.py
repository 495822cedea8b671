#!/usr/bin/python3
"""Walks what a screen reader meets on the window's screens, in English, German and Chinese.

  accessibility_walk.py <quor_accessibility_screens> <l10n/app_texts.def>

Needs the accessibility bus of a session (accessibility_walk.sh sets one up). For each screen one
window is started in English and switched to German and then Chinese through its language menu,
so a name that is not retranslated shows as the English one left behind.

Every control a user can reach or press (focusable, or with an action) must have a name, in the
window's language, and a role that says what it is; the side bar's entry of the screen must be
the selected one. Prints "<screen> <language>: <actionable> / <named>" for each, and with
ACCESSIBILITY_WALK_LIST=1 in the environment every actionable object's role and name.
"""

import os
import re
import subprocess
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402
import pyatspi  # noqa: E402

LANGUAGES = [("en", "en_US"), ("de", "de_DE"), ("zh", "zh_CH")]
SCREENS = [
    # screen, its name in the report, the side bar entry it selects (a key of app_texts.def)
    ("projects", "project list", "project"),
    ("project", "project screen", "leakDetail"),
    ("company", "service company", "serviceCompany"),
    ("help", "help", "help"),
    # Dialogs, over the screen they are opened from
    ("history", "repair history dialog", "leakDetail"),
    ("viewer", "photo viewer", "leakDetail"),
    ("progress", "report progress", "leakDetail"),
    ("database", "database dialog", "project"),
    ("field", "field access dialog", "project"),
]

# Known gaps: none left. Each entry: the screens that show it, role, and the key of the column
# header of the table cells it covers. Nothing else may be unnamed or in the wrong language.
KNOWN_GAPS = []

BAD_FOCUS_ROLES = {pyatspi.ROLE_FILLER, pyatspi.ROLE_UNKNOWN, pyatspi.ROLE_PANEL, pyatspi.ROLE_INVALID}


def read_texts(path):
    """The table of texts: key -> {"en": ..., "de": ..., "zh": ...}."""
    literal = r'"((?:[^"\\]|\\.)*)"'
    row = re.compile(r"^QUOR_TEXT\(\s*(\w+)\s*,\s*" + literal + r"\s*,\s*" + literal + r"\s*,\s*" + literal + r"\s*\)")
    texts = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            m = row.match(line.strip())
            if m:
                unescape = lambda s: s.encode("latin-1", "backslashreplace").decode("unicode_escape") if "\\" in s else s
                texts[m.group(1)] = {"en": unescape(m.group(2)), "de": unescape(m.group(3)), "zh": unescape(m.group(4))}
    if len(texts) < 100:
        sys.exit(f"read only {len(texts)} texts from {path}")
    return texts


def english_only_patterns(texts, language):
    """Patterns of the English texts that have their own translation in `language`."""
    patterns = []
    for entry in texts.values():
        english = entry["en"].strip()
        if not english or entry[language].strip() == english:
            continue
        literal = re.sub(r"%\d", "", english)
        if len(re.sub(r"[^A-Za-z]", "", literal)) < 3:
            continue  # a bare number or unit: could be anything
        parts = re.split(r"%\d", english)
        patterns.append((english, re.compile("^" + ".+".join(re.escape(p) for p in parts) + "$")))
    return patterns


class Window:
    """The screens program, started on one screen; its accessible application."""

    def __init__(self, program, screen):
        self.process = subprocess.Popen(
            [program, screen] + [code for _, code in LANGUAGES],
            stdin=subprocess.PIPE,
            stdout=subprocess.PIPE,
            text=True,
        )
        self.wait_ready()
        self.app = self.find_app()

    def wait_ready(self):
        # The window logs to the same output; its "ready" line comes after that.
        while True:
            line = self.process.stdout.readline()
            if not line:
                sys.exit(f"the screens program ended before its screen was ready, exit {self.process.wait()}")
            if line.startswith("ready "):
                return

    def find_app(self):
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            desktop = pyatspi.Registry.getDesktop(0)
            for i in range(desktop.childCount):
                app = desktop.getChildAtIndex(i)
                try:
                    if app is not None and app.get_process_id() == self.process.pid and app.childCount > 0:
                        return app
                except Exception:
                    pass
            time.sleep(0.2)
        sys.exit("the window never showed on the accessibility bus")

    def next_language(self):
        self.process.stdin.write("next\n")
        self.process.stdin.flush()
        self.wait_ready()

    def close(self):
        self.process.stdin.close()
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()


def describe(obj):
    try:
        return f"{obj.getRoleName()} {obj.name!r}"
    except Exception:
        return "?"


def place(obj):
    """Where on the screen an object is and what it does, to find it in the window's code."""
    try:
        box = obj.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        at = f" at {box.x},{box.y} {box.width}x{box.height}"
    except Exception:
        at = ""
    try:
        action = obj.queryAction()
        at += " actions " + ",".join(action.getName(i) for i in range(action.nActions))
    except NotImplementedError:
        pass
    if obj.description:
        at += f" description {obj.description!r}"
    return at


def walk(app):
    """Every showing object under the application's windows, with its path of ancestors."""
    app.clear_cache()
    found = []

    def visit(obj, path):
        try:
            states = obj.getState()
        except Exception:
            return
        if not states.contains(pyatspi.STATE_SHOWING):
            return
        found.append((obj, path))
        for i in range(obj.childCount):
            child = obj.getChildAtIndex(i)
            if child is not None:
                visit(child, path + [describe(obj)])

    for i in range(app.childCount):
        window = app.getChildAtIndex(i)
        if window is not None:
            visit(window, [])
    return found


def action_count(obj):
    try:
        return obj.queryAction().nActions
    except NotImplementedError:
        return 0


def column_header(cell):
    """The name of the column header above a table cell: the header of the same left and width."""
    table = cell.parent
    if table is None:
        return None
    box = cell.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    for i in range(table.childCount):
        header = table.getChildAtIndex(i)
        if header is None or header.getRole() != pyatspi.ROLE_TABLE_COLUMN_HEADER:
            continue
        h = header.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        if (h.x, h.width) == (box.x, box.width):
            return header.name
    return None


def known_gap(screen, language, texts, obj):
    for screens, role, column in KNOWN_GAPS:
        if screen in screens and obj.getRoleName() == role and column_header(obj) == texts[column][language]:
            return True
    return False


def check_screen(screen, title, language, texts, found):
    """Problems of one walk, and the counts of actionable and named controls."""
    problems = []
    patterns = english_only_patterns(texts, language) if language != "en" else []
    actionable = named = 0
    tabs = []
    listing = []
    for obj, path in found:
        states = obj.getState()
        role = obj.getRole()
        if role == pyatspi.ROLE_PAGE_TAB:
            tabs.append(obj)
        focusable = states.contains(pyatspi.STATE_FOCUSABLE)
        if not focusable and action_count(obj) == 0:
            continue
        actionable += 1
        name = (obj.name or "").strip()
        listing.append(f"    {obj.getRoleName()} {name!r}")
        where = " / ".join(path[-3:] + [describe(obj)]) + place(obj)
        if known_gap(screen, language, texts, obj):
            named += bool(name)
            continue
        if focusable and role in BAD_FOCUS_ROLES:
            problems.append(f"focusable without a role that says what it is: {where}")
        if not name:
            problems.append(f"no name: {where}")
            continue
        english = next((e for e, p in patterns if p.match(name)), None)
        if english is not None:
            problems.append(f"English name {english!r} in the {language} window: {where}")
            continue
        named += 1
    selected = [t for t in tabs if t.getState().contains(pyatspi.STATE_SELECTED)]
    expected = texts[title][language]
    if len(selected) != 1 or selected[0].name != expected:
        problems.append(f"side bar: selected {[t.name for t in selected]}, expected [{expected!r}]")
    return actionable, named, problems, listing


def main():
    program, texts_file = sys.argv[1], sys.argv[2]
    texts = read_texts(texts_file)
    failures = []
    for screen, label, title in SCREENS:
        window = Window(program, screen)
        try:
            for index, (language, _) in enumerate(LANGUAGES):
                if index > 0:
                    window.next_language()
                actionable, named, problems, listing = check_screen(screen, title, language, texts, walk(window.app))
                print(f"{label} {language}: {actionable} / {named}", flush=True)
                if os.environ.get("ACCESSIBILITY_WALK_LIST"):
                    print("\n".join(listing))
                for p in problems:
                    print(f"  {p}", flush=True)
                failures += [f"{label} {language}: {p}" for p in problems]
        finally:
            window.close()
    if failures:
        print(f"{len(failures)} problems", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
