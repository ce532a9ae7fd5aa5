#!/usr/bin/env bash
# The paced part of the benchmark: an update over a slow link. nginx on
# 127.0.0.1 sends every body at RATE (limit_rate; default 1m, 8 Mbit/s), and
# the old and new files are two consecutive real builds of the project's own
# Linux wizard (brelvo-upgrade of this commit and of the parent of the last
# commit that changed it, both Release). Times, each as a whole process, in alternating rounds:
#   curl        curl -o FILE of the plain file
#   patch       the transfer library beside the old file, with a patch from
#               it beside the release
#   zst         the same with only the compressed file beside the release
#   current     the library beside the new file and its receipt
# and counts the body bytes nginx sent for each. Prints the machine, the load,
# medians, and checks the targets: patch <= 0.15 x curl, current <= 0.05 x.
#
# Usage: bash bench/paced.sh   (after bench/run.sh has installed nginx)
#   ROUNDS=n   rounds (default 5)
#   OLD=commit the old wizard's commit (default: see below)
#   RATE=r     nginx's limit_rate (default 1m)
#   JOBS=n     build jobs (default 4)
# Exits 0 when both targets hold, 3 when one is missed, anything else when the
# benchmark itself failed.
set -euo pipefail
export LC_ALL=C
trap 'echo "bench/paced.sh: stopped by a failure at line $LINENO" >&2' ERR
cd "$(dirname "${BASH_SOURCE[0]}")/.."
rounds=${ROUNDS:-5} rate=${RATE:-1m} jobs=${JOBS:-4}
if ! [[ $rounds =~ ^[1-9][0-9]*$ && $jobs =~ ^[1-9][0-9]*$ && $rate =~ ^[1-9][0-9]*[km]?$ ]]; then
    echo "ROUNDS and JOBS must be whole numbers of at least 1, RATE as nginx's limit_rate (1m, 500k)" >&2
    exit 2
fi

# shellcheck source=bench/nginx.sh
source bench/nginx.sh

for tool in nginx curl zstd b2sum minisign git; do
    command -v "$tool" > /dev/null || { echo "bench/paced.sh needs $tool: run bash bench/run.sh once" >&2; exit 1; }
done

# This commit's programs in build/bench, as bench/run.sh builds them.
build=$PWD/build/bench
mkdir -p "$build"
if ! { limited 600 cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release &&
    limited 3600 cmake --build "$build" -j "$jobs" --target transfer_benchmark_driver bench_measure brelvo-upgrade; } \
    > "$build/paced-build.log" 2>&1; then
    cat "$build/paced-build.log" >&2
    echo "bench/paced.sh: the build failed" >&2
    exit 1
fi
measure=$build/bench/bench_measure
driver=$build/bench/transfer_benchmark_driver
key=$build/bench/keys/update

work=$(mktemp -d -p /var/tmp brelvo-paced.XXXXXX)
nginx_pid=
cleanup() {
    [[ -z $nginx_pid ]] || stop "$nginx_pid"
    rm -rf "$work"
}
trap cleanup EXIT

# The wizard as it was before the last commit that changed it, built the same
# way from that commit's parent: of the last few commits that changed what it
# is built from, the first whose parent builds a wizard that differs in more
# than its build id (a change of comments alone builds the same code). OLD=
# names the commit instead.
product=(CMakeLists.txt cmake app ui download settings platform transfer)
new=$build/app/brelvo-upgrade
previous=
if [[ -n ${OLD:-} ]]; then
    candidates=$(git rev-parse --short "$OLD")
else
    candidates=$(git rev-list -n 8 HEAD -- "${product[@]}" | while read -r changed; do git rev-parse --short "$changed~1"; done)
