"""The field page's tests against the real `quor serve` (see field_server.py for what they need).

    FIELD_BASE_URL=http://127.0.0.1:0 FIELD_ADAPTER=tests/field/real_server.py:RealServer \
    QUOR_BINARY=build/quor python3 tests/field/test_page.py

Port 0 takes a free port at the first start and keeps it for every restart (the page's storage is
the origin's). Each reset makes a new data folder from the fixture, imported from an export
folder as the detector writes it, and on a PostgreSQL server (FIELD_DATABASE_FILE: a file holding
the connection string, as scripts/test_server.sh writes it) a new database too.
"""

import glob
import json
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time
from urllib.parse import urlsplit

from field_server import FieldServer

HERE = os.path.dirname(os.path.abspath(__file__))
GRADES = {"A": 1, "B": 2, "C": 3}
# Hours and specific power that give the fixture's energy of L1 (12.5 l/min: 9150 kWh, 3660 kg).
HOURS, SPECIFIC_POWER = 6100, 120

# A 64 x 48 JPEG and a short WAV, enough for the media routes.
SURVEY_JPEG = None


def survey_media():
    """A real picture and sound for the survey's media (the server decodes and scales photos)."""
    global SURVEY_JPEG
    if SURVEY_JPEG is None:
        import mock_server
        SURVEY_JPEG = (mock_server.png(640, 480, (90, 120, 160)), mock_server.wav())
    return SURVEY_JPEG


