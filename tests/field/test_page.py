#!/usr/bin/env python3
"""The field page in a real browser: headless Chromium with a 360 x 740 phone screen, in English,
German and Chinese, against a server that speaks the field page's HTTP contract.

    python3 tests/field/test_page.py            # against tests/field/mock_server.py, in this process
    FIELD_BASE_URL=http://127.0.0.1:8080 FIELD_ADAPTER=path/adapter.py:Adapter python3 tests/field/test_page.py

Beside the HTTP routes, the tests need a few things of the server under test, which FieldServer in
field_server.py names: the mock is one implementation; the one for `quor serve` is a class in the
file that FIELD_ADAPTER names, made with the base address. FIELD_SHOTS (default /tmp/field-shots) is where
the phone-sized screenshots go. Needs Debian's chromium, chromium-driver and python3-selenium.
"""

import base64
import ctypes
import ctypes.util
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)

try:
    import selenium  # noqa: F401
except ImportError:  # Debian's python3-selenium, seen from another Python (pyenv's, say)
    sys.path.append("/usr/lib/python3/dist-packages")
# Without a browser there is nothing to run: 77 tells ctest the tests were skipped.
try:
    import selenium  # noqa: F401,F811
except ImportError:
    print("skipped: python3-selenium is not installed")
    sys.exit(77)
for _program in ("chromium", "chromedriver"):
    if not shutil.which(_program) and not os.path.exists("/usr/bin/" + _program):
        print(f"skipped: {_program} is not installed")
        sys.exit(77)
from selenium import webdriver  # noqa: E402
from selenium.common.exceptions import (NoAlertPresentException, NoSuchElementException,  # noqa: E402
                                        StaleElementReferenceException, TimeoutException)
from selenium.webdriver.chrome.service import Service  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.support.ui import WebDriverWait  # noqa: E402

import mock_server  # noqa: E402
from field_server import server_under_test  # noqa: E402

with open(os.path.join(HERE, "fixture.json"), encoding="utf-8") as _f:
    FIXTURE = json.load(_f)
TEXTS = mock_server.load_texts(os.path.join(ROOT, "l10n", "app_texts.def"))
SHOTS = os.environ.get("FIELD_SHOTS", "/tmp/field-shots")

# A 96 x 72 JPEG: what a phone's camera hands the page, only smaller.
REPAIR_JPEG = base64.b64decode(
    "/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDAAYEBQYFBAYGBQYHBwYIChAKCgkJChQODwwQFxQYGBcUFhYaHSUfGhsjHBYWICwg"
    "IyYnKSopGR8tMC0oMCUoKSj/2wBDAQcHBwoIChMKChMoGhYaKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgo"
    "KCgoKCgoKCgoKCgoKCj/wAARCABIAGADASIAAhEBAxEB/8QAFQABAQAAAAAAAAAAAAAAAAAAAAT/xAAWEAEBAQAAAAAAAAAA"
    "AAAAAAAAE2H/xAAWAQEBAQAAAAAAAAAAAAAAAAAABQb/xAAYEQEBAQEBAAAAAAAAAAAAAAAAExQBEv/aAAwDAQACEQMRAD8A"
    "hmTWzJtjpZqKKZNbMmaSKKZNbMmaSKKZNbMmaSKKZNbMmaSKKZNbMmaSKyZNZMmgaVOSOZNZMmaSSOZNZMmaSSOZNZMmaSSO"
    "ZNZMmaSSOZNZMmaSSyeE8WTJoGlTijnhPFkyZpIo54TxZMmaSKOeE8WTJmkijnhPFkyZpIo54TxZMmaSKyZNZMmz+lTkjmTW"
    "TJmkkjmTWTJmkkjmTWTJmkkjmTWTJmkkjmTWTJmkksmTBFp1R88JkwKdPPCZMCnTzwmTAp088JkwKdPPCZMCnTzx/9k=")


def bmp(width=40, height=30):
    """A picture of a kind the server does not take (the page redraws it as a JPEG)."""
    row = bytes([40, 160, 90]) * width + bytes((4 - width * 3 % 4) % 4)
    pixels = row * height
    header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    return header + info + pixels


