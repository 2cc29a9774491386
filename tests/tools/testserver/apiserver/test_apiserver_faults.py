"""Faults around the loopback API server's sessions and answers: a login outlives a restart of the
server (its sessions are kept in the state file, written whole or not at all), a session the server no
longer knows is told to log in again, kept sessions of the wrong shape are refused, and every form in
which the server can say a few of its answers (scenario "answers") is one the application takes.

Environment: VD_SOURCE_DIR (source root), VD_SAMPLE_DIR (the generated sample bank).
"""

import contextlib
import io
import json
import os
import shutil
import sys
import tempfile
import unittest
from unittest import mock

import test_apiserver as base

sys.path.insert(0, os.path.dirname(base.SCRIPT))

import server as apiserver  # noqa: E402
from catalog import Catalog  # noqa: E402
from store import StateError, Store  # noqa: E402

V = base.V
SESSION_LOST = "登录已失效，请重新登录"


def temporary_folder(case):
    folder = tempfile.mkdtemp(prefix="apiserver-faults-")
    case.addCleanup(shutil.rmtree, folder, True)
    return folder


def read_state(folder):
    with open(os.path.join(folder, "state.json"), encoding="utf-8") as f:
        return json.load(f)


class KeptSessions(unittest.TestCase):
    """A restarted server, on the same port as the application knows it."""

    def start(self, folder=None, port=None):
        extra = (["--state", folder] if folder else []) + (["--port", str(port)] if port else [])
        proc, port = base.start_server(*extra)
        self.addCleanup(base.stop_server, proc)
        return proc, port

    def test_a_login_outlives_a_restart(self):
        folder = temporary_folder(self)
        proc, port = self.start(folder)
        kept, phone, tablet = base.Client(port), base.Client(port), base.Client(port)
        self.assertTrue(kept.login()["Body"])
        note = kept.post("1.0/json/exam/SetUserNoteByID/%s/1001" % V, [{"Key": 0, "Value": "重启前的笔记"}])["Body"]
        self.assertGreater(note, 0)
        # demo on two devices: the phone's session is replaced, and not told yet when the server stops.
        phone.login("demo", "demo123")
        tablet.login("demo", "demo123")
        token = kept.jar["VDSID"]
        self.assertIn([token, 1, False], read_state(folder)["sessions"])
        base.stop_server(proc)

        proc, again = self.start(folder, port)
        self.assertEqual(again, port)
        primary = kept.get("1.0/json/user/GetPrimary")
        self.assertEqual((primary["LoginState"], primary["Body"], primary["Message"]), (1, True, "email"))
        mine = kept.get("1.0/json/exam/GetMyNote/%s/1001" % V)
        self.assertEqual([n["ID"] for n in mine["Body"]], [note])
        self.assertEqual(kept.hook("GET", "journal")["requests"][-1]["session_user"], "user01")
        # The periodic re-login keeps the kept session; the replaced one is told once, as before.
        kept.login()
        self.assertEqual(kept.jar["VDSID"], token)
        self.assertEqual(phone.get("1.0/json/user/GetPrimary")["LoginState"], 2)
        self.assertEqual(tablet.get("1.0/json/user/GetPrimary")["LoginState"], 1)
        self.assertEqual(kept.get("1.0/json/user/GetPrimary")["LoginState"], 1)

    def test_a_session_the_server_no_longer_knows_is_told_to_log_in_again(self):
        proc, port = self.start()
        c = base.Client(port)
        self.assertTrue(c.login()["Body"])
        base.stop_server(proc)
        # Started again without the state that held the session.
        proc, port = self.start(port=port)
        for path in ("1.0/json/user/GetPrimary", "1.0/json/exam/GetMyNotes/%s/1" % V,
                     "1.0/json/favour/FavourInfo/" + V, "1.0/json/user/GetPrimary"):
            with self.subTest(path=path):
                reply = c.get(path)
                self.assertEqual((reply["LoginState"], reply["Body"], reply["Message"]), (2, None, SESSION_LOST))
        # What needs no user is answered; a client without a cookie is simply not logged in.
        quote = c.get("1.0/json/sys/Quote")
        self.assertEqual(quote["LoginState"], 0)
        self.assertTrue(quote["Body"])
        self.assertEqual(base.Client(port).get("1.0/json/user/GetPrimary")["Message"], "请先登录")
        # Logging in again, with the stale cookie still in the jar, is a clean session.
        self.assertEqual(c.login()["LoginState"], 1)
        self.assertEqual(c.get("1.0/json/user/GetPrimary")["LoginState"], 1)
        # The reset hook forgets every session the same way.
        c.hook("POST", "reset")
        self.assertEqual(c.get("1.0/json/user/GetPrimary")["LoginState"], 2)


