# Sourced by the other scripts. --help prints the comment at the head of the calling script.
set -euo pipefail

project=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

usage() { sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"; }

fail() {
    echo "${0##*/}: $*" >&2
    exit 1
}

case "${1:-}" in -h | --help) usage && exit 0 ;; esac
