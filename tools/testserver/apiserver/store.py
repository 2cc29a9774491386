"""The server's state: accounts, sessions, codes, favourites, the wrong-answer book, answers, notes,
feedback, notices, avatars and the mail outbox. `Store()` is a fresh, seeded state.

What a user made (accounts, favourites, wrong answers, answers, notes, reply logs, feedback and error
reports, avatars, pending e-mail checks) and the sessions of its users can be kept: `saved()` is it as a
JSON document, `restore(doc)` takes such a document back, so a restarted server knows who is logged in.
Codes and the clock are never kept. `restore` accepts only the document `saved()` writes (version 1; a
document written before sessions were kept has none): every field of its type, numbers in range, at
most MAX_STATE_BYTES in all (the caller checks the size), at most MAX_SESSIONS sessions, at most one
live session per user; anything else raises StateError and leaves the store as it was.

Every method is called with the server's lock held.
"""

import base64
import binascii
import collections
import math
import random
import re
import secrets
import time

COOKIE_NAME = "VDSID"

PHONE_RE = re.compile(r"^1[3-9][0-9]{9}$")
EMAIL_RE = re.compile(r"^[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,}$")


STATE_VERSION = 1
MAX_STATE_BYTES = 64 << 20
MAX_ID = 1 << 53
MAX_SESSIONS = 100000
# The session tokens of requests answered as a session this server no longer knows, remembered so that
# each is told once (at most this many, the oldest forgotten first).
MAX_FORGOTTEN_TOKENS = 1000
TOKEN_RE = re.compile(r"^[0-9a-f]{32}$")


class StateError(ValueError):
    """A kept state that is not one `Store.saved()` writes."""


def _want(cond, what):
    if not cond:
        raise StateError(what)


def _int(v, what, low=0, high=MAX_ID):
    _want(isinstance(v, int) and not isinstance(v, bool) and low <= v <= high, what + " is not a number in range")
    return v


def _time(v, what):
    _want(isinstance(v, (int, float)) and not isinstance(v, bool) and math.isfinite(v) and 0 <= v < 1e11,
          what + " is not a time")
    return float(v)


def _text(v, what, limit=1 << 20):
    _want(isinstance(v, str) and len(v) <= limit, what + " is not a text")
    return v


def _list(v, what):
    _want(isinstance(v, list), what + " is not a list")
    return v


def _dict(v, what):
    _want(isinstance(v, dict), what + " is not an object")
    return v


def _key(k, what):
    _want(isinstance(k, str) and k.isdigit() and len(k) <= 16, what + " has a key that is not a number")
    return int(k)


def valid_password(pwd):
    return isinstance(pwd, str) and 6 <= len(pwd) <= 20


class User:
    def __init__(self, uid, username, pwd, nick="", tel="", email="", primary="email", login_count=0,
                 sex=1, address="", birthday=""):
        self.id = uid
        self.username = username
        self.pwd = pwd
        self.nick = nick
        self.tel = tel
        self.email = email
        self.primary = primary  # "email" or "tel": what the account was registered with
        self.login_count = login_count
        self.sex = sex
        self.address = address
        self.birthday = birthday
        self.email_verified = bool(email)
        self.token = None  # the current session's token

    def display_name(self):
        return self.nick or self.username

    def record(self):
        """The login reply's "Body": the user record the app keeps as its user information."""
        return {"ID": self.id, "UserName": self.username, "NickName": self.nick, "NiCheng": self.display_name(),
                "Tel": self.tel, "Email": self.email, "LoginCount": self.login_count, "Sex": self.sex,
                "Address": self.address, "Birthday": self.birthday, "Group": 0}

    def details(self):
        return {"NickName": self.nick, "Address": self.address, "Birthday": self.birthday, "Sex": self.sex,
                "Tel": self.tel, "Email": self.email}