SERVER = server_under_test()


# ---- The browser ----

def font_config():
    """A fontconfig file adding the project's Noto Sans SC (fonts/, put there by scripts/dev.sh),
    so that headless Chromium draws Chinese without a system CJK font."""
    fonts = os.path.join(ROOT, "fonts")
    if not os.path.exists(os.path.join(fonts, "NotoSansSC-Regular.ttf")):
        return None
    d = tempfile.mkdtemp(prefix="field-fonts-")
    path = os.path.join(d, "fonts.conf")
    with open(path, "w") as f:
        f.write('<?xml version="1.0"?>\n<!DOCTYPE fontconfig SYSTEM "fonts.dtd">\n<fontconfig>\n'
                '<include ignore_missing="yes">/etc/fonts/fonts.conf</include>\n'
                f"<dir>{fonts}</dir>\n<cachedir>{d}/cache</cachedir>\n</fontconfig>\n")
    return path


FONTS_CONF = font_config()


def new_driver(locale):
    opts = webdriver.ChromeOptions()
    if os.path.exists("/usr/bin/chromium"):
        opts.binary_location = "/usr/bin/chromium"
    for a in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
              f"--lang={locale}", "--window-size=360,740", "--no-first-run", "--disable-extensions",
              "--disable-background-networking", "--disable-component-update", "--disable-sync",
              "--password-store=basic", "--hide-scrollbars", "--autoplay-policy=no-user-gesture-required"):
        opts.add_argument(a)
    opts.add_experimental_option("prefs", {"intl.accept_languages": f"{locale},{locale[:2]}"})
    opts.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    env = dict(os.environ)
    if FONTS_CONF:
        env["FONTCONFIG_FILE"] = FONTS_CONF
    driver_path = shutil.which("chromedriver") or "/usr/bin/chromedriver"
    d = webdriver.Chrome(service=Service(driver_path, env=env), options=opts)
    d.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                      {"width": 360, "height": 740, "deviceScaleFactor": 2, "mobile": True})
    d.execute_cdp_cmd("Emulation.setLocaleOverride", {"locale": locale})
    return d


# ---- QR codes for the scanner ----

def qr_matrix(payload):
    """The code's modules (True is dark), from libqrencode (already a dependency of the program's
    labels) or, without it, from the qrencode command."""
    name = ctypes.util.find_library("qrencode")
    if name:
        class QRcode(ctypes.Structure):
            _fields_ = [("version", ctypes.c_int), ("width", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_ubyte))]
        lib = ctypes.CDLL(name)
        lib.QRcode_encodeString.restype = ctypes.POINTER(QRcode)
        lib.QRcode_encodeString.argtypes = [ctypes.c_char_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_int]
        lib.QRcode_free.argtypes = [ctypes.POINTER(QRcode)]
        code = lib.QRcode_encodeString(payload.encode(), 0, 1, 2, 1)  # level M, 8-bit mode
        w = code.contents.width
        rows = [[bool(code.contents.data[y * w + x] & 1) for x in range(w)] for y in range(w)]
        lib.QRcode_free(code)
        return rows
    if shutil.which("qrencode"):
        out = subprocess.run(["qrencode", "-t", "ASCII", "-m", "0", payload], check=True,
                             capture_output=True, text=True).stdout
        return [[line[i] == "#" for i in range(0, len(line), 2)] for line in out.splitlines() if line]
    raise unittest.SkipTest("neither libqrencode nor qrencode is installed")


def qr_picture(payload, path):
    """A camera-sized grey picture with the code on a white label in its middle."""
    rows = qr_matrix(payload)
    scale, quiet, width, height = 9, 4, 1400, 1000
    side = (len(rows) + 2 * quiet) * scale
    left, top = (width - side) // 2, (height - side) // 2
    raw = bytearray()
    for y in range(height):
        line = bytearray([150]) * width
        if top <= y < top + side:
            line[left:left + side] = bytes([255]) * side
            my = (y - top) // scale - quiet
            if 0 <= my < len(rows):
                for mx, dark in enumerate(rows[my]):
                    if dark:
                        x0 = left + (mx + quiet) * scale
                        line[x0:x0 + scale] = bytes(scale)
        raw += b"\x00" + line

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(bytes(raw), 6)) + chunk(b"IEND", b""))


