#!/usr/bin/env python3
"""A stand-in for `quor serve` that the field page's browser tests run against.

It answers the routes of the field page's HTTP contract from an in-memory store, serves the page's
files from src/serve/field/ with the program's Content-Security-Policy, can go down (the port
refuses connections) and come up again, and records every write it applied.

By hand, to work on the page in a browser:
    python3 tests/field/mock_server.py [--port 8765]
prints pairing addresses and then reads commands: down, up, code repair|view, writes, quit.
"""

import argparse
import hashlib
import http.server
import io
import json
import os
import re
import secrets
import struct
import sys
import threading
import time
import wave
import zlib
from urllib.parse import parse_qs, quote, unquote, urlsplit

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
FIELD_DIR = os.path.join(ROOT, "src", "serve", "field")
TEXTS_DEF = os.path.join(ROOT, "l10n", "app_texts.def")
FIXTURE = os.path.join(HERE, "fixture.json")

# The program's policy (src/http/http_server.cpp) with media-src 'self' blob: added: photos and
# memos are fetched with the token and shown from blob: addresses, since an <img> or <audio>
# cannot send an Authorization header, and without media-src a memo falls under default-src.
CSP = ("default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' data: blob:; "
       "media-src 'self' blob:; object-src 'none'; base-uri 'none'; form-action 'self'; "
       "frame-ancestors 'none'")

STATIC = {
    "app.js": "text/javascript; charset=utf-8",
    "jsqr.js": "text/javascript; charset=utf-8",
    "app.css": "text/css; charset=utf-8",
    "icon.svg": "image/svg+xml",
}
PAGE_ROUTES = [re.compile(p) for p in (r"^/$", r"^/p/[^/]+/?$", r"^/l/[^/]+/[^/]+/?$", r"^/pair/[^/]+/?$")]
STATUSES = ["open", "assigned", "repaired", "deferred", "verified"]
SETTABLE = {"open", "assigned", "repaired", "deferred"}
PHOTO_TYPES = {"image/jpeg": b"\xff\xd8", "image/png": b"\x89PNG", "image/webp": b"RIFF"}
PHOTO_MAX = 15 * 1024 * 1024
CODE_LIFETIME = 600

_LITERAL = r'"((?:[^"\\]|\\.)*)"'
_ROW = re.compile(r"^QUOR_TEXT\(\s*(\w+)\s*,\s*" + r"\s*,\s*".join([_LITERAL] * 3) + r"\s*\)")


def _c_string(s):
    return re.sub(r'\\(["\\n])', lambda m: "\n" if m.group(1) == "n" else m.group(1), s)


def load_texts(path=TEXTS_DEF, prefix="field"):
    """{'en': {key: text}, 'de': .., 'zh': ..} of the catalogue's rows whose key has the prefix."""
    out = {"en": {}, "de": {}, "zh": {}}
    with open(path, encoding="utf-8") as f:
        for line in f:
            m = _ROW.match(line.strip())
            if m and m.group(1).startswith(prefix):
                for lang, value in zip(("en", "de", "zh"), m.groups()[1:]):
                    out[lang][m.group(1)] = _c_string(value)
    return out


def language_of(header):
    for part in (header or "").split(","):
        tag = part.split(";")[0].strip().lower()
        for lang in ("de", "zh", "en"):
            if tag.startswith(lang):
                return lang
    return "en"


def number(x, decimals, lang):
    s = f"{x:,.{decimals}f}"
    if lang == "de":
        s = s.replace(",", "\0").replace(".", ",").replace("\0", ".")
    return s


def money(x, lang):
    return f"{number(x, 0, lang)} €" if lang == "de" else f"€{number(x, 0, lang)}"


def date(iso, lang):
    if not iso:
        return ""
    y, m, d = iso.split("-")
    return f"{d}.{m}.{y}" if lang == "de" else iso


def png(width, height, rgb):
    """A solid PNG picture, written with zlib alone."""
    row = b"\x00" + bytes(rgb) * width
    raw = zlib.compress(row * height, 9)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", raw) + chunk(b"IEND", b""))