fi
for candidate in $candidates; do
    source=$work/previous-$candidate
    mkdir -p "$source"
    git archive "$candidate" | tar -x -C "$source"
    if ! { limited 600 cmake -S "$source" -B "$source/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DBUILD_TESTING=OFF && limited 3600 cmake --build "$source/build" -j "$jobs" --target brelvo-upgrade; } \
        > "$work/previous-build.log" 2>&1; then
        cat "$work/previous-build.log" >&2
        echo "bench/paced.sh: the build of $candidate failed" >&2
        exit 1
    fi
    if [[ -n ${OLD:-} ]] || (($(cmp -l "$source/build/app/brelvo-upgrade" "$new" 2> /dev/null | wc -l) > 1024)); then
        previous=$candidate old=$source/build/app/brelvo-upgrade
        break
    fi
    rm -rf "$source"
done
[[ -n $previous ]] || { echo "bench/paced.sh: no recent commit builds another wizard" >&2; exit 1; }

# One folder per way the release is published, each with the signed file.
for way in plain patch zst; do
    mkdir -p "$work/www/$way"
    cp "$new" "$work/www/$way/Brelvo.exe"
done
limited 60 minisign -S -s "$key.key" -m "$work/www/plain/Brelvo.exe" > /dev/null
for way in patch zst; do
    cp "$work/www/plain/Brelvo.exe.minisig" "$work/www/$way/"
done
digits=$(b2sum "$old" | cut -c 1-32)
limited 300 zstd -q -19 --patch-from="$old" "$new" -o "$work/www/patch/Brelvo.exe.from-$digits.zst" 2> /dev/null
limited 300 zstd -q -19 "$new" -o "$work/www/zst/Brelvo.exe.zst"

start_nginx "$work/nginx" "$work/www" "    log_format sent '\$uri \$status \$body_bytes_sent';
    access_log $work/access.log sent;
    # Small buffers, so that the pace holds from the first few KiB: with
    # sendfile nginx sends the first tens of KiB of each body unpaced, and a
    # patch would travel free.
    sendfile off;
    output_buffers 1 4k;
    postpone_output 0;" "        limit_rate $rate;" || exit 1

# Runs one way once: appends "wall cpu peak-kib bytes" to its results and
# checks that the new file is in place.
run_way() {
    local way=$1 folder=$work/folder/$1
    rm -rf "$folder"
    mkdir -p "$folder" "$work/results"
    case $way in
        curl | patch | zst) cp "$old" "$folder/Brelvo.exe" ;;
        current)
            cp "$new" "$folder/Brelvo.exe"
            cp "$work/www/plain/Brelvo.exe.minisig" "$folder/"
            ;;
    esac
    local logged line
    logged=$(wc -l < "$work/access.log")
    case $way in
        curl) line=$(limited 600 "$measure" curl -sS -o "$folder/Brelvo.exe" "http://127.0.0.1:$port/plain/Brelvo.exe") ;;
        current) line=$(limited 600 "$measure" "$driver" "http://127.0.0.1:$port/plain/Brelvo.exe" "$folder" | tail -1) ;;
        *) line=$(limited 600 "$measure" "$driver" "http://127.0.0.1:$port/$way/Brelvo.exe" "$folder" | tail -1) ;;
    esac
    cmp -s "$folder/Brelvo.exe" "$new" || { echo "$way did not put the new file in place" >&2; exit 1; }
    # nginx writes a request's line once its body is sent.
    local bytes
    bytes=$(tail -n +"$((logged + 1))" "$work/access.log" | awk '{ sum += $3 } END { print sum + 0 }')
    echo "$line $bytes" >> "$work/results/$way"
}

load() { cut -d' ' -f1-3 /proc/loadavg; }
median() {
    sort -g | awk '{ v[NR] = $1 } END { if (!NR) exit 1; r = 1 + (NR - 1) * 0.5; i = int(r)
        print (i < NR) ? v[i] + (r - i) * (v[i + 1] - v[i]) : v[NR] }'
}
column_median() { cut -d' ' -f"$2" "$1" | median; }

ways=(curl patch zst current)
load_before=$(load)
echo "Paced rounds: $rounds at limit_rate $rate; load (1, 5, 15 min) before: $load_before"
for round in $(seq "$rounds"); do
    if ((round % 2)); then order=(curl patch zst current); else order=(current zst patch curl); fi
    for way in "${order[@]}"; do
        run_way "$way"
    done
done
load_after=$(load)

echo
echo "$(date -u '+%Y-%m-%d %H:%M UTC'); old: brelvo-upgrade of $previous ($(stat -c %s "$old") bytes)," \
    "new: of $(git rev-parse --short HEAD) ($(stat -c %s "$new") bytes, $(cmp -l "$old" "$new" | wc -l) bytes differ); patch $(stat -c %s "$work/www/patch/Brelvo.exe.from-$digits.zst")," \
    ".zst $(stat -c %s "$work/www/zst/Brelvo.exe.zst") bytes"
echo "machine: $(sed -n 's/^model name\s*: //p' /proc/cpuinfo | head -1), $(nproc) cores; load before $load_before," \
    "after $load_after"
echo "medians of $rounds rounds; bytes = body bytes nginx sent, every request of the run"
echo
printf '%-8s %8s %8s %9s %10s %9s\n' way wall-s cpu-s peak-MiB bytes "wall/curl"
curl_wall=$(column_median "$work/results/curl" 1)
for way in "${ways[@]}"; do
    file=$work/results/$way
    wall=$(column_median "$file" 1)
    printf '%-8s %8.3f %8.3f %9.1f %10.0f %9.3f\n' "$way" "$wall" "$(column_median "$file" 2)" \
        "$(awk -v k="$(column_median "$file" 3)" 'BEGIN { print k / 1024 }')" "$(column_median "$file" 4)" \
        "$(awk -v a="$wall" -v b="$curl_wall" 'BEGIN { print a / b }')"
done

missed=0
check() {
    local verdict=holds
    if ! awk -v m="$2" -v l="$3" 'BEGIN { exit !(m <= l) }'; then
        verdict=MISSED
        missed=$((missed + 1))
    fi
    printf '%-36s %7.3f <= %4.2f  %s\n' "$1" "$2" "$3" "$verdict"
}
echo
echo "targets (medians):"
check "with a patch / curl of the file, wall" \
    "$(awk -v a="$(column_median "$work/results/patch" 1)" -v b="$curl_wall" 'BEGIN { print a / b }')" 0.15
check "when current / curl of the file, wall" \
    "$(awk -v a="$(column_median "$work/results/current" 1)" -v b="$curl_wall" 'BEGIN { print a / b }')" 0.05
if ((missed == 0)); then
    echo "both targets hold"
else
    exit 3
fi
