"""Checks that each folder under src/ includes only from folders that it declares and that lie below it, and only the
front header of a folder that names one; and that the order of the layers is the one that ARCHITECTURE.md's table
states."""
import itertools
import re
import sys
from pathlib import Path

SOURCES = Path(__file__).resolve().parent.parent / "src"
ARCHITECTURE = SOURCES.parent / "ARCHITECTURE.md"

# Lowest first. A folder may also depend on its siblings under the same entry.
LAYERS = """platform memory util env ipc service text expr xml net directory tax print db/common db/dictionary db/query db/protocol db/client
db/classic sql/base sql/wire sql/exec sql/codec sql/native sql/client sql/plan sql/parser
sql/statement statement table_tools command_server driver object compiler vm display builtins debug console cluster programs standins""".split()

# What the order alone would allow, but must stay apart.
FORBIDDEN = {"db": ["sql", "driver"], "driver": ["db/client"], "vm": ["db", "driver", "compiler"], "programs": ["standins"]}

SYSTEM_HEADER = re.compile(
    r"(sys|linux|netinet|arpa)/.*|(unistd|fcntl|dlfcn|dirent|signal|poll|pthread|semaphore|spawn|pwd|grp|netdb|elf|link)\.h")


def under(folder, top):
    return folder == top or folder.startswith(top + "/")


def layer(folder):
    return next(i for i, top in enumerate(LAYERS) if under(folder, top))


def target(folder):
    return folder.removeprefix("programs/").replace("/", "_")


def declared(folder):
    text = (SOURCES / folder / "CMakeLists.txt").read_text()
    return {word for words in re.findall(r"DEPENDS((?:\s+[a-z0-9_]+)+)", text) for word in words.split()}


def front(folder):
    """The header through which the folders above reach this one, if its target names one."""
    match = re.search(r"FRONT\s+([A-Za-z0-9_.]+)", (SOURCES / folder / "CMakeLists.txt").read_text())
    return f"{folder}/{match[1]}" if match else None


def stated_rows():
    """The folders of each row of ARCHITECTURE.md's table of layers, lowest first."""
    section = ARCHITECTURE.read_text().split("\n## Layers\n", 1)[1]
    table = list(itertools.takewhile(lambda line: line.startswith("|"),
                                     itertools.dropwhile(lambda line: not line.startswith("|"), section.splitlines())))
    # The heading and the line beneath it name no layer.
    return [re.findall(r"`([a-z0-9_/]+?)/?`", line.split("|")[1]) for line in table[2:]]


def order_faults():
    rows = stated_rows()

    def row(entry):
        return max((i for i, folders in enumerate(rows) for f in folders if under(entry, f)), default=None)

    last = 0
    for entry in LAYERS:
        at = row(entry)
        if at is None:
            yield f"scripts/layers.py: ARCHITECTURE.md's layers do not name {entry}"
        elif at < last:
            yield f"scripts/layers.py: {entry} comes after {rows[last][0]}, which ARCHITECTURE.md puts above it"
        else:
            last = at
    for folders in rows:
        for folder in folders:
            if not any(under(entry, folder) or under(folder, entry) for entry in LAYERS):
                yield f"ARCHITECTURE.md: {folder} is not among the layers of scripts/layers.py"


def faults():
    yield from order_faults()
    folders = sorted((str(p.parent.relative_to(SOURCES)) for p in SOURCES.rglob("CMakeLists.txt")), key=len, reverse=True)
    depends = {folder: declared(folder) for folder in folders}
    fronts = {folder: front(folder) for folder in folders}

    def owner(path):
        return next((folder for folder in folders if under(path, folder)), None)

    for source in sorted(p for p in SOURCES.rglob("*") if p.suffix in (".cpp", ".h", ".y")):
        name = str(source.relative_to(SOURCES))
        home = owner(name)
        if not home:
            yield f"src/{name}: belongs to no target"
            continue
        for bracket, header in re.findall(r'^#include ([<"])(.*?)[>"]', source.read_text(errors="replace"), re.M):
            if bracket == "<":
                if home != "platform" and SYSTEM_HEADER.fullmatch(header):
                    yield f"src/{name}: <{header}> is for src/platform only"
                continue
            other = owner(header)
            if not other:
                yield f"src/{name}: {header} is not named by its path under src/"
            elif other == home:
                continue
            elif layer(other) > layer(home) or any(
                    under(home, top) and under(other, f) for top, banned in FORBIDDEN.items() for f in banned):
                yield f"src/{name}: {home} may not include {header}"
            elif target(other) not in depends[home]:
                yield f"src/{name}: {header} needs {target(other)} under DEPENDS in src/{home}/CMakeLists.txt"
            elif fronts[other] and header != fronts[other] and layer(other) < layer(home):
                yield f"src/{name}: {header} lies behind {other}'s front header; include {fronts[other]}"


if __name__ == "__main__":
    sys.exit("\n".join(faults()) or None)
