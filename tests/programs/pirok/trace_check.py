"""Checks the trace-log tools against the records of a log, which it reads itself.

usage: trace_check.py LOG PIROK_HTML PIROK_TEXT LESK_TEXT RECORD_SEPARATOR
Prints "ok", or one line per fault.
"""
import html.parser
import re
import struct
import sys

log, pirok_html, pirok_text, lesk_text, separator = sys.argv[1:6]
faults = []


def records(data):
    at = 0
    while at + 12 <= len(data):
        host, pid, kind, length = struct.unpack(">4sIHH", data[at:at + 12])
        body = data[at + 12:at + 12 + length]
        at += 12 + length
        duration = None
        if len(body) >= 8 and struct.unpack(">H", body[:2])[0] == 0x7FFF:
            duration = struct.unpack(">I", body[4:8])[0]
            body = body[8:]
        yield host, struct.unpack(">i", struct.pack(">I", pid))[0], kind, body, duration


def be(body, offset, form=">i"):
    return struct.unpack(form, body[offset:offset + struct.calcsize(form)])[0]


with open(log, "rb") as file:
    data = file.read()
processes, sessions, queries, kinds = set(), set(), {}, {}
count = 0
for host, pid, kind, body, duration in records(data):
    count += 1
    processes.add(pid)
    subtype = be(body, 0, ">H")
    if kind == 1 and subtype in (0, 1, 2, 5, 6, 7):
        sessions.add((pid, be(body, 12)))
    if kind == 4:
        at = {0: 4, 10: 4, 100: 8, 8: 4, 108: 4, 208: 4}.get(subtype, 12 if subtype in (1, 2, 3, 4, 5, 9, 101, 102, 103, 104, 105) else None)
        if at is not None:
            queries.setdefault((pid, be(body, at)), (0, 0, 0))
    if kind == 4 and subtype in (8, 108):
        figures = struct.unpack(">i14I", body[4:64])
        qid = figures[0]
        parse, exec_count, exec_total = figures[1], figures[2], figures[3]
        fetch_count, fetch_total, break_total, close = figures[6], figures[7], figures[11], figures[14]
        queries[(pid, qid)] = (parse + exec_total + fetch_total + break_total + close, exec_count, fetch_count)
        kinds[(pid, qid)] = subtype
if len(data) and not kinds:
    faults.append("the log has no query aggregates")
if not any(k == 108 for k in kinds.values()) or not any(k == 8 for k in kinds.values()):
    faults.append("the log lacks the aggregates of the runtime or of the driver")


class Links(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.names, self.links, self.open = set(), [], 0

    def handle_starttag(self, tag, attributes):
        attributes = dict(attributes)
        if tag == "a":
            self.open += 1
            if "name" in attributes:
                self.names.add(attributes["name"])
            if "href" in attributes:
                self.links.append(attributes["href"])

    def handle_endtag(self, tag):
        if tag == "a":
            self.open -= 1
            if self.open < 0:
                faults.append("an </A> closes no link")
                self.open = 0


with open(pirok_html, encoding="latin-1") as file:
    report = file.read()
parser = Links()
parser.feed(report)
parser.close()
if parser.open:
    faults.append("%d links are not closed" % parser.open)
for link in parser.links:
    if not link.startswith("#") or link[1:] not in parser.names:
        faults.append("the link %s leads nowhere" % link)
for pid in processes:
    if not any(name.startswith("P.%d." % pid) for name in parser.names):
        faults.append("process %d is missing" % pid)
for pid, sid in sessions:
    if not any(re.fullmatch(r"S\.%d\.-?\d+\.%d\.\d+" % (pid, sid), name) for name in parser.names):
        faults.append("session %d of process %d is missing" % (sid, pid))

# The total ranking, as text: qid, total, executions, fetches.
with open(pirok_text, encoding="latin-1") as file:
    text = file.read()
ranking = text.split("Queries ordered by maximum elapsed time")[0]
listed = [tuple(m) for m in re.findall(r"^ *(-?\d+) +(\d+\.\d{5}) +(\d+) +(\d+) ", ranking, re.M)]
expected = sorted(("%d" % qid, "%.5f" % (total / 1e6), "%d" % executions, "%d" % fetches)
                  for (pid, qid), (total, executions, fetches) in queries.items())
if sorted(listed) != expected:
    faults.append("the ranking %s differs from the records' %s" % (sorted(listed), expected))
if "TarvSQL queries grouped by text" not in text or re.search(r"<(A|H2|HR|PRE|FONT)\b", text):
    faults.append("the text report is not plain text")

with open(lesk_text, encoding="latin-1") as file:
    listing = file.read()
if listing.count(separator) != count:
    faults.append("lesk listed %d records of %d" % (listing.count(separator), count))

print("\n".join(faults) if faults else "ok")