class Store:
    def __init__(self, catalog, seed=20130710):
        self.catalog = catalog
        self.clock_offset = 0.0
        self.rng = random.Random(seed)
        self.users = {}
        self.next_user_id = 1
        self.sessions = {}  # token -> {"user": id, "replaced": bool}
        self.warned = collections.OrderedDict()  # tokens of replaced sessions told once, then forgotten
        self.image_codes = {}  # guid -> code
        self.sms_codes = {}  # phone -> code
        self.sms_phone = {}  # code -> phone
        self.sms_requests = {}  # phone -> number of codes sent
        self.favourites = {}  # user id -> {AID: time}
        self.wrong = {}  # user id -> {AID: {"count": n, "last": time}}
        self.answers = {}  # user id -> {(AID, ChildTableID): right}
        self.notes = []  # {"id", "uid", "aid", "text", "time", "timetext"}
        self.next_note_id = 501
        self.suggestions = []  # {"id", "uid", "label", "content", "source", "kind"}
        self.next_suggestion_id = 1
        self.avatars = {}  # user id -> JPEG bytes
        self.mail = []  # {"to", "subject", "link"}
        self.mail_tokens = {}  # token -> e-mail address
        self.reply_logs = []
        self.crash_logs = []
        self.feedback = []
        self.stats_documents = []
        self._seed()

    # --- notices ---

    @staticmethod
    def notices(catalog):
        """The notices of a subject's bank: its last update (the sample's update pack) or its questions,
        and the service's maintenance."""
        updated = catalog.states.get("updated")
        if updated is not None:
            first = "%s题库已更新至第%d批：修订2道试题，新增2道试题。" % (catalog.key, updated.max_batch)
        else:
            first = "%s题库已上线，共%d道试题。" % (catalog.key, len(catalog.states["bank"].questions))
        return [["题库更新通知", first, "2013-07-10"],
                ["服务器维护", "服务器将于本周日凌晨2:00至4:00维护，届时暂停服务。", "2013-07-08"]]

    # --- kept state ---

    def saved(self):
        return {
            "version": STATE_VERSION,
            "users": [{"id": u.id, "username": u.username, "pwd": u.pwd, "nick": u.nick, "tel": u.tel,
                       "email": u.email, "primary": u.primary, "login_count": u.login_count, "sex": u.sex,
                       "address": u.address, "birthday": u.birthday, "email_verified": u.email_verified}
                      for u in self.users.values()],
            "next_user_id": self.next_user_id,
            "favourites": {str(uid): {str(a): t for a, t in favs.items()} for uid, favs in self.favourites.items()},
            "wrong": {str(uid): {str(a): [e["count"], e["last"]] for a, e in book.items()}
                      for uid, book in self.wrong.items()},
            "answers": {str(uid): [[a, c, r] for (a, c), r in answers.items()] for uid, answers in self.answers.items()},
            "notes": [[n["id"], n["uid"], n["aid"], n["text"], n["time"], n["timetext"]] for n in self.notes],
            "next_note_id": self.next_note_id,
            "suggestions": [[s["id"], s["uid"], s["label"], s["content"], s["source"], s["kind"]]
                            for s in self.suggestions],
            "next_suggestion_id": self.next_suggestion_id,
            "avatars": {str(uid): base64.b64encode(data).decode("ascii") for uid, data in self.avatars.items()},
            "mail_tokens": dict(self.mail_tokens),
            "reply_logs": self.reply_logs,
            "feedback": self.feedback,
            "sessions": [[t, s["user"], s["replaced"]] for t, s in self.sessions.items()],
        }

    def restore(self, doc):
        """Takes a document of `saved()` back in place of this store's users and their data."""
        _dict(doc, "the state")
        _want(doc.get("version") == STATE_VERSION, "the state's version is not %d" % STATE_VERSION)
        users = {}
        for i, d in enumerate(_list(doc.get("users"), "users")):
            w = "user %d" % i
            _dict(d, w)
            primary = _text(d.get("primary"), w + " primary")
            _want(primary in ("email", "tel"), w + " has an unknown primary")
            sex = _int(d.get("sex"), w + " sex", 0, 1)
            email_verified = d.get("email_verified")
            _want(isinstance(email_verified, bool), w + " email_verified is not true or false")
            u = User(_int(d.get("id"), w + " id", 1), _text(d.get("username"), w + " username", 200),
                     _text(d.get("pwd"), w + " pwd", 200), nick=_text(d.get("nick"), w + " nick", 200),
                     tel=_text(d.get("tel"), w + " tel", 200), email=_text(d.get("email"), w + " email", 200),
                     primary=primary, login_count=_int(d.get("login_count"), w + " login_count"), sex=sex,
                     address=_text(d.get("address"), w + " address", 1000),
                     birthday=_text(d.get("birthday"), w + " birthday", 200))
            u.email_verified = email_verified
            _want(u.id not in users, w + " repeats an id")
            users[u.id] = u
        next_user_id = _int(doc.get("next_user_id"), "next_user_id", 1)
        _want(all(uid < next_user_id for uid in users), "next_user_id is not past every user")

        def per_user(name):
            out = {}
            for k, v in _dict(doc.get(name), name).items():
                uid = _key(k, name)
                _want(uid in users, "%s names user %d, who is not kept" % (name, uid))
                out[uid] = v
            return out

        favourites = {uid: {_key(a, "favourites"): _time(t, "a favourite's time")
                            for a, t in _dict(favs, "favourites").items()}
                      for uid, favs in per_user("favourites").items()}
        wrong = {}
        for uid, book in per_user("wrong").items():
            wrong[uid] = {}
            for a, e in _dict(book, "wrong").items():
                _want(isinstance(e, list) and len(e) == 2, "a wrong answer is not [count, time]")
                wrong[uid][_key(a, "wrong")] = {"count": _int(e[0], "a wrong answer's count"),
                                               "last": _time(e[1], "a wrong answer's time")}
        answers = {}
        for uid, rows in per_user("answers").items():
            answers[uid] = {}
            for e in _list(rows, "answers"):
                _want(isinstance(e, list) and len(e) == 3 and isinstance(e[2], bool), "an answer is not [aid, child, right]")
                answers[uid][(_int(e[0], "an answer's question"), _text(e[1], "an answer's child", 100))] = e[2]
        notes = []
        for e in _list(doc.get("notes"), "notes"):
            _want(isinstance(e, list) and len(e) == 6, "a note is not [id, uid, aid, text, time, timetext]")
            notes.append({"id": _int(e[0], "a note's id"), "uid": _int(e[1], "a note's user"),
                          "aid": _int(e[2], "a note's question"), "text": _text(e[3], "a note's text"),
                          "time": _time(e[4], "a note's time"), "timetext": _text(e[5], "a note's time text", 100)})
        next_note_id = _int(doc.get("next_note_id"), "next_note_id", 1)
        _want(all(n["id"] < next_note_id for n in notes), "next_note_id is not past every note")
        suggestions = []
        for e in _list(doc.get("suggestions"), "suggestions"):
            _want(isinstance(e, list) and len(e) == 6, "a suggestion is not [id, uid, label, content, source, kind]")
            suggestions.append({"id": _int(e[0], "a suggestion's id"), "uid": _int(e[1], "a suggestion's user"),
                                "label": _text(e[2], "a suggestion's label"),
                                "content": _text(e[3], "a suggestion's content"),
                                "source": _text(e[4], "a suggestion's source", 200),
                                "kind": _text(e[5], "a suggestion's kind", 100)})
        next_suggestion_id = _int(doc.get("next_suggestion_id"), "next_suggestion_id", 1)
        _want(all(s["id"] < next_suggestion_id for s in suggestions), "next_suggestion_id is not past every suggestion")
        avatars = {}
        for uid, text in per_user("avatars").items():
            try:
                avatars[uid] = base64.b64decode(_text(text, "an avatar", MAX_STATE_BYTES), validate=True)
            except binascii.Error:
                raise StateError("an avatar is not base64")
        mail_tokens = {_text(k, "a mail token", 100): _text(v, "a mail address", 200)
                       for k, v in _dict(doc.get("mail_tokens"), "mail_tokens").items()}
        reply_logs = [_dict(e, "a reply log") for e in _list(doc.get("reply_logs"), "reply_logs")]
        feedback = [_dict(e, "a feedback") for e in _list(doc.get("feedback"), "feedback")]
        # A state written before sessions were kept has none: its users log in again.
        kept_sessions = _list(doc.get("sessions", []), "sessions")
        _want(len(kept_sessions) <= MAX_SESSIONS, "more than %d sessions" % MAX_SESSIONS)
        sessions, live = {}, {}
        for e in kept_sessions:
            _want(isinstance(e, list) and len(e) == 3 and isinstance(e[2], bool),
                  "a session is not [token, user, replaced]")
            token = _text(e[0], "a session's token", 64)
            _want(TOKEN_RE.match(token) is not None, "a session's token is not one this server makes")
            _want(token not in sessions, "a session's token repeats")
            uid = _int(e[1], "a session's user", 1)
            _want(uid in users, "a session names user %d, who is not kept" % uid)
            if not e[2]:
                _want(uid not in live, "user %d has two live sessions" % uid)
                live[uid] = token
            sessions[token] = {"user": uid, "replaced": e[2]}
        # Taken only once all of it has passed.
        self.users, self.next_user_id = users, next_user_id
        self.favourites, self.wrong, self.answers = favourites, wrong, answers
        self.notes, self.next_note_id = notes, next_note_id
        self.suggestions, self.next_suggestion_id = suggestions, next_suggestion_id
        self.avatars, self.mail_tokens = avatars, mail_tokens
        self.reply_logs, self.feedback = reply_logs, feedback
        self.sessions = sessions
        self.warned = collections.OrderedDict()
        for uid, token in live.items():
            users[uid].token = token

    # --- clock ---

    def now(self):
        return time.time() + self.clock_offset

    def timetext(self, t=None, sep="-"):
        return time.strftime("%Y" + sep + "%m" + sep + "%d %H:%M:%S", time.localtime(self.now() if t is None else t))

    # --- seed data ---

    def _seed(self):
        u1 = self.add_user("user01", "secret1", nick="小明", tel="13800000001", email="user01@example.com",
                           primary="email", login_count=3, sex=1, address="北京 北京市", birthday="1990-01-01")
        self.add_user("demo", "demo123", nick="", tel="13800138000", email="demo@example.com", primary="tel",
                      login_count=0, sex=0, address="", birthday="")
        a = self.add_user("kaosheng", "kaosheng1", nick="考生A", tel="13900000003", email="a@example.com",
                          login_count=8)
        b = self.add_user("xueyuan", "xueyuan1", nick="学员B", tel="13900000004", email="b@example.com",
                          login_count=2)
        now = self.now()
        state = self.catalog.states.get("bank") or next(iter(self.catalog.states.values()))
        aids = state.good_aids()
        # Other users' favourites and wrong answers, so that the ranks are not empty.
        for i, aid in enumerate(aids[:12]):
            self.favourites.setdefault(a.id, {})[aid] = now - 3600 * (i + 1)
            if i % 2 == 0:
                self.favourites.setdefault(b.id, {})[aid] = now - 7200 * (i + 1)
        for i, aid in enumerate(aids[3:15]):
            self.wrong.setdefault(a.id, {})[aid] = {"count": 1 + i % 4, "last": now - 86400 * i}
            if i % 3 == 0:
                self.wrong.setdefault(b.id, {})[aid] = {"count": 2, "last": now - 86400 * (i + 1)}
        # Notes on the first question: twelve, so that they fill more than one page, and two replies.
        first = aids[0]
        for i in range(12):
            author = a if i % 2 == 0 else b
            self.add_note(author.id, first, "第%d条笔记：太平洋是面积最大的大洋。" % (12 - i), now - 600 * (12 - i))
        top = self.notes[-1]["id"]
        self.add_note(b.id, first, "ReplyID:%d|同意，补充：太平洋也是最深的大洋。" % top, now - 300)
        self.add_note(a.id, first, "ReplyID:%d|谢谢补充。" % self.notes[-1]["id"], now - 200)
        # A note of another user on the second question, its time written with "/" separators.
        self.add_note(a.id, aids[1], "新疆约占全国陆地面积的六分之一。", now - 5000, sep="/")
        # The seeded user's own note and one earlier error report.
        self.add_note(u1.id, aids[2], "这道题要记住。", now - 4000)
        self.suggestions.append({"id": self.next_suggestion_id, "uid": u1.id, "label": "答案有误;",
                                 "content": "AllTestId:%d/R/NBatchId:%d/R/N答案应该是C" % (first, state.max_batch),
                                 "source": self.catalog.key, "kind": "error"})
        self.next_suggestion_id += 1

    # --- users ---

    def add_user(self, username, pwd, **kw):
        u = User(self.next_user_id, username, pwd, **kw)
        self.users[u.id] = u
        self.next_user_id += 1
        return u

    def find_account(self, account):
        """A user by user name, e-mail address (any case) or phone number."""
        if not account:
            return None
        low = account.lower()
        for u in self.users.values():
            if u.username == account or (u.email and u.email.lower() == low) or (u.tel and u.tel == account):
                return u
        return None

    def taken(self, kind, text):
        low = text.lower()
        for u in self.users.values():
            if kind == "Email" and u.email and u.email.lower() == low:
                return True
            if kind == "Tel" and u.tel == text:
                return True
            if kind == "NickName" and u.nick == text:
                return True
            if kind == "UserName" and u.username.lower() == low:
                return True
        return False

    # --- sessions ---

    def login(self, user, current_token=None):
        """A new session for the user, replacing the one it had elsewhere. A login from a client that
        already holds this user's live session (the app's periodic re-login) keeps that session."""
        user.login_count += 1
        if current_token and self.sessions.get(current_token, {}).get("user") == user.id \
                and not self.sessions[current_token]["replaced"] and user.token == current_token:
            return current_token
        if user.token in self.sessions:
            self.sessions[user.token]["replaced"] = True
        token = secrets.token_hex(16)
        self.sessions[token] = {"user": user.id, "replaced": False}
        user.token = token
        return token

    def resolve(self, tokens, warn_once=True):
        """(user, login state) for the session tokens a request carried. A live session gives 1; a
        session replaced by a newer login of its user gives 2 on its next request, after which it is
        forgotten (with warn_once False: on every request); none gives 0."""
        replaced = None
        for t in tokens:
            s = self.sessions.get(t)
            if s is None:
                continue
            if not s["replaced"]:
                return self.users.get(s["user"]), 1
            replaced = t
        if replaced is not None:
            if warn_once:
                del self.sessions[replaced]
                self.warned[replaced] = True
                while len(self.warned) > MAX_FORGOTTEN_TOKENS:
                    self.warned.popitem(last=False)
            return None, 2
        return None, 0

    def unknown_session(self, tokens):
        """Whether the tokens a request carried name a session this server does not know: one it never
        made, or one whose kept state is gone (a server started afresh, a reset). A replaced session
        that was told once is known: it is over."""
        return any(t not in self.sessions and t not in self.warned for t in tokens)

    # --- codes ---

    def new_image_code(self, fixed):
        guid = secrets.token_hex(16)
        code = "8888" if fixed else "".join(self.rng.choice("ABCDEFGHJKLMNPQRSTUVWXYZ23456789") for _ in range(4))
        self.image_codes[guid] = code
        return guid, code

    def send_sms(self, phone, fixed):
        code = "666666" if fixed else "%06d" % self.rng.randrange(1000000)
        old = self.sms_codes.get(phone)
        if old is not None:
            self.sms_phone.pop(old, None)
        self.sms_codes[phone] = code
        self.sms_phone[code] = phone
        self.sms_requests[phone] = self.sms_requests.get(phone, 0) + 1
        return code

    # --- mail ---

    def send_mail(self, to, subject, base_url):
        token = secrets.token_hex(12)
        self.mail_tokens[token] = to
        link = "%sVerifyEmail?token=%s" % (base_url, token)
        self.mail.append({"to": to, "subject": subject, "link": link})
        return link

    # --- notes ---

    def add_note(self, uid, aid, text, t=None, sep="-"):
        t = self.now() if t is None else t
        note = {"id": self.next_note_id, "uid": uid, "aid": aid, "text": text, "time": t,
                "timetext": self.timetext(t, sep)}
        self.next_note_id += 1
        self.notes.append(note)
        return note

    def note_item(self, note, state):
        u = self.users.get(note["uid"])
        return {"ID": note["id"], "UID": note["uid"], "UserName": u.display_name() if u else "",
                "UserNoteContent": note["text"], "NoteTime": note["timetext"], "AllTestID": note["aid"],
                "Caption": state.caption(note["aid"])}

    # --- answers ---

    def record_answer(self, uid, aid, child, right, t):
        self.answers.setdefault(uid, {})[(aid, child)] = right
        if not right:
            book = self.wrong.setdefault(uid, {})
            entry = book.setdefault(aid, {"count": 0, "last": t})
            entry["count"] += 1
            entry["last"] = t

    def age_class(self, t):
        """1 today, 2 within three days, 3 within a week, 4 older (calendar days)."""
        today = time.localtime(self.now())
        day = time.localtime(t)
        days = (time.mktime((today.tm_year, today.tm_mon, today.tm_mday, 12, 0, 0, 0, 0, -1))
                - time.mktime((day.tm_year, day.tm_mon, day.tm_mday, 12, 0, 0, 0, 0, -1))) / 86400.0
        days = round(days)
        if days <= 0:
            return 1
        if days <= 3:
            return 2
        if days <= 7:
            return 3
        return 4

    @staticmethod
    def count_class(count):
        """1 three times or more, 2 twice, 3 once."""
        return 1 if count >= 3 else (2 if count == 2 else 3)

    # --- seed data for the test hooks ---

    def seed(self, user, doc, state):
        """Replaces the user's favourites and/or wrong-answer book. "favourites" is a list of AIDs (newest
        first) or {"subject": id, "count": n}: the first n questions of that subject in AID order, newest
        first. "wrong" is a list of {"aid", "count" (default 1), "days_ago" (default 0)} or {"subject",
        "count", "errors", "days_ago"}: n questions of the subject, each with that many errors that many
        days ago (each later one a millisecond older). Returns the AIDs seeded, by kind."""
        now = self.now()
        out = {}

        def subject_aids(spec):
            subject, count = int(spec["subject"]), int(spec["count"])
            aids = [q["AID"] for q in state.questions if not q.get("Bad") and q["Subject"] == subject]
            if count > len(aids):
                raise ValueError("subject %d has only %d questions" % (subject, len(aids)))
            return aids[:count]

        if "favourites" in doc:
            spec = doc["favourites"]
            aids = subject_aids(spec) if isinstance(spec, dict) else [int(a) for a in spec]
            self.favourites[user.id] = {a: now - i * 0.001 for i, a in enumerate(aids)}
            out["favourites"] = aids
        if "wrong" in doc:
            spec = doc["wrong"]
            if isinstance(spec, dict):
                errors, days = int(spec.get("errors", 1)), float(spec.get("days_ago", 0))
                entries = [{"aid": a, "count": errors, "days_ago": days} for a in subject_aids(spec)]
            else:
                entries = list(spec)
            book = {}
            for i, e in enumerate(entries):
                book[int(e["aid"])] = {"count": int(e.get("count", 1)),
                                       "last": now - float(e.get("days_ago", 0)) * 86400 - i * 0.001}
            self.wrong[user.id] = book
            out["wrong"] = list(book)
        return out

    # --- snapshot for the test hooks ---

    def snapshot(self, user):
        uid = user.id
        return {
            "user": user.record(),
            "favourites": sorted(self.favourites.get(uid, {})),
            "wrong": {str(a): e["count"] for a, e in sorted(self.wrong.get(uid, {}).items())},
            "answers": [{"AID": a, "ChildTableID": c, "right": r}
                        for (a, c), r in sorted(self.answers.get(uid, {}).items(), key=lambda kv: (kv[0][0], str(kv[0][1])))],
            "notes": [{"ID": n["id"], "AID": n["aid"], "text": n["text"]} for n in self.notes if n["uid"] == uid],
            "suggestions": [[s["id"], s["label"], s["content"], s["source"]] for s in self.suggestions if s["uid"] == uid],
            "avatar_bytes": len(self.avatars.get(uid, b"")),
        }