class StateFile(unittest.TestCase):
    """The sessions in the state file, as the server writes and reads it (in this process)."""

    @classmethod
    def setUpClass(cls):
        cls.catalog = Catalog.with_subjects(base.SAMPLE)

    def app(self, folder):
        return apiserver.App(self.catalog, quiet=True, state_dir=folder)

    def login(self, app, account):
        with app.lock:
            return app.store.login(app.store.find_account(account))

    def test_each_login_is_on_disk_whole_and_a_new_server_knows_it(self):
        folder = temporary_folder(self)
        app = self.app(folder)
        first = self.login(app, "user01")
        app.save_state()
        self.assertEqual(read_state(folder)["sessions"], [[first, 1, False]])
        second = self.login(app, "user01")  # a login elsewhere replaces the first
        app.save_state()
        self.assertEqual(read_state(folder)["sessions"], [[first, 1, True], [second, 1, False]])
        self.assertEqual(sorted(os.listdir(folder)), ["state.json"])

        later = self.app(folder)
        user, state = later.store.resolve([second])
        self.assertEqual((user.username, state), ("user01", 1))
        self.assertEqual(later.store.find_account("user01").token, second)
        self.assertEqual(later.store.resolve([first]), (None, 2))

    def test_a_failed_write_leaves_the_last_whole_state_and_is_written_again(self):
        folder = temporary_folder(self)
        app = self.app(folder)
        first = self.login(app, "user01")
        app.save_state()
        before = read_state(folder)
        second = self.login(app, "demo")
        err = io.StringIO()
        with mock.patch("os.replace", side_effect=OSError(28, "No space left on device")), \
                contextlib.redirect_stderr(err):
            app.save_state()
        self.assertIn("No space left on device", err.getvalue())
        self.assertEqual(read_state(folder), before)
        self.assertEqual(sorted(os.listdir(folder)), ["state.json"])
        # Space again: the next reply writes what the failed one could not, though nothing changed since.
        app.save_state()
        self.assertEqual(read_state(folder)["sessions"], [[first, 1, False], [second, 2, False]])

    def test_kept_sessions_of_the_wrong_shape_are_refused(self):
        store = Store(self.catalog)
        token = store.login(store.find_account("user01"))
        good = json.loads(json.dumps(store.saved()))
        other = "0" * 32
        cases = [
            ("not a list", "sessions"),
            ("an entry of two", [[token, 1]]),
            ("a token of another kind", [["../../x", 1, False]]),
            ("a repeated token", [[token, 1, True], [token, 1, False]]),
            ("a user that is not kept", [[token, 99, False]]),
            ("replaced not true or false", [[token, 1, 0]]),
            ("two live sessions of one user", [[token, 1, False], [other, 1, False]]),
        ]
        for name, sessions in cases:
            with self.subTest(name):
                fresh = Store(self.catalog)
                with self.assertRaises(StateError):
                    fresh.restore(dict(good, sessions=sessions))
                self.assertEqual(fresh.sessions, {}, "the store is left as it was")
        # A state written before sessions were kept: its users are taken, nobody is logged in.
        older = dict(good)
        del older["sessions"]
        fresh = Store(self.catalog)
        fresh.restore(older)
        self.assertEqual(fresh.sessions, {})
        self.assertIsNone(fresh.find_account("user01").token)
        self.assertEqual(fresh.resolve([token]), (None, 0))


