"""What the field page's browser tests need of the server under test besides its HTTP routes.

FieldServer names it; MockServer is the implementation over tests/field/mock_server.py. For a real
`quor serve`, FIELD_BASE_URL gives its address and FIELD_ADAPTER=path/to/file.py:ClassName a
FieldServer subclass (imported from here) that is made with that address.
"""

import importlib.util
import os
import sys
import unittest

import mock_server


class FieldServer:
    """What the tests need of the server under test besides its HTTP routes."""

    base_url = None

    def start(self):
        """Ready to answer at base_url."""

    def stop(self):
        """Done with it."""

    def reset(self, fixture):
        """The fixture's projects and leaks (fixture.json's form) and nothing else: no paired
        devices, no repair, no repair photo, no recorded write."""
        raise NotImplementedError

    def pairing_code(self, role, device):
        """A fresh pairing code for a device of that name and role ("repair" or "view")."""
        raise NotImplementedError

    def revoke_devices(self):
        """Every paired device's token is withdrawn."""
        raise NotImplementedError

    def change_elsewhere(self, project, leak, **fields):
        """Saves status/note/repairCost of the leak's repair as another device would."""
        raise NotImplementedError

    def down(self):
        """Connections are refused from now on."""
        raise NotImplementedError

    def up(self):
        """Answering again, at the same address, with the same data and tokens."""
        raise NotImplementedError

    def stored_leak(self, project, leak):
        """The stored repair: {"status", "note" (the repair's), "repairCost", "repairPhotos": [bytes, ...]}."""
        raise NotImplementedError

    def writes(self):
        """The writes applied so far, in order: {"kind": "repair"|"photo", "project", "leak",
        "clientId"} and, for a repair, "state" (the state it was sent with) and the values."""
        raise NotImplementedError

    def leak_id(self, project, leak):
        """The id the server keeps a fixture's leak under (an import may lengthen a short one)."""
        return leak

    def shown(self, fact, value):
        """How the page shows a fixture's value of that fact (its grade, say) from this server."""
        return value

    def lose_next_answer(self):
        """Applies the next repair but closes the connection without answering it."""
        raise unittest.SkipTest("the server under test cannot lose an answer")


class MockServer(FieldServer):
    def __init__(self):
        self.mock = mock_server.MockFieldServer()

    def start(self):
        self.mock.start()
        self.base_url = self.mock.base_url

    def stop(self):
        self.mock.stop()

    def reset(self, fixture):
        self.mock.store.reset(fixture)

    def pairing_code(self, role, device):
        return self.mock.store.make_code(role, device)

    def revoke_devices(self):
        self.mock.store.revoke_all()

    def change_elsewhere(self, project, leak, **fields):
        store = self.mock.store
        if "note" in fields:  # the repair's note, not the survey's
            fields["repairNote"] = fields.pop("note")
        store.change(store.leaks[(project, leak)], **fields)

    def down(self):
        self.mock.down()

    def up(self):
        self.mock.up()

    def stored_leak(self, project, leak):
        with self.mock.store.lock:
            x = self.mock.store.leaks[(project, leak)]
            return {"status": x["status"], "note": x["repairNote"], "repairCost": x["repairCost"],
                    "repairPhotos": [p["bytes"] for p in x["repairPhotos"]]}

    def writes(self):
        with self.mock.store.lock:
            return [dict(w) for w in self.mock.store.writes]

    def lose_next_answer(self):
        self.mock.store.lose_next_answer = True


def server_under_test():
    base = os.environ.get("FIELD_BASE_URL")
    if not base:
        return MockServer()
    adapter = os.environ.get("FIELD_ADAPTER", "")
    path, _, name = adapter.partition(":")
    if not path:
        sys.exit("FIELD_BASE_URL needs FIELD_ADAPTER=file.py:Class, a FieldServer for that server")
    loader = importlib.util.spec_from_file_location("field_adapter", path)
    module = importlib.util.module_from_spec(loader)
    loader.loader.exec_module(module)
    server = getattr(module, name or "Adapter")(base.rstrip("/"))
    server.base_url = base.rstrip("/")
    return server
