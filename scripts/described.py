"""Fails when a built-in of docs/builtins.md has no description, which its table row must carry."""
import re
import sys
from pathlib import Path

DOCUMENT = Path(__file__).resolve().parent.parent / "docs" / "builtins.md"
ENTRY = re.compile(r"^- `([^`]*)`(: .+)?$")


def main():
    entries = [ENTRY.match(line) for line in DOCUMENT.read_text().splitlines() if line.startswith("- `")]
    missing = [entry.group(1) for entry in entries if entry and not entry.group(2)]
    for prototype in missing:
        print(f"docs/builtins.md: no description: {prototype}", file=sys.stderr)
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