# ---- The tests ----

class PhoneCase(unittest.TestCase):
    """One browser per language; each test starts with a fresh server and empty phone storage."""

    locale = "en-US"
    lang = "en"

    @classmethod
    def setUpClass(cls):
        cls.driver = new_driver(cls.locale)
        cls.tmp = tempfile.mkdtemp(prefix="field-test-")

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def setUp(self):
        d = self.driver
        d.get("about:blank")
        SERVER.up()
        SERVER.reset(FIXTURE)
        d.execute_cdp_cmd("Storage.clearDataForOrigin", {"origin": SERVER.base_url, "storageTypes": "all"})
        d.get_log("browser")

    def tearDown(self):
        # A policy the page breaks, or an error it does not catch, shows in the console.
        bad = [e["message"] for e in self.driver.get_log("browser")
               if "Content Security Policy" in e["message"] or "Uncaught" in e["message"]]
        self.driver.get("about:blank")
        self.assertEqual(bad, [], "console")

    # -- helpers --
    def t(self, key, *args):
        return re.sub(r"%([1-9])", lambda m: str(args[int(m.group(1)) - 1]), TEXTS[self.lang][key])

    def open(self, path):
        self.driver.get(SERVER.base_url + path)

    def wait(self, fn, timeout=8, message=None):
        def check(_):
            try:
                return fn()
            except (NoSuchElementException, StaleElementReferenceException):
                return False
        try:
            return WebDriverWait(self.driver, timeout, poll_frequency=0.05).until(check)
        except TimeoutException:
            self.fail(message() if callable(message) else (message or "timed out"))

    def css(self, selector):
        return self.driver.find_element(By.CSS_SELECTOR, selector)

    def all(self, selector):
        return self.driver.find_elements(By.CSS_SELECTOR, selector)

    def click(self, selector):
        """A tap: the element in the middle of the screen, clear of the sticky bar, then clicked."""
        el = self.css(selector)
        self.js("arguments[0].scrollIntoView({block: 'center'})", el)
        el.click()

    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

    def heading(self):
        return self.css("main h1").text

    def wait_heading(self, text, timeout=8):
        self.wait(lambda: self.heading() == text, timeout, lambda: f"heading {text!r}, not {self.heading_or_none()!r}")

    def heading_or_none(self):
        try:
            return self.heading()
        except (NoSuchElementException, StaleElementReferenceException):
            return None

    def pair(self, role="repair", device="Anna's phone"):
        self.open("/pair/" + SERVER.pairing_code(role, device))
        self.wait_heading(self.t("fieldProjects"))

    def open_leak(self, p, l, tag):
        self.open(f"/l/{p}/{SERVER.leak_id(p, l)}")
        self.wait_heading(self.t("fieldLeakTitle", tag))

    def fact(self, name):
        return self.css(f".fact-{name} dd").text

    def waiting(self):
        """The count the waiting button on top shows; 0 while it is hidden."""
        text = self.js("var b = document.getElementById('waiting'); return b.hidden ? '' : b.textContent;")
        return int(re.search(r"\d+", text).group()) if text else 0

    def fill_repair(self, status=None, note=None, cost=None):
        if status:
            self.css(f"label[for=status-{status}]").click()
        if note is not None:
            self.css("#note").clear()
            self.css("#note").send_keys(note)
        if cost is not None:
            self.css("#repair-cost").clear()
            self.css("#repair-cost").send_keys(cost)

    def save(self):
        self.css("#save").click()

    def form_message(self):
        return self.css("#form-message").text

    def add_photo(self, data=REPAIR_JPEG, suffix=".jpg"):
        path = os.path.join(self.tmp, f"photo-{time.monotonic_ns()}{suffix}")
        with open(path, "wb") as f:
            f.write(data)
        self.css("#photo-input").send_keys(path)

    def image_loaded(self, selector):
        return self.js("var i = document.querySelector(arguments[0]);"
                       "return !!i && i.complete && i.naturalWidth > 0 && i.src.indexOf('blob:') === 0;", selector)

    def no_overflow(self, what):
        width = self.js("return [document.documentElement.scrollWidth, window.innerWidth];")
        self.assertLessEqual(width[0], width[1], f"{what} is wider than the {width[1]} px screen")

    def shot(self, name, full=True):
        os.makedirs(SHOTS, exist_ok=True)
        path = os.path.join(SHOTS, f"{self.lang}-{name}.png")
        if not full:
            self.driver.save_screenshot(path)
            return
        self.js("window.scrollTo(0, 0)")  # the sticky bar is drawn where the page was scrolled
        m = self.driver.execute_cdp_cmd("Page.getLayoutMetrics", {})
        size = m.get("cssContentSize") or m["contentSize"]
        data = self.driver.execute_cdp_cmd("Page.captureScreenshot", {
            "format": "png", "captureBeyondViewport": True,
            "clip": {"x": 0, "y": 0, "width": 360, "height": max(740, size["height"]), "scale": 1}})["data"]
        with open(path, "wb") as f:
            f.write(base64.b64decode(data))

    def walk_screens(self):
        """Every screen in this language, each checked for width and saved as a screenshot."""
        self.pair()
        self.assertEqual(self.js("return document.documentElement.lang"), {"zh": "zh-CN"}.get(self.lang, self.lang))
        self.assertIn(self.t("fieldProjectCounts", 5, 4), self.css(".cards").text)
        self.no_overflow("projects")
        self.shot("projects")

        self.css(".cards a").click()
        self.wait(lambda: self.css("#leak-count").text == self.t("fieldLeakCount", 5))
        self.assertEqual(self.css("label[for=leak-search]").text, self.t("fieldSearchLeaks"))
        # Formatted by the server in the phone's language: 2,940 / 2.940.
        self.assertIn(SERVER.shown("costText", {"de": "2.940 €"}.get(self.lang, "€2,940")), self.css(".leaks").text)
        self.assertIn(self.t("fieldStatusDeferred"), self.css(".leaks").text)
        self.no_overflow("leaks")
        self.shot("leaks")

        self.open_leak("P1", "L1", "A-101")
        self.wait(lambda: self.image_loaded(".thumb img"))
        self.assertEqual(self.css("#repair-h").text, self.t("fieldRecordRepair"))
        self.assertEqual(self.css(".fact-loss dt").text, self.t("fieldLoss"))
        self.no_overflow("leak, edit")
        self.shot("leak-edit")

        SERVER.down()
        self.fill_repair("assigned", "Ersatzteil bestellt / 已订购备件")
        self.save()
        self.wait(lambda: self.form_message() == self.t("fieldKept"))
        self.add_photo()
        self.wait(lambda: self.waiting() == 2)
        self.assertEqual(self.css("#waiting").text, self.t("fieldWaiting", 2))
        self.no_overflow("leak, waiting")
        self.shot("leak-waiting")
        self.css("#waiting").click()
        self.wait(lambda: self.css("#queue-dialog").is_displayed())
        self.assertEqual(self.css("#queue-title").text, self.t("fieldWaitingTitle"))
        self.assertEqual(len(self.all("#queue-dialog li")), 2)
        self.shot("waiting", full=False)
        SERVER.up()
        # The phone noticing its network is back sends at once.
        self.js("window.dispatchEvent(new Event('online'))")
        self.wait(lambda: self.waiting() == 0)
        self.assertEqual([w["kind"] for w in SERVER.writes()], ["repair", "photo"])

        self.pair("view", "Tablet Halle 2")
        self.open_leak("P1", "L4", "B-7")
        self.assertEqual(self.fact("status"), self.t("fieldStatusDeferred"))
        self.assertTrue(self.css("#role-badge").is_displayed())
        self.no_overflow("leak, view only")
        self.shot("leak-view")

        self.js("localStorage.clear()")
        self.open("/")
        self.wait_heading(self.t("fieldPairTitle"))
        self.no_overflow("pairing help")
        self.shot("pairing")


