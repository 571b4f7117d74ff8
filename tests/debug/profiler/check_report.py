"""Reads profile reports with an HTML parser, and prints "ok" or what is wrong with them:
    links FOLDER            every link of every page leads to an anchor or a file that is there
    counts FOLDER TWIN      each function of the Python twin has the count that cProfile gives it
    same FOLDER FOLDER      the two profiles have the same functions, counts and ticks
    arcs FOLDER CALLER CALLEE MERGED NON_MERGED   the counts of the arcs between the two in each call graph
    shows FOLDER SESSION FUNCTION COUNT TEXT...   each report of the session has the function so often, and the texts
                                                  (one that begins with "raw:" in the HTML itself)"""
import contextlib
import cProfile
import os
import pstats
import re
import sys
from html.parser import HTMLParser
from pathlib import Path


class Page(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.anchors, self.links, self.text = set(), [], []

    def handle_starttag(self, tag, attributes):
        attributes = dict(attributes)
        if tag == "a" and "name" in attributes:
            self.anchors.add(attributes["name"])
        if tag == "a" and "href" in attributes:
            self.links.append(attributes["href"])

    def handle_data(self, data):
        self.text.append(data)


FLAT_LINE = re.compile(r"^\s*(\d+)\s+(?:[\d.]+\s+){9}(?:(\d+)\s+)?(?:(\d+)\s+)?(?:(\d+)\s+)?(\S.*?) \[\d+\]$")


def flat_profiles(text):
    """Each flat profile's functions: name -> [count, ticks]."""
    profiles = []
    for section in text.split("DUMP Flat Profile")[1:]:
        rows = {}
        for line in section.split("DUMP TMS Profile")[0].splitlines():
            found = FLAT_LINE.match(line)
            if found:
                numbers = [n for n in found.group(2, 3, 4) if n is not None]
                rows[found.group(5)] = [int(found.group(1)), int(numbers[-1]) if numbers else 0]
        profiles.append(rows)
    return profiles


def call_graphs(text):
    """Each call graph: the lines of its entries, as they read."""
    sections = [section.split("DUMP Flat Profile")[0] for section in text.split("total sort")[1:]]
    return [section for section in sections if "called/total" in section]


def read(folder):
    pages = {}
    for path in sorted(Path(folder).glob("profile.*.html")):
        page = Page()
        page.feed(path.read_text(errors="replace"))
        page.close()
        dangling = [link for link in page.links if link.startswith("#") and link[1:] not in page.anchors]
        missing = [link for link in page.links if not link.startswith("#") and not (Path(folder) / link).exists()]
        text = "".join(page.text)
        pages[path.name] = {"dangling": dangling, "missing": missing, "flat": flat_profiles(text),
                            "graphs": call_graphs(text), "text": text, "raw": path.read_text(errors="replace")}
    return pages


def function_name(shown):
    return shown.split(":")[0]


def report_of(folder):
    reports = {name: page for name, page in read(folder).items() if name.count(".") > 2}
    if len(reports) != 1:
        sys.exit(f"{len(reports)} reports in {folder}")
    return next(iter(reports.values()))


def links(folder):
    for name, page in read(folder).items():
        for link in page["dangling"] + page["missing"]:
            print(f"{name}: {link} leads nowhere")


def counts(folder, twin):
    profiler = cProfile.Profile()
    code = compile(Path(twin).read_text(), twin, "exec")
    namespace = {"__name__": "__main__"}
    with open(os.devnull, "w") as nowhere, contextlib.redirect_stdout(nowhere):
        profiler.runctx(code, namespace, namespace)
    stats = pstats.Stats(profiler).stats
    expected = {function: calls for (file, _, function), (_, calls, *_) in stats.items() if file == twin and function != "<module>"}
    flat = {function_name(name): row[0] for name, row in report_of(folder)["flat"][0].items()}
    for function, calls in sorted(expected.items()):
        if flat.get(function) != calls:
            print(f"{function}: {flat.get(function)} calls, cProfile {calls}")


def same(first, second):
    a, b = report_of(first)["flat"], report_of(second)["flat"]
    if a != b:
        print(f"{a} differs from {b}")


def arcs(folder, caller, callee, merged, non_merged):
    for graph in report_of(folder)["graphs"]:
        kind = "non merged" if graph.startswith(" non merged") else "merged"
        want = non_merged if kind == "non merged" else merged
        found = []
        for entry in graph.split("\n[")[1:]:
            head, *children = entry.split("\n")
            if not re.search(rf"\b{re.escape(caller)}\b", head.split("  ")[-1]):
                continue
            for line in children:
                match = re.search(rf"(\d+)/(\d+)\s+{re.escape(callee)}\b", line)
                if match:
                    found.append(match.group(1))
            break
        if ",".join(found) != want:
            print(f"{kind}: {caller} calls {callee} along {found}, not {want}")


def shows(folder, session, function, count, *texts):
    pages = {name: page for name, page in read(folder).items() if f".{session}." in name}
    if not pages:
        print(f"no report of {session}")
    for name, page in pages.items():
        flat = {function_name(shown): row[0] for shown, row in page["flat"][0].items()}
        if flat.get(function) != int(count):
            print(f"{name}: {function} {flat.get(function)} times")
        for text in texts:
            if not (page["raw"] if text.startswith("raw:") else page["text"]).count(text.removeprefix("raw:")):
                print(f"{name}: no {text}")


if __name__ == "__main__":
    command, *arguments = sys.argv[1:]
    {"links": links, "counts": counts, "same": same, "arcs": arcs, "shows": shows}[command](*arguments)
    print("ok")
