#!/usr/bin/env python3
"""Writes src/programs/ntvekta/start_order.ld: the linker places the code that a program's start runs together, so that
a start faults in a few pages of the runtime's code rather than pages from all over it.

usage: scripts/start_order.py [BUILD]   (BUILD defaults to build/release, built whole)

It runs bench/start's empty program and its keyed read under callgrind, links ntvekta again with a map, and names every
input section that holds a function they ran: an object's .text by its archive and member, a function of its own section
(an inline or template function) by that section's name. The empty program's sections come first."""
import bisect
import re
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

PROJECT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(PROJECT / "bench"))
from measuring import environment  # noqa: E402

OUTPUT = PROJECT / "src/programs/ntvekta/start_order.ld"
HEADER = """\
/* The code that a program's start and end run, placed together before the rest of the runtime's code, so that a start
   faults in few of its pages. Written by scripts/start_order.py; a name that no longer matches costs nothing, it only
   leaves that code where it would be. */
SECTIONS {
  .text.start : {
    *(.text.startup .text.startup.*)
"""
FOOTER = """\
  }
}
INSERT BEFORE .text;
"""


def functions_run(build, folder):
    """The mangled names of the functions that each program ran, the empty program's first."""
    start = PROJECT / "bench/start"
    with environment(build) as (root, inside):
        shutil.copytree(PROJECT / "bench/db/dictionary", root / "application", dirs_exist_ok=True)
        (root / "lib/tabledef6.2").write_text("*:*:db2lib\n")
        for name in ("empty", "keyed"):
            subprocess.run([root / "bin/zuv", "-7", "-m", start / f"{name}.src", "-o", f"./{name}"], check=True,
                           stderr=subprocess.DEVNULL, **inside)
        runtime = [root / "bin/ntvekta", "-server", "-install", "-logfile", "/dev/stdout"]
        try:
            subprocess.run(runtime + ["./keyed", "fill"], check=True, stdout=subprocess.DEVNULL, **inside)
            runs = []
            for name in ("empty", "keyed"):
                profile = folder / f"{name}.callgrind"
                subprocess.run(["valgrind", "--tool=callgrind", "--demangle=no", f"--callgrind-out-file={profile}"]
                               + runtime + [f"./{name}"], check=True, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, **inside)
                runs.append({m.group(1) for m in re.finditer(r"^c?fn=\(\d+\) (.+)$", profile.read_text(), re.M)})
            return runs
        finally:
            subprocess.run([root / "bin/dbcluster", "stop"], check=False, stdout=subprocess.DEVNULL, **inside)


def linked_with_map(build, folder):
    """Links ntvekta as the build does, into the folder, with its map: the program and the map's path."""
    command = subprocess.run(["ninja", "-C", build, "-t", "commands", "bin/ntvekta"], check=True, capture_output=True,
                             text=True).stdout.strip().splitlines()[-1]
    program, link_map = folder / "ntvekta", folder / "ntvekta.map"
    command = command.replace(" -o bin/ntvekta ", f" -o {program} -Wl,-Map={link_map} ")
    command = re.sub(r"-Wl,-T,\S*start_order\.ld\s", "", command)
    subprocess.run(command, shell=True, check=True, cwd=build)
    return program, link_map


def code_sections(link_map):
    """The input sections of the code, in address order: (address, size, section, file)."""
    sections = []
    lines = link_map.read_text().splitlines()
    in_text = False
    for number, line in enumerate(lines):
        if re.match(r"^\.\S", line):
            in_text = line.startswith(".text")
        if not in_text:
            continue
        one_line = re.match(r"^ (\.text\S*)\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S.*)$", line)
        if one_line:
            sections.append((int(one_line[2], 16), int(one_line[3], 16), one_line[1], one_line[4]))
            continue
        name_alone = re.match(r"^ (\.text\S*)\s*$", line)
        if name_alone and number + 1 < len(lines):
            rest = re.match(r"^\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S.*)$", lines[number + 1])
            if rest:
                sections.append((int(rest[1], 16), int(rest[2], 16), name_alone[1], rest[3]))
    return sorted(sections)


def addresses(program, names):
    found = []
    for line in subprocess.run(["nm", program], check=True, capture_output=True, text=True).stdout.splitlines():
        fields = line.split()
        if len(fields) == 3 and fields[1] in "tTwWiI" and fields[2] in names:
            found.append(int(fields[0], 16))
    return found


def placement(section, file):
    """The linker script's line for an input section."""
    if section not in (".text", ".text.hot", ".text.unlikely"):
        return f"    *({section})"
    member = re.match(r"^(\S+)\((.+)\)$", file)
    pattern = f"*/{Path(member[1]).name}:{member[2]}" if member else "*/" + "/".join(Path(file).parts[-2:])
    return f"    {pattern}({section})"


def main():
    build = (PROJECT / (sys.argv[1] if len(sys.argv) > 1 else "build/release")).resolve()
    with tempfile.TemporaryDirectory() as name:
        folder = Path(name)
        runs = functions_run(build, folder)
        program, link_map = linked_with_map(build, folder)
        sections = code_sections(link_map)
        starts = [section[0] for section in sections]
        lines = []
        for names in runs:
            chosen = set()
            for address in addresses(program, names):
                index = bisect.bisect_right(starts, address) - 1
                if index >= 0 and address < sections[index][0] + sections[index][1]:
                    chosen.add(index)
            for index in sorted(chosen):
                _, _, section, file = sections[index]
                if section.startswith(".text.startup") or section == ".text.unlikely":
                    continue
                line = placement(section, file)
                if line not in lines:
                    lines.append(line)
    OUTPUT.write_text(HEADER + "\n".join(lines) + "\n" + FOOTER)
    print(f"{OUTPUT.relative_to(PROJECT)}: {len(lines)} sections")


if __name__ == "__main__":
    main()
