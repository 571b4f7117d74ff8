"""Counts the built-ins of docs/builtins.md that have no description, which their table row should carry."""
import re
import sys
from pathlib import Path

DOCUMENT = Path(__file__).resolve().parent.parent / "docs" / "builtins.md"
ENTRY = re.compile(r"^- `([^`]*)`(: .+)?$")


def main():
    entries = [ENTRY.match(line) for line in DOCUMENT.read_text().splitlines() if line.startswith("- `")]
    missing = [entry.group(1) for entry in entries if entry and not entry.group(2)]
    if missing:
        print(f"{len(missing)} of {len(entries)} built-ins in docs/builtins.md have no description yet", file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())
