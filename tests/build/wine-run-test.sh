#!/usr/bin/env bash
# cmake/wine-run.sh against a stand-in wine: a program the loader could not
# create is started again, twice at most; a program that ran and failed is
# not; its outputs and exit code pass on.
set -euo pipefail
wine_run=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
# The stand-in fails as Wine's loader does for as many calls as the file
# "lost" says, then runs the "program", which exits with the code given.
cat >"$work/bin/wine" <<'STANDIN'
#!/usr/bin/env bash
calls=$(($(cat "$WORK/calls" 2>/dev/null || echo 0) + 1))
echo "$calls" >"$WORK/calls"
if ((calls <= $(cat "$WORK/lost"))); then
    printf 'Application could not be started, or no application associated with the specified file.\n'
    printf 'ShellExecuteEx failed: Internal error.\r\n\n'
    exit 1
fi
echo "ran $*"
echo "said $*" >&2
exit "$(cat "$WORK/code")"
STANDIN
chmod 755 "$work/bin/wine"

failures=0
while read -r lost code calls status; do
    echo "$lost" >"$work/lost"
    echo "$code" >"$work/code"
    rm -f "$work/calls"
    got=0
    WORK=$work PATH="$work/bin:$PATH" bash "$wine_run" "$work/prefix" program.exe one >"$work/out" 2>"$work/err" || got=$?
    row="lost $lost, code $code"
    [[ $(cat "$work/calls") == "$calls" ]] || { echo "$row: $(cat "$work/calls") calls, expected $calls" >&2; failures=$((failures + 1)); }
    [[ $got == "$status" ]] || { echo "$row: exit $got, expected $status" >&2; failures=$((failures + 1)); }
    if ((lost < 3)); then
        [[ $(tail -n 1 "$work/out") == "ran program.exe one" && $(tail -n 1 "$work/err") == "said program.exe one" ]] ||
            { echo "$row: the program's outputs did not pass on" >&2; failures=$((failures + 1)); }
    fi
done <<'TABLE'
0 0 1 0
0 5 1 5
1 0 2 0
2 7 3 7
3 0 3 1
TABLE
((failures == 0)) || exit 1
echo "wine-run: passed"
