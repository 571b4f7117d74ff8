echo "$@"
echo to errors >&2