class AnswerForms(base.ServerCase):
    """The scenario's "answers": the operations work as always, their "Body" says it in the form asked."""

    def answers(self, **forms):
        reply = self.c.hook("POST", "scenario", {"answers": forms})
        self.assertEqual({k: reply["answers"][k] for k in forms}, forms)

    def test_each_form_of_each_answer(self):
        c = self.c
        self.answers(user_id="digits")
        record = c.login()["Body"]
        self.assertEqual((record["ID"], record["UserName"]), ("1", "user01"))

        note = c.post("1.0/json/exam/SetUserNoteByID/%s/1001" % V, [{"Key": 0, "Value": "初稿"}])["Body"]
        self.assertGreater(note, 0)
        for form, said in (("text", str(note)), ("true", True), (1, 1), (-7, -7), ("id", note)):
            with self.subTest(note_saved=form):
                self.answers(note_saved=form)
                text = "改为 %s" % form
                reply = c.post("1.0/json/exam/SetUserNoteByID/%s/1001" % V, [{"Key": note, "Value": text}])
                self.assertEqual(reply["Body"], said)
                mine = c.get("1.0/json/exam/GetMyNote/%s/1001" % V)["Body"]
                self.assertEqual([(n["ID"], n["UserNoteContent"]) for n in mine], [(note, text)])
                refused = c.post("1.0/json/exam/SetUserNoteByID/%s/1001" % V, [{"Key": note, "Value": " "}])
                self.assertEqual(refused["Body"], 0)

        for form, said in (("one", 1), ("count", 2), ("text", "1"), ("true", True), (5, 5)):
            with self.subTest(note_deleted=form):
                self.answers(note_deleted=form)
                mine = c.post("1.0/json/exam/SetUserNoteByID/%s/1002" % V, [{"Key": 0, "Value": "要删的"}])["Body"]
                c.post("1.0/json/exam/SetUserNoteByID/%s/1002" % V, [{"Key": 0, "Value": "ReplyID:%d|回复" % mine}])
                self.assertEqual(c.get("1.0/json/exam/DeleteUserNote/%d/%s" % (mine, V))["Body"], said)
                self.assertEqual(c.get("1.0/json/exam/GetMyNote/%s/1002" % V)["Body"], [])
                self.assertEqual(c.get("1.0/json/exam/DeleteUserNote/%d/%s" % (mine, V))["Body"], 0)

        free, taken = "1.0/json/user/CheckNewUsername/new@example.com/Email", \
            "1.0/json/user/CheckNewUsername/user01@example.com/Email"
        for form, yes, no in (("number", 1, 0), (3, 3, 0), ("true", True, False)):
            with self.subTest(confirmed=form):
                self.answers(confirmed=form)
                self.assertEqual((c.get(free)["Body"], c.get(taken)["Body"]), (yes, no))
                self.assertEqual(c.get("1.0/json/user/GetPrimary")["Body"], yes)

    def test_forms_it_does_not_know_are_refused_and_reset_brings_the_defaults(self):
        for answers in ({"note_saved": 0}, {"note_saved": "many"}, {"note_deleted": True}, {"confirmed": "yes"},
                        {"user_id": 1}, {"other": "id"}, ["id"]):
            with self.subTest(answers=answers):
                self.assertEqual(self.c.hook("POST", "scenario", {"answers": answers})["ok"], False)
        self.answers(note_saved=1, confirmed="number")
        self.assertEqual(self.c.hook("POST", "reset"), {"ok": True})
        self.assertEqual(self.c.hook("GET", "scenario")["answers"],
                         {"user_id": "number", "note_saved": "id", "note_deleted": "one", "confirmed": "true"})


if __name__ == "__main__":
    unittest.main()