class EnglishPhone(PhoneCase):
    def test_pairing_keeps_token_and_a_code_works_once(self):
        self.open("/l/P1/" + SERVER.leak_id("P1", "L1"))
        self.wait_heading(self.t("fieldPairTitle"))
        self.assertIn("Field access…", self.css(".pair-help").text)
        self.assertIn("quor devices pair NAME", self.css(".pair-help").text)

        code = SERVER.pairing_code("repair", "Anna's phone")
        self.open("/pair/" + code)
        self.wait_heading(self.t("fieldProjects"))
        self.assertEqual(self.js("return location.pathname"), "/")
        self.assertTrue(self.js("return localStorage.getItem('quor.token')"))
        self.assertTrue(self.js("return localStorage.getItem('quor.csrf')"))
        self.assertEqual([e.text for e in self.all(".card-title")], ["Plant North", "Werk Süd – Lackiererei"])
        self.assertIn("Anna's phone", self.css(".device").text)

        # A used code: the phone says so and stays as it was.
        self.open("/pair/" + code)
        self.wait(lambda: self.css("#pair-error").text == self.t("fieldPairExpired"))

    def test_pairing_by_scanning_the_code(self):
        self.open("/")
        self.wait_heading(self.t("fieldPairTitle"))
        path = os.path.join(self.tmp, "pair.png")
        qr_picture("http://quor.example:8080/pair/" + SERVER.pairing_code("view", "Scanner"), path)
        self.css("#scan-input").send_keys(path)
        self.wait_heading(self.t("fieldProjects"))
        self.assertEqual(self.js("return localStorage.getItem('quor.role')"), "view")

    def test_label_address_opens_the_leak_with_media(self):
        self.pair()
        self.open_leak("P1", "L1", "A-101")
        facts = {name: self.fact(name) for name in
                 ("location", "group", "grade", "loss", "costperyear", "energyperyear", "co2peryear", "status", "note")}
        self.assertEqual(facts, {
            "location": "Hall 2, compressor room", "group": "Line 1", "grade": SERVER.shown("grade", "A"),
            "loss": SERVER.shown("lossText", "12.5 l/min"), "costperyear": SERVER.shown("costText", "€1,830"),
            "energyperyear": SERVER.shown("energyText", "9,150 kWh"), "co2peryear": SERVER.shown("co2Text", "3,660 kg"),
            "status": "Open", "note": "Hissing at the flange"})
        # The form holds the repair's note, which has none yet, not the survey's.
        self.assertEqual(self.css("#note").get_attribute("value"), "")
        self.wait(lambda: self.js("return [...document.querySelectorAll('.thumb img')]"
                                  ".filter(i => i.complete && i.naturalWidth === arguments[0]).length",
                                  SERVER.shown("thumbWidth", 160)) == 2)
        self.wait(lambda: self.js("var a = document.querySelector('.memo audio');"
                                  "return a.src.startsWith('blob:') && a.readyState >= 1 && a.duration > 0.4"))
        self.assertEqual(self.css(".memo-label").text, "Memo 1")

        self.css(".thumb").click()
        self.wait(lambda: self.js("var i = document.getElementById('viewer-image');"
                                  "return i && i.complete && i.naturalWidth === 640"))
        self.assertEqual(self.css("#viewer-title").text, "Photo 1 of leak A-101")
        self.css("#viewer-close").click()
        self.wait(lambda: not self.css("#viewer").is_displayed())

    def test_leak_list_keeps_the_server_order_and_searches(self):
        self.pair()
        self.css(".cards a").click()
        tags = lambda: [e.text for e in self.all(".leak-tag")]  # noqa: E731
        self.wait(lambda: len(tags()) == 5)
        self.assertEqual(tags(), ["B-7", "A-101", "A-102", "B-8", "<script>alert(1)</script>"])
        cases = [  # (search, status) -> tags, in the server's order
            (("hall 2", ""), ["A-101", "A-102"]),
            (("", "open"), ["A-101", "<script>alert(1)</script>"]),
            (("paint", "repaired"), ["B-8"]),
            (("nothing like it", ""), []),
        ]
        for (q, status), expected in cases:
            with self.subTest(q=q, status=status):
                self.css("#leak-search").clear()
                if q:
                    self.css("#leak-search").send_keys(q)
                self.js("var s = document.getElementById('status-filter'); s.value = arguments[0];"
                        "s.dispatchEvent(new Event('change'))", status)
                self.wait(lambda: tags() == expected and self.css("#leak-count").text == f"Leaks: {len(expected)}")
        self.assertEqual(self.js("return location.search"), "?q=nothing+like+it")

        # A label that cannot be scanned: its tag, typed on the projects page.
        self.css("#home").click()
        self.wait_heading("Projects")
        self.css("#find-tag").send_keys("a-102\n")
        self.wait_heading("Leak A-102")

    def test_repair_with_photo_is_stored(self):
        self.pair()
        self.open_leak("P1", "L1", "A-101")
        state = self.js("return arguments[0]", self.stored_state("P1", "L1"))
        offered = [e.get_attribute("value") for e in self.all("input[name=status]")]
        self.assertEqual(offered, ["open", "assigned", "repaired", "deferred"])  # never verified

        self.add_photo()
        self.wait(lambda: self.image_loaded("#repair-thumbs button.thumb img"))
        self.fill_repair("repaired", "New gasket\nsecond line", "12.50")
        self.save()
        self.wait(lambda: self.fact("status") == "Repaired" and self.form_message() == "Saved.")
        stored = SERVER.stored_leak("P1", "L1")
        self.assertEqual((stored["status"], stored["note"], float(stored["repairCost"])),
                         ("repaired", "New gasket\nsecond line", 12.5))
        self.assertEqual(stored["repairPhotos"], [REPAIR_JPEG])
        writes = SERVER.writes()
        self.assertEqual([w["kind"] for w in writes], ["photo", "repair"])
        self.assertEqual(writes[1]["state"], state)
        self.assertEqual(len({w["clientId"] for w in writes}), 2)
        self.assertEqual(self.css("#note").get_attribute("value"), "New gasket\nsecond line")

        # Three at most; a kind of picture the server does not read goes as a JPEG.
        self.add_photo(bmp(), ".bmp")
        self.add_photo()
        self.wait(lambda: len(SERVER.stored_leak("P1", "L1")["repairPhotos"]) == 3)
        self.wait(lambda: not self.css("#add-photo").is_displayed())
        self.assertEqual(self.css("#photo-count").text, self.t("fieldPhotosFull"))
        self.assertTrue(SERVER.stored_leak("P1", "L1")["repairPhotos"][1].startswith(b"\xff\xd8"))

        # Refused by the server: the message stands by the field, nothing changes.
        self.fill_repair(cost="twelve")
        self.save()
        self.wait(lambda: self.css("#cost-error").is_displayed())
        self.assertIn("twelve", self.css("#cost-error").text)
        self.assertEqual(self.css("#repair-cost").get_attribute("aria-invalid"), "true")
        self.assertEqual(len(SERVER.writes()), 4)
        self.assertEqual(float(SERVER.stored_leak("P1", "L1")["repairCost"]), 12.5)
        self.assertEqual(self.waiting(), 0)

    def stored_state(self, p, l):
        return self.js("return JSON.parse(localStorage.getItem(arguments[0])).state",
                       f"quor.cache:/api/projects/{p}/leaks/{SERVER.leak_id(p, l)}")

    def test_view_device_has_no_editing_controls(self):
        self.pair("view", "Office tablet")
        self.open_leak("P1", "L1", "A-101")
        self.wait(lambda: self.image_loaded(".thumb img"))
        self.assertTrue(self.css("#role-badge").is_displayed())
        for selector in ("form", "input[name=status]", "textarea", "#repair-cost", "#save",
                         "#add-photo", "#photo-input"):
            with self.subTest(selector=selector):
                self.assertEqual(self.all("main " + selector), [])
        self.assertEqual(self.fact("status"), "Open")

    def test_offline_changes_are_sent_in_order_once(self):
        self.pair()
        self.open("/p/P1")
        self.wait(lambda: len(self.all(".leak-row")) == 5)
        self.click(f".leak-row[href='/l/P1/{SERVER.leak_id('P1', 'L1')}']")
        self.wait_heading("Leak A-101")
        SERVER.down()
        self.fill_repair("assigned", "first")
        self.save()
        self.wait(lambda: self.form_message() == self.t("fieldKept"))
        self.add_photo()
        self.fill_repair("repaired", "second", "7")
        self.save()
        self.wait(lambda: self.waiting() == 3)
        self.assertTrue(self.css("#pending-note").is_displayed())
        self.assertTrue(self.css(".waiting-photo").is_displayed())

        # Still away: what the phone read before, with its own waiting change on top.
        self.click("a.back")
        self.wait(lambda: len(self.all(".leak-row")) == 5 and self.css(".notice.offline").is_displayed())
        self.click(f".leak-row[href='/l/P1/{SERVER.leak_id('P1', 'L1')}']")
        self.wait_heading("Leak A-101")
        self.assertTrue(self.css(".notice.offline").is_displayed())
        self.assertEqual(self.css("#note").get_attribute("value"), "second")
        self.assertTrue(self.css("input#status-repaired").is_selected())
        self.assertTrue(self.css("#pending-note").is_displayed())
        self.assertEqual(SERVER.writes(), [])
        SERVER.up()
        # No event tells the phone: its timer tries again.
        self.wait(lambda: self.waiting() == 0, timeout=12)
        writes = SERVER.writes()
        self.assertEqual([(w["kind"], w.get("note")) for w in writes],
                         [("repair", "first"), ("photo", None), ("repair", "second")])
        self.assertEqual(len({w["clientId"] for w in writes}), 3)
        # Both were made on what was read before either: had the second not been sent on the
        # state the first produced, the server would have refused it as changed elsewhere.
        self.assertEqual(self.all(".notice.conflict"), [])
        self.assertEqual(SERVER.stored_leak("P1", "L1")["status"], "repaired")
        self.wait(lambda: self.fact("status") == "Repaired")

        # A change kept while the page was closed is sent when it opens again.
        SERVER.down()
        self.fill_repair("deferred", "third")
        self.save()
        self.wait(lambda: self.waiting() == 1)
        self.driver.get("about:blank")
        SERVER.up()
        self.open_leak("P1", "L1", "A-101")
        self.wait(lambda: SERVER.stored_leak("P1", "L1")["note"] == "third")
        self.wait(lambda: self.waiting() == 0)
        self.assertEqual([w.get("note") for w in SERVER.writes()], ["first", None, "second", "third"])

    def test_lost_answer_is_sent_again_and_applied_once(self):
        self.pair()
        self.open_leak("P1", "L2", "A-102")
        SERVER.lose_next_answer()
        self.fill_repair("repaired", "done")
        self.save()
        self.wait(lambda: self.form_message() == "Saved.", timeout=12)
        self.assertEqual([w["note"] for w in SERVER.writes()], ["done"])
        self.assertEqual(self.waiting(), 0)
        self.assertEqual(self.all(".notice.conflict"), [])

    def test_conflict_is_shown_and_nothing_is_overwritten(self):
        self.pair()
        self.open_leak("P1", "L1", "A-101")
        SERVER.change_elsewhere("P1", "L1", status="deferred", note="changed in the office")
        self.fill_repair("repaired", "mine", "3")
        self.save()
        self.wait(lambda: self.css(".notice.conflict").is_displayed())
        notice = self.css(".notice.conflict").text
        for part in ("Changed on another device", "Leak A-101 was changed", "changed in the office",
                     "Deferred", "mine", "Repaired"):
            self.assertIn(part, notice)
        self.assertEqual(SERVER.writes(), [])
        self.assertEqual(SERVER.stored_leak("P1", "L1")["note"], "changed in the office")
        self.assertEqual(self.waiting(), 0)  # not sent again
        self.assertEqual(self.css("#note").get_attribute("value"), "mine")  # still there to redo

        self.css(".notice.conflict .reload").click()
        self.wait(lambda: self.fact("status") == "Deferred")
        self.assertEqual(self.css("#note").get_attribute("value"), "changed in the office")
        self.assertEqual(SERVER.stored_leak("P1", "L1")["status"], "deferred")

    def test_markup_in_the_data_stays_text(self):
        self.pair()
        self.open("/p/P1?status=open")
        self.wait(lambda: "<script>alert(1)</script>" in [e.text for e in self.all(".leak-tag")])
        self.open_leak("P1", "L3", "<script>alert(1)</script>")
        self.assertEqual(self.fact("location"), "<img src=x onerror=alert(2)>")
        self.assertEqual(self.fact("group"), "<b>bold</b>")
        self.assertEqual(self.fact("note"), '<i>note</i> & "quotes"')
        self.assertEqual(self.js("return document.querySelectorAll('main script, main img:not([src^=blob]), main b, main i').length"), 0)
        with self.assertRaises(NoAlertPresentException):
            self.driver.switch_to.alert.text  # noqa: B018

    def test_withdrawn_token_shows_how_to_pair(self):
        self.pair()
        self.open("/p/P1")
        self.wait(lambda: len(self.all(".leak-row")) == 5)
        SERVER.revoke_devices()
        for path in ("/p/P1", "/l/P1/" + SERVER.leak_id("P1", "L1")):
            with self.subTest(path=path):
                self.open(path)
                self.wait_heading(self.t("fieldPairTitle"))
        self.open("/")
        self.wait_heading(self.t("fieldPairTitle"))
        self.pair()
        SERVER.revoke_devices()
        self.css(".cards a").click()
        self.wait_heading(self.t("fieldPairTitle"))
        self.assertEqual(self.css(".notice.rejected").text, self.t("fieldPairRevoked"))
        self.assertIsNone(self.js("return localStorage.getItem('quor.token')"))
        self.assertEqual(self.js("return Object.keys(localStorage).filter(k => k.startsWith('quor.cache:'))"), [])
        self.assertFalse(self.css("#scan").is_displayed())

    def test_scanning_a_label(self):
        self.pair()
        cases = [
            ("http://192.0.2.7:8080/l/P1/" + SERVER.leak_id("P1", "L2"), "Leak A-102"),  # another host: the path counts
            ("QUOR:P1:" + SERVER.leak_id("P1", "L4"), "Leak B-7"),
            (f"https://quor.example/l/P2/{SERVER.leak_id('P2', 'K1')}?from=label", "Leak C-1"),
        ]
        for n, (payload, heading) in enumerate(cases):
            with self.subTest(payload=payload):
                path = os.path.join(self.tmp, f"label{n}.png")
                qr_picture(payload, path)
                self.css("#scan-input").send_keys(path)
                self.wait_heading(heading, timeout=10)
        path = os.path.join(self.tmp, "other.png")
        qr_picture("WIFI:S:plant;T:WPA;P:secret;;", path)
        self.css("#scan-input").send_keys(path)
        self.wait(lambda: self.css("#scan-message").text == self.t("fieldScanNotLabel", "WIFI:S:plant;T:WPA;P:secret;;"))
        self.assertEqual(self.heading(), "Leak C-1")

    def test_screens(self):
        self.walk_screens()


class GermanPhone(PhoneCase):
    locale = "de-DE"
    lang = "de"

    def test_screens(self):
        self.walk_screens()


class ChinesePhone(PhoneCase):
    locale = "zh-CN"
    lang = "zh"

    def test_screens(self):
        self.walk_screens()


class BuiltInTexts(unittest.TestCase):
    def test_english_built_in_matches_the_catalogue(self):
        """The page's fallback texts are the catalogue's English ones, key for key."""
        with open(os.path.join(ROOT, "src", "serve", "field", "app.js"), encoding="utf-8") as f:
            src = f.read()
        block = src[src.index("var EN = {"):src.index("};", src.index("var EN = {"))]
        built_in = {k: v.replace("\\'", "'") for k, v in re.findall(r"^\s+(field\w+): '((?:[^'\\]|\\.)*)'", block, re.M)}
        self.assertEqual(built_in, TEXTS["en"])


def setUpModule():
    SERVER.start()


def tearDownModule():
    SERVER.stop()


if __name__ == "__main__":
    unittest.main(verbosity=2)