class RealServer(FieldServer):
    def __init__(self, base_url):
        self.binary = os.environ.get("QUOR_BINARY") or shutil.which("quor") or "quor"
        parts = urlsplit(base_url)
        self.host = parts.hostname or "127.0.0.1"
        self.port = parts.port or 0
        conninfo_file = os.environ.get("FIELD_DATABASE_FILE", "")
        self.conninfo = open(conninfo_file).read().strip() if conninfo_file else ""
        self.root = tempfile.mkdtemp(prefix="field-real-")
        self.proc = None
        self.data_dir = None
        self.database = None
        self.resets = 0
        self.log_at = 0
        self.start_repairs = {}

    # -- running quor --
    def env(self):
        env = dict(os.environ, LANG="C.UTF-8", TZ="UTC", QT_QPA_PLATFORM="offscreen")
        env.pop("LC_ALL", None)
        env["QUOR_DATABASE"] = self.database or ""
        return env

    def quor(self, *args):
        done = subprocess.run([self.binary, "--data-dir", self.data_dir, *args], env=self.env(),
                              capture_output=True, text=True, timeout=60)
        if done.returncode != 0:
            raise RuntimeError(f"quor {' '.join(args)}: {done.returncode}\n{done.stdout}{done.stderr}")
        return done.stdout

    def serve(self):
        self.log = open(os.path.join(self.data_dir, "serve.log"), "a")
        self.proc = subprocess.Popen([self.binary, "--data-dir", self.data_dir, "serve",
                                      "--listen", f"{self.host}:{self.port}"],
                                     env=self.env(), stdout=subprocess.PIPE, stderr=self.log, text=True)
        line = self.proc.stdout.readline()
        m = re.search(r"listening on (https?://\S+):(\d+)", line)
        if not m:
            self.proc.wait(10)
            raise RuntimeError(f"quor serve printed {line!r}: {open(self.log.name).read()}")
        self.port = int(m.group(2))
        self.base_url = f"http://{self.host}:{self.port}"

    def halt(self):
        if self.proc:
            self.proc.send_signal(signal.SIGTERM)
            self.proc.wait(20)
            self.proc.stdout.close()
            self.log.close()
            self.proc = None

    def start(self):
        pass  # each test's reset starts it on its data

    def stop(self):
        self.halt()
        shutil.rmtree(self.root, ignore_errors=True)

    def down(self):
        self.halt()

    def up(self):
        if not self.proc and self.data_dir:
            self.serve()

    # -- the data --
    def new_database(self):
        if not self.conninfo:
            return None
        name = f"quor_field_{os.getpid()}_{self.resets}"
        subprocess.run(["psql", "-q", "-v", "ON_ERROR_STOP=1", self.conninfo, "-c", f"CREATE DATABASE {name}"],
                       check=True, capture_output=True)
        return re.sub(r"dbname=\S+", "", self.conninfo).strip() + f" dbname={name}"

    def reset(self, fixture):
        self.halt()
        self.resets += 1
        if self.database:
            old, self.database = self.database, None
            subprocess.run(["psql", "-q", self.conninfo, "-c", f"DROP DATABASE IF EXISTS {old.split('dbname=')[-1]}"],
                           capture_output=True)
        self.data_dir = os.path.join(self.root, f"data{self.resets}")
        os.makedirs(self.data_dir)
        self.database = self.new_database()
        picture, sound = survey_media()
        repairs = []
        for p in fixture["projects"]:
            folder = os.path.join(self.root, f"export{self.resets}-{p['id']}")
            os.makedirs(os.path.join(folder, "images"))
            os.makedirs(os.path.join(folder, "voices"))
            leaks = []
            for x in p["leaks"]:
                leak = {"id": x["id"], "project_id": p["id"], "create_at": "1652345678", "update_at": "1652345678",
                        "tag": x["tag"], "location": x["location"], "grp": x["group"], "note": x["note"],
                        "distance": 3.0, "pressure": 6.5, "sound_level": 42, "leakage_grade": GRADES[x["grade"]],
                        "calculate_loss": x["loss"], "calculate_costs": x["cost"],
                        "image1_url": "", "image2_url": "", "voice1_url": "", "voice2_url": "",
                        "distance_unit": None, "currency_unit": None, "flow_unit": None, "pressure_unit": None,
                        "volume_unit": None, "cost_per_unit": None, "operating_hour_per_year": None}
                for n in range(1, x["photos"] + 1):
                    leak[f"image{n}_url"] = f"images/{x['id']}_{n}.png"
                    with open(os.path.join(folder, leak[f"image{n}_url"]), "wb") as f:
                        f.write(picture)
                for n in range(1, x["memos"] + 1):
                    leak[f"voice{n}_url"] = f"voices/{x['id']}_{n}.wav"
                    with open(os.path.join(folder, leak[f"voice{n}_url"]), "wb") as f:
                        f.write(sound)
                leaks.append(leak)
                if x["status"] != "open" or x.get("repairNote") or x["repairCost"]:
                    repairs.append(dict(x, project=p["id"]))
            project = {"id": p["id"], "create_at": "1652345678", "update_at": "1652432078", "name": p["name"],
                       "note": "", "distance_unit": "cm", "currency_unit": p["currency"], "flow_unit": "l/min",
                       "pressure_unit": "bar", "volume_unit": "1000m3", "cost_per_unit": 25,
                       "operating_hour_per_year": HOURS}
            with open(os.path.join(folder, "project_leaks.json"), "w", encoding="utf-8") as f:
                json.dump({"project": project, "leaks": leaks}, f)
            self.quor("import", folder)
            self.quor("set-energy", p["id"], "--specific-power", str(SPECIFIC_POWER), "--emission-factor", "0.4")
        for x in repairs:
            args = ["repair", self.leak_id(x["project"], x["id"]), "--status", x["status"]]
            for option, key in (("--assignee", "assignee"), ("--due", "due"), ("--note", "repairNote"),
                                ("--cost", "repairCost")):
                if x.get(key):
                    args += [option, x[key]]
            self.quor(*args)
        self.start_repairs = {self.leak_id(x["project"], x["id"]) for x in repairs}
        self.serve()

    # -- devices --
    def pairing_code(self, role, device):
        link = self.quor("devices", "pair", device, "--role", role, "--public-url", self.base_url).strip()
        return link.rsplit("/pair/", 1)[1]

    def revoke_devices(self):
        for line in self.quor("devices", "list").splitlines():
            cells = line.split("\t")
            if cells[-1] == "paired":
                self.quor("devices", "revoke", cells[0])

    def change_elsewhere(self, project, leak, **fields):
        args = ["repair", self.leak_id(project, leak), "--status", fields.get("status", self.stored_leak(project, leak)["status"])]
        if "note" in fields:
            args += ["--note", fields["note"]]
        if "repairCost" in fields:
            args += ["--cost", fields["repairCost"]]
        self.quor(*args)

    # -- what was stored --
    def query(self, sqlite_sql, pg_sql):
        """Rows of hex-encoded cells (a note may hold a line break)."""
        if self.database:
            out = subprocess.run(["psql", "-At", "-F", "|", self.database, "-c", pg_sql],
                                 check=True, capture_output=True, text=True).stdout
        else:
            out = subprocess.run(["sqlite3", "-separator", "|", os.path.join(self.data_dir, "quor", "quor.db"),
                                  sqlite_sql], check=True, capture_output=True, text=True).stdout
        return [[bytes.fromhex(c).decode() for c in line.split("|")] for line in out.splitlines() if line]

    def stored_leak(self, project, leak):
        leak = self.leak_id(project, leak)
        cells = ("status", "note", "coalesce(cast(repair_cost as text), '')")
        rows = self.query(
            "select " + ", ".join(f"hex({c})" for c in cells) + f" from leak_repair where id = '{leak}'",
            "select " + ", ".join(f"encode(convert_to({c}, 'UTF8'), 'hex')" for c in cells)
            + f" from leak_repair where id = '{leak}'")
        status, note, cost = rows[0] if rows else ("open", "", "")
        photos = []
        for path in sorted(glob.glob(os.path.join(self.data_dir, "**", "repairs", f"{leak}_r*"), recursive=True)):
            with open(path, "rb") as f:
                photos.append(f.read())
        return {"status": status, "note": note, "repairCost": cost or None, "repairPhotos": photos}

    def writes(self):
        """From the server's log, in order: each applied repair ("Field change <clientId> of leak
        <id>"), each stored photo (201); the values from the leak's history and the photos' rows.
        A repair applied is one made on the repair as stored then: its state is that one's."""
        with open(os.path.join(self.data_dir, "serve.log"), encoding="utf-8") as f:
            log = f.read()
        events = re.findall(r"^(?:Field change (\S+) of leak (\S+) by .*|field write: POST "
                            r"/api/projects/([^/]+)/leaks/([^/]+)/photos -> 201,.*)$", log, re.M)
        photo_ids = {}
        for pid, lid, cid in self.query(
                "select hex(project_id), hex(leak_id), hex(id) from field_photo order by slot",
                "select encode(convert_to(project_id, 'UTF8'), 'hex'), encode(convert_to(leak_id, 'UTF8'), 'hex'),"
                " encode(convert_to(id, 'UTF8'), 'hex') from field_photo order by slot"):
            photo_ids.setdefault((pid, lid), []).append(cid)
        history = {}
        out = []
        for cid, leak, p, l in events:
            if cid:
                if leak not in history:
                    lines = [x.split("\t") for x in self.quor("history", leak).splitlines()]
                    # The phones' changes: the ones made by a device rather than this program's user.
                    devices = {line.split("\t")[0] for line in self.quor("devices", "list").splitlines()}
                    history[leak] = [x for x in lines if len(x) >= 3 and x[2] in devices]
                n = sum(1 for w in out if w["kind"] == "repair" and w["leak"] == leak)
                entry = history[leak][n] if n < len(history[leak]) else ["", "", "", ""]
                first = n == 0 and leak not in self.start_repairs
                out.append({"kind": "repair", "project": self.project_of(leak), "leak": leak, "clientId": cid,
                            "note": entry[3] if len(entry) > 3 else "", "state": "open" if first else None})
            else:
                n = sum(1 for w in out if w["kind"] == "photo" and (w["project"], w["leak"]) == (p, l))
                ids = photo_ids.get((p, l), [])
                out.append({"kind": "photo", "project": p, "leak": l, "clientId": ids[n] if n < len(ids) else None})
        return out

    def project_of(self, leak):
        rows = self.query(f"select hex(project_id) from leak where id = '{leak}'",
                          f"select encode(convert_to(project_id, 'UTF8'), 'hex') from leak where id = '{leak}'")
        return rows[0][0] if rows else None

    def leak_id(self, project, leak):
        # An import gives a short id its project's, so that two detectors' numbering cannot meet.
        return leak if len(leak) > 10 else f"{leak}_{project}"

    # The program's own figures' texts (the same in every language so far); the detector grades a
    # leak with a number.
    SHOWN = {("lossText", "12.5 l/min"): "12.50 l/min", ("costText", "€1,830"): "1830 EUR/year",
             ("costText", "€2,940"): "2940 EUR/", ("costText", "2.940 €"): "2940 EUR/",
             ("thumbWidth", 160): 320,
             ("energyText", "9,150 kWh"): "9150 kWh", ("co2Text", "3,660 kg"): "3.66 t"}

    def shown(self, fact, value):
        if fact == "grade":
            return str(GRADES[value])
        return self.SHOWN.get((fact, value), value)