def wav(seconds=0.5, rate=8000):
    buf = io.BytesIO()
    with wave.open(buf, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(1)
        w.setframerate(rate)
        w.writeframes(bytes([128]) * int(seconds * rate))
    return buf.getvalue()


SURVEY_PHOTO = {"thumb": png(160, 120, (200, 90, 40)), "full": png(640, 480, (200, 90, 40))}
MEMO = wav()


class Store:
    """What `quor serve` reads and writes, kept in memory."""

    def __init__(self):
        self.lock = threading.RLock()
        self.texts = load_texts()
        with open(FIXTURE, encoding="utf-8") as f:
            self.reset(json.load(f))

    def reset(self, fixture):
        with self.lock:
            self.projects = []
            self.leaks = {}
            for p in fixture["projects"]:
                self.projects.append({k: p[k] for k in ("id", "name", "customer", "currency")})
                for l in p["leaks"]:
                    leak = dict(l)
                    leak["project"] = p["id"]
                    leak["version"] = 1
                    leak["repairPhotos"] = []
                    leak.setdefault("repairNote", "")
                    self.leaks[(p["id"], l["id"])] = leak
            self.devices = {}
            self.codes = {}
            self.client_ids = {}
            self.photo_ids = {}
            self.writes = []
            self.attempts = []
            self.lose_next_answer = False

    # -- pairing --
    def make_code(self, role="repair", device="Anna's phone"):
        with self.lock:
            code = secrets.token_hex(4).upper()
            self.codes[code] = {"role": role, "device": device, "created": time.time(), "used": False}
            return code

    def pair(self, code):
        with self.lock:
            c = self.codes.get(code)
            if not c or c["used"] or time.time() - c["created"] > CODE_LIFETIME:
                return None
            c["used"] = True
            token, csrf = secrets.token_urlsafe(24), secrets.token_urlsafe(16)
            self.devices[token] = {"device": c["device"], "role": c["role"], "csrf": csrf, "revoked": False}
            return {"token": token, "csrf": csrf, "device": c["device"], "role": c["role"]}

    def device(self, token):
        d = self.devices.get(token)
        return d if d and not d["revoked"] else None

    def revoke_all(self):
        with self.lock:
            for d in self.devices.values():
                d["revoked"] = True

    # -- leaks --
    def state(self, leak):
        digest = hashlib.sha1(json.dumps([leak["status"], leak["repairNote"], leak["repairCost"],
                                          leak["assignee"], leak["due"]]).encode()).hexdigest()
        return f"{leak['version']}-{digest[:10]}"

    def status_text(self, status, lang):
        return self.texts[lang].get("fieldStatus" + status.capitalize(), status)

    def summary(self, leak, lang):
        return {
            "id": leak["id"], "tag": leak["tag"], "location": leak["location"], "group": leak["group"],
            "grade": leak["grade"], "loss": leak["loss"], "lossText": number(leak["loss"], 1, lang) + " l/min",
            "cost": leak["cost"], "costText": money(leak["cost"], lang), "status": leak["status"],
            "statusText": self.status_text(leak["status"], lang), "assignee": leak["assignee"],
            "due": date(leak["due"], lang),
        }

    def detail(self, leak, lang):
        p, l = quote(leak["project"], safe=""), quote(leak["id"], safe="")
        media = f"/media/{p}/{l}/"
        out = self.summary(leak, lang)
        out.update({
            "projectId": leak["project"],
            "energyText": number(leak["energy"], 0, lang) + " kWh",
            "co2Text": number(leak["co2"], 0, lang) + " kg",
            "note": leak["note"],  # the survey's
            "repairNote": leak["repairNote"],
            "repairCost": leak["repairCost"],
            "photos": [{"id": n, "thumb": f"{media}photo{n}?size=thumb", "full": f"{media}photo{n}?size=full"}
                       for n in range(1, leak["photos"] + 1)],
            "memos": [{"id": n, "url": f"{media}memo{n}"} for n in range(1, leak["memos"] + 1)],
            "repairPhotos": [self.photo_json(leak, ph) for ph in leak["repairPhotos"]],
            "state": self.state(leak),
            # verified is listed on purpose: the page must not offer it.
            "statuses": [{"value": s, "text": self.status_text(s, lang)} for s in STATUSES],
        })
        return out

    def photo_json(self, leak, ph):
        base = f"/media/{quote(leak['project'], safe='')}/{quote(leak['id'], safe='')}/{ph['id']}"
        return {"id": ph["id"], "thumb": base + "?size=thumb", "full": base + "?size=full"}

    def list_leaks(self, project, q, status, lang):
        needle = q.lower()
        rows = [x for (p, _), x in self.leaks.items() if p == project
                and (not status or x["status"] == status)
                and (not needle or needle in x["tag"].lower() or needle in x["location"].lower())]
        rows.sort(key=lambda x: -x["cost"])
        return [self.summary(x, lang) for x in rows]

    def change(self, leak, **fields):
        """A change of the leak's repair as another device makes it."""
        with self.lock:
            leak.update(fields)
            leak["version"] += 1


def check_cost(text):
    if text is None or str(text).strip() == "":
        return None, None
    s = str(text).strip().replace(",", ".")
    if not re.fullmatch(r"\d+(\.\d+)?", s):
        return None, f"Repair cost {text} is not a number of zero or more"
    return f"{float(s):.2f}", None


class Handler(http.server.BaseHTTPRequestHandler):
    server_version = "quor-mock"
    # One request a connection: once the server goes down, no kept-open connection still answers.
    protocol_version = "HTTP/1.0"

    def log_message(self, fmt, *args):
        if os.environ.get("FIELD_MOCK_LOG"):
            sys.stderr.write("mock: " + fmt % args + "\n")

    @property
    def store(self):
        return self.server.store

    # -- answers --
    def send(self, code, body=b"", ctype="application/json; charset=utf-8", extra=None):
        if isinstance(body, (dict, list)):
            body = json.dumps(body, ensure_ascii=False).encode()
        self.send_response(code)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Content-Security-Policy", CSP)
        self.send_header("X-Content-Type-Options", "nosniff")
        self.send_header("Referrer-Policy", "no-referrer")
        self.send_header("Cache-Control", "no-store")
        for k, v in (extra or {}).items():
            self.send_header(k, v)
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def error(self, code, error, **more):
        self.send(code, dict({"error": error}, **more))

    def lang(self):
        return language_of(self.headers.get("Accept-Language"))

    def authorised(self, write=False):
        auth = self.headers.get("Authorization", "")
        dev = self.store.device(auth[7:]) if auth.startswith("Bearer ") else None
        if not dev:
            self.error(401, "unpaired")
            return None
        if write and self.headers.get("X-Quor-Csrf") != dev["csrf"]:
            self.error(403, "csrf")
            return None
        return dev

    def body(self, limit=1 << 20):
        n = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(min(n, limit)) if n else b""

    # -- routes --
    def do_GET(self):
        url = urlsplit(self.path)
        path, query = url.path, parse_qs(url.query)
        if any(r.match(path) for r in PAGE_ROUTES):
            return self.file("index.html", "text/html; charset=utf-8")
        if path.startswith("/static/"):
            name = path[len("/static/"):]
            if name in STATIC:
                return self.file(name, STATIC[name])
            return self.error(404, "not_found")
        if path == "/api/texts":
            lang = (query.get("lang") or ["en"])[0]
            return self.send(200, self.store.texts.get(lang, self.store.texts["en"]))
        if path.startswith("/media/"):
            return self.media(path, (query.get("size") or ["full"])[0])
        if not path.startswith("/api/"):
            return self.error(404, "not_found")
        dev = self.authorised()
        if not dev:
            return None
        lang = self.lang()
        with self.store.lock:
            if path == "/api/session":
                return self.send(200, {"device": dev["device"], "role": dev["role"], "language": "en"})
            if path == "/api/projects":
                out = []
                for p in self.store.projects:
                    leaks = [x for (pid, _), x in self.store.leaks.items() if pid == p["id"]]
                    out.append(dict(p, leaks=len(leaks), open=sum(x["status"] not in ("repaired", "verified") for x in leaks)))
                return self.send(200, out)
            m = re.fullmatch(r"/api/projects/([^/]+)/leaks", path)
            if m:
                p = unquote(m.group(1))
                if not any(x["id"] == p for x in self.store.projects):
                    return self.error(404, "not_found")
                return self.send(200, self.store.list_leaks(
                    p, (query.get("q") or [""])[0], (query.get("status") or [""])[0], lang))
            m = re.fullmatch(r"/api/projects/([^/]+)/leaks/([^/]+)", path)
            if m:
                leak = self.store.leaks.get((unquote(m.group(1)), unquote(m.group(2))))
                if not leak:
                    return self.error(404, "not_found")
                return self.send(200, self.store.detail(leak, lang))
        return self.error(404, "not_found")

    def do_POST(self):
        path = urlsplit(self.path).path
        if path == "/api/pair":
            try:
                code = json.loads(self.body() or b"{}").get("code", "")
            except ValueError:
                return self.error(400, "bad_request")
            paired = self.store.pair(str(code))
            return self.send(200, paired) if paired else self.error(410, "expired")
        m = re.fullmatch(r"/api/projects/([^/]+)/leaks/([^/]+)/(repair|photos)", path)
        if not m:
            return self.error(404, "not_found")
        dev = self.authorised(write=True)
        if not dev:
            return None
        if dev["role"] != "repair":
            return self.error(403, "view_only")
        key = (unquote(m.group(1)), unquote(m.group(2)))
        if m.group(3) == "repair":
            return self.repair(key)
        return self.photo(key)

    def repair(self, key):
        try:
            body = json.loads(self.body() or b"{}")
        except ValueError:
            return self.error(400, "bad_request")
        store = self.store
        with store.lock:
            attempt = {"kind": "repair", "project": key[0], "leak": key[1], "clientId": body.get("clientId"),
                       "state": body.get("state"), "status": body.get("status"), "note": body.get("note"),
                       "repairCost": body.get("repairCost")}
            store.attempts.append(attempt)
            leak = store.leaks.get(key)
            if not leak:
                attempt["answer"] = 404
                return self.error(404, "not_found")
            lang = self.lang()
            cid = body.get("clientId")
            # A retry of a change already applied: the leak as it is now, nothing applied again.
            if cid and cid in store.client_ids:
                attempt["answer"] = 200
                return self.send(200, store.detail(leak, lang))
            if body.get("state") != store.state(leak):
                attempt["answer"] = 409
                return self.send(409, {"error": "conflict", "message": "changed on another device",
                                       "leak": store.detail(leak, lang)})
            messages = {}
            if body.get("status") not in SETTABLE:
                messages["status"] = f"Unknown status {body.get('status')}"
            cost, cost_error = check_cost(body.get("repairCost"))
            if cost_error:
                messages["repairCost"] = cost_error
            if messages:
                attempt["answer"] = 422
                return self.send(422, {"error": "invalid", "messages": messages})
            store.change(leak, status=body["status"], repairNote=str(body.get("note") or ""), repairCost=cost)
            if cid:
                store.client_ids[cid] = key
            store.writes.append(dict(attempt, applied_state=store.state(leak)))
            attempt["answer"] = 200
            if store.lose_next_answer:
                # Applied, but the answer never reaches the phone.
                store.lose_next_answer = False
                self.close_connection = True
                return None
            return self.send(200, store.detail(leak, lang))

    def photo(self, key):
        store = self.store
        ctype = (self.headers.get("Content-Type") or "").split(";")[0].strip().lower()
        length = int(self.headers.get("Content-Length") or 0)
        cid = self.headers.get("X-Quor-Client-Id")
        if length > PHOTO_MAX:
            self.close_connection = True
            return self.error(413, "too_large")
        data = self.body(PHOTO_MAX)
        with store.lock:
            store.attempts.append({"kind": "photo", "project": key[0], "leak": key[1], "clientId": cid})
            leak = store.leaks.get(key)
            if not leak:
                return self.error(404, "not_found")
            if cid and cid in store.photo_ids:
                return self.send(201, store.photo_json(leak, store.photo_ids[cid]))
            if ctype not in PHOTO_TYPES or not data.startswith(PHOTO_TYPES[ctype]):
                return self.error(415, "unsupported")
            if len(leak["repairPhotos"]) >= 3:
                return self.error(409, "full")
            ph = {"id": f"r{len(leak['repairPhotos']) + 1}", "type": ctype, "bytes": data}
            leak["repairPhotos"].append(ph)
            if cid:
                store.photo_ids[cid] = ph
            store.writes.append({"kind": "photo", "project": key[0], "leak": key[1], "clientId": cid,
                                 "type": ctype, "size": len(data), "sha256": hashlib.sha256(data).hexdigest()})
            return self.send(201, store.photo_json(leak, ph))

    def media(self, path, size):
        if not self.authorised():
            return None
        m = re.fullmatch(r"/media/([^/]+)/([^/]+)/(photo[12]|memo[12]|r[123])", path)
        leak = self.store.leaks.get((unquote(m.group(1)), unquote(m.group(2)))) if m else None
        if not leak:
            return self.error(404, "not_found")
        name = m.group(3)
        if name.startswith("photo") and int(name[5:]) <= leak["photos"]:
            return self.send(200, SURVEY_PHOTO["thumb" if size == "thumb" else "full"], "image/png")
        if name.startswith("memo") and int(name[4:]) <= leak["memos"]:
            return self.send(200, MEMO, "audio/wav")
        for ph in leak["repairPhotos"]:
            if ph["id"] == name:
                return self.send(200, ph["bytes"], ph["type"])
        return self.error(404, "not_found")

    def file(self, name, ctype):
        with open(os.path.join(FIELD_DIR, name), "rb") as f:
            self.send(200, f.read(), ctype, {"Cache-Control": "no-cache"})

    def do_PUT(self):
        self.error(405, "method")

    do_DELETE = do_PATCH = do_PUT


class MockFieldServer:
    """The mock on a port of 127.0.0.1, in threads of this process."""

    def __init__(self, port=0):
        self.store = Store()
        self.port = port
        self.httpd = None
        self.thread = None

    @property
    def base_url(self):
        return f"http://127.0.0.1:{self.port}"

    def start(self):
        self.up()
        return self

    def up(self):
        if self.httpd:
            return
        httpd = http.server.ThreadingHTTPServer(("127.0.0.1", self.port), Handler)
        httpd.daemon_threads = True
        httpd.store = self.store
        self.port = httpd.server_address[1]
        self.httpd = httpd
        self.thread = threading.Thread(target=httpd.serve_forever, kwargs={"poll_interval": 0.05}, daemon=True)
        self.thread.start()

    def down(self):
        """Closes the listening socket: connections are refused until up()."""
        if not self.httpd:
            return
        self.httpd.shutdown()
        self.httpd.server_close()
        self.thread.join(5)
        self.httpd = None

    def stop(self):
        self.down()


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--port", type=int, default=8765)
    args = ap.parse_args()
    server = MockFieldServer(args.port).start()
    print(f"field page mock on {server.base_url}")
    for role in ("repair", "view"):
        print(f"  pair as {role}: {server.base_url}/pair/{server.store.make_code(role, role + ' phone')}")
    print("commands: down, up, code repair|view, writes, quit")
    for line in sys.stdin:
        cmd = line.split()
        if not cmd:
            continue
        if cmd[0] == "down":
            server.down()
        elif cmd[0] == "up":
            server.up()
        elif cmd[0] == "code":
            role = cmd[1] if len(cmd) > 1 else "repair"
            print(f"{server.base_url}/pair/{server.store.make_code(role, role + ' phone')}")
        elif cmd[0] == "writes":
            print(json.dumps(server.store.writes, indent=1))
        elif cmd[0] == "quit":
            break
    server.stop()


if __name__ == "__main__":
    main()
