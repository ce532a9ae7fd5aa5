#!/usr/bin/env bash
# The benchmark: installs what it needs, builds the programs it times as the
# product is shipped (Release, the product's own flags) in build/bench, serves
# signed files of 4 KiB, 10 MiB, 100 MiB and 1 GiB from a local nginx
# (127.0.0.1 only, sendfile on), and times in alternating rounds, each as a
# whole process:
#   library     the transfer library as the wizard uses it (signature, file,
#               hash, check, sync, rename, sync of the folder), with what the
#               wizard has loaded before a download inside the program
#   lib, shared the same linked as the Linux wizard is (4 KiB only)
#   curl+sync   curl -o FILE && sync FILE
#   wget+sync   wget -O FILE && sync FILE
#   shell       the library's work done by the command-line tools: curl for
#               the .minisig and the file, minisign -Vm, sync, rename, sync
#               of the folder
# and, in the same rounds, the limits a download of that size meets:
#   write+fsync the same size written to a new file in blocks of 1 MiB and
#               synced once
#   hash        the library's hasher over the served file, in the page cache
#   transfer    curl -o /dev/null: the transfer alone
# then the library's hasher and b2sum on the 1 GiB file in the page cache,
# and the time until the wizard's first window is mapped against a bare Qt
# label window (and, as a second yardstick without a target, the same label
# showing the wizard's Chinese text), under an X server of the benchmark's
# own. It prints the
# machine, the load and medians, and checks the targets against them: they
# are set for a machine at a load below 2, and the run says whether its
# load was.
#
# Usage: bash bench/run.sh [--quick]
#   ROUNDS=n         rounds of 100 MiB and 1 GiB (default 7; --quick 3)
#   SMALL_ROUNDS=n   rounds of 4 KiB and 10 MiB, at least 15 (default 21;
#                    --quick 15)
#   WINDOW_ROUNDS=n  rounds of the first window (default 21; --quick 11)
#   JOBS=n           build jobs (default 4)
# Exits 0 when every target holds, 3 when one is missed, anything else when
# the benchmark itself failed. Every program it waits for runs under a time
# limit.
set -euo pipefail
export LC_ALL=C
trap 'echo "bench/run.sh: stopped by a failure at line $LINENO" >&2' ERR

cd "$(dirname "${BASH_SOURCE[0]}")/.."
quick=false
if [[ ${1:-} == --quick ]]; then
    quick=true
elif (($# > 0)); then
    echo "usage: bash bench/run.sh [--quick]" >&2
    exit 2
fi
if $quick; then
    rounds=${ROUNDS:-3} small_rounds=${SMALL_ROUNDS:-15} window_rounds=${WINDOW_ROUNDS:-11}
else
    rounds=${ROUNDS:-7} small_rounds=${SMALL_ROUNDS:-21} window_rounds=${WINDOW_ROUNDS:-21}
fi
jobs=${JOBS:-4}
# The 4 KiB and 10 MiB targets are medians of at least this many pairs.
least_small_rounds=15
if ((rounds < 1 || small_rounds < least_small_rounds || window_rounds < 1 || jobs < 1)); then
    echo "ROUNDS, WINDOW_ROUNDS and JOBS must be at least 1, SMALL_ROUNDS at least $least_small_rounds" >&2
    exit 2
fi

# shellcheck source=bench/nginx.sh
source bench/nginx.sh

# --- what it needs --------------------------------------------------------
# The project's packages bring minisign, python3 and Xvfb.
limited 3600 bash scripts/install-deps.sh
bench_packages=(nginx-light curl wget libx11-dev)
missing=()
for package in "${bench_packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done
if ((${#missing[@]} > 0)); then
    sudo=()
    ((EUID == 0)) || sudo=(sudo)
    echo "Installing for the benchmark: ${missing[*]}"
    apt_options=(-o DPkg::Lock::Timeout=600 -o Acquire::http::Timeout=60)
    limited 1800 "${sudo[@]}" apt-get "${apt_options[@]}" update -q
    limited 1800 "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
        apt-get "${apt_options[@]}" install -y -q --no-install-recommends "${missing[@]}"
fi

# The shipped configuration, in a folder of its own so that the tests' build
# keeps its type. What CMake says is shown only when it fails: its warning
# about the missing update key concerns the product, not this build.
build=$PWD/build/bench
mkdir -p "$build"
build_log=$build/bench-build.log
if ! { limited 600 cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release &&
    limited 3600 cmake --build "$build" -j "$jobs" --target transfer_benchmark_driver transfer_benchmark_driver_shared \
        hash_benchmark_sodium hash_benchmark_openssl bench_measure bench_write_limit first_window bare_label_window \
        brelvo-upgrade; } > "$build_log" 2>&1; then
    cat "$build_log" >&2
    echo "bench/run.sh: the build failed" >&2
    exit 1
fi
measure=$build/bench/bench_measure
write_limit=$build/bench/bench_write_limit
driver=$build/bench/transfer_benchmark_driver
shared_driver=$build/bench/transfer_benchmark_driver_shared
crypto=$(sed -n 's/^BRELVO_CRYPTO:STRING=//p' "$build/CMakeCache.txt")
key=$build/bench/keys/update
public_key=$(sed -n 2p "$key.pub")

# --- the server -----------------------------------------------------------
# On disk, not in memory, so that a sync writes what it says.
work=$(mktemp -d -p /var/tmp brelvo-bench.XXXXXX)
nginx_pid=
xvfb_pid=
cleanup() {
    [[ -z $nginx_pid ]] || stop "$nginx_pid"
    [[ -z $xvfb_pid ]] || stop "$xvfb_pid"
    [[ -z $xvfb_pid ]] || release_display
    rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work"/{www,results,runtime} "$work"/out/{library,shared,curl,wget,shell,write}
chmod 700 "$work/runtime"

start_nginx "$work/nginx" "$work/www" "    access_log off;
    sendfile on;" "" || exit 1

sizes=(4K 10M 100M 1G)
# The longest a run of each size may take, far more than any should.
declare -A size_limit=([4K]=60 [10M]=60 [100M]=300 [1G]=900)
for size in "${sizes[@]}"; do
    limited 600 head -c "$size" /dev/urandom > "$work/www/Brelvo-$size.exe"
    limited 600 minisign -S -s "$key.key" -m "$work/www/Brelvo-$size.exe" > /dev/null
done

# --- helpers --------------------------------------------------------------
load() { cut -d' ' -f1-3 /proc/loadavg; }
# The p-quantile (0 to 1) of the numbers on standard input, interpolated.
quantile() {
    sort -g | awk -v p="$1" '{ v[NR] = $1 } END {
        if (!NR) exit 1
        r = 1 + (NR - 1) * p; i = int(r)
        print (i < NR) ? v[i] + (r - i) * (v[i + 1] - v[i]) : v[NR] }'
}
median() { quantile 0.5; }
# column N of a results file, as its median
column_median() { cut -d' ' -f"$2" "$1" | median; }
# the ratios, round by round, of column N of two results files
ratios() {
    paste -d' ' "$1" "$2" | awk -v n="$3" -v w="$(head -1 "$1" | wc -w)" '{ print $n / $(w + n) }'
}
# the round-by-round larger wall time of two results files, as a results file
larger_wall() {
    paste -d' ' "$1" "$2" | awk -v w="$(head -1 "$1" | wc -w)" '{ print ($1 > $(w + 1)) ? $1 : $(w + 1) }'
}
ratio_median() { ratios "$@" | median | awk '{ printf "%.3f", $1 }'; }

# The peers as scripts of the plain shell, whose start costs little.
with_curl='curl -sS -o "$1" "$2" && sync "$1"'
with_wget='wget -q -O "$1" "$2" && sync "$1"'
# What the library does, by the tools; $1 folder, $2 address, $3 name, $4 key.
with_shell='curl -sS -o "$1/.$3.minisig" "$2.minisig" && curl -sS -o "$1/.$3.part" "$2" &&
    minisign -Vqm "$1/.$3.part" -x "$1/.$3.minisig" -P "$4" && chmod 755 "$1/.$3.part" &&
    sync "$1/.$3.part" && mv "$1/.$3.part" "$1/$3" && rm "$1/.$3.minisig" && sync "$1"'

# Runs one peer's download of one size, or one limit of it, appends "wall
# cpu peak-kib" to its results and checks that the file arrived whole.
run_peer() {
    local peer=$1 size=$2 name=Brelvo-$2.exe
    local url=http://127.0.0.1:$port/$name out=$work/out/$1 limit=${size_limit[$2]}
    local served=$work/www/$name
    [[ $peer == hash || $peer == transfer ]] || rm -f "$out"/* "$out"/.[!.]*
    local line
    case $peer in
        library) line=$(limited "$limit" "$measure" "$driver" "$url" "$out" | tail -1) ;;
        shared) line=$(limited "$limit" "$measure" "$shared_driver" "$url" "$out" | tail -1) ;;
        curl) line=$(limited "$limit" "$measure" sh -c "$with_curl" _ "$out/$name" "$url") ;;
        wget) line=$(limited "$limit" "$measure" sh -c "$with_wget" _ "$out/$name" "$url") ;;
        shell) line=$(limited "$limit" "$measure" sh -c "$with_shell" _ "$out" "$url" "$name" "$public_key") ;;
        write) line=$(limited "$limit" "$measure" "$write_limit" "$(stat -c %s "$served")" "$out/$name") ;;
        hash) line=$(limited "$limit" "$measure" "$build/bench/hash_benchmark_$crypto" "$served" | tail -1) ;;
        transfer) line=$(limited "$limit" "$measure" curl -sS -o /dev/null "$url") ;;
    esac
    if [[ $peer != hash && $peer != transfer && $(stat -c %s "$out/$name") != $(stat -c %s "$served") ]]; then
        echo "$peer's copy of $name is not whole" >&2
        exit 1
    fi
    echo "$line" >> "$work/results/$size.$peer"
}

# --- downloads ------------------------------------------------------------
# Rounds alternate between two orders, so that the library and curl, and
# wget and the shell, meet as pairs that take turns at going first, and
# none always meets the warmest or the coldest machine; the limits follow
# the library in one order and precede it in the other.
orders=("library curl wget shell write hash transfer" "transfer hash write curl library shell wget")
# At 4 KiB also the driver linked as the Linux wizard is, beside the pairs.
small_orders=("${orders[0]} shared" "shared ${orders[1]}")
peers=(library curl wget shell)
limits=(write hash transfer)
load_before=$(load)
echo "Download rounds: $small_rounds of 4K and 10M, $rounds of 100M and 1G; load (1, 5, 15 min) before: $load_before"
declare -A load_after
for size in "${sizes[@]}"; do
    # Once, the library's copy byte for byte.
    run_peer library "$size"
    limited 300 cmp -s "$work/www/Brelvo-$size.exe" "$work/out/library/Brelvo-$size.exe" ||
        { echo "the library's copy of $size differs" >&2; exit 1; }
    rm "$work/results/$size.library"
    size_rounds=$rounds
    [[ $size != 4K && $size != 10M ]] || size_rounds=$small_rounds
    for round in $(seq "$size_rounds"); do
        order=${orders[round % 2]}
        [[ $size != 4K ]] || order=${small_orders[round % 2]}
        for peer in $order; do
            run_peer "$peer" "$size"
        done
    done
    load_after[$size]=$(load)
    echo "  $size done; load: ${load_after[$size]}"
done

# --- hashing alone --------------------------------------------------------
big=$work/www/Brelvo-1G.exe
hashers=(sodium openssl b2sum)
hash_command() { if [[ $1 == b2sum ]]; then echo b2sum; else echo "$build/bench/hash_benchmark_$1"; fi; }
expected=$(limited 300 b2sum "$big" | cut -d' ' -f1)
for hasher in sodium openssl; do
    if [[ $(limited 300 "$(hash_command "$hasher")" "$big" | cut -d' ' -f1) != "$expected" ]]; then
        echo "the library's hasher over $hasher and b2sum disagree" >&2
        exit 1
    fi
done
for round in $(seq "$rounds"); do
    for index in "${!hashers[@]}"; do
        hasher=${hashers[(index + round) % ${#hashers[@]}]}
        limited 300 "$measure" "$(hash_command "$hasher")" "$big" | tail -1 >> "$work/results/hash.$hasher"
    done
done
load_after[hash]=$(load)
echo "  hashing done; load: ${load_after[hash]}"

# --- first window ---------------------------------------------------------
# A display of its own, as the desktop tests have it.
# shellcheck source=scripts/wizard-desktop.sh
source scripts/wizard-desktop.sh
start_virtual_display "$work" || exit 1
xvfb_pid=$display_pid
export XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$work/wizard"
# A start that shows no window is tried again, twice at most; first_window
# gives up by itself after 15 s.
first_window() {
    local tries
    for tries in 1 2 3; do
        (cd "$work/wizard" && limited 30 "$build/bench/first_window" "$1" "${@:3}" 2> "$work/window.log") >> \
            "$work/results/$2" && return
    done
    echo "$1 showed no window:" >&2
    cat "$work/window.log" >&2
    exit 1
}
# The bare label with the wizard's Chinese text is a second yardstick: it
# pays for a font that draws Chinese before its window maps, as the wizard
# does.
windows=("$build/app/brelvo-upgrade window.wizard" "$build/bench/bare_label_window window.label"
    "$build/bench/bare_label_window window.chinese chinese")
for round in $(seq "$window_rounds"); do
    for index in "${!windows[@]}"; do
        read -r program results argument <<< "${windows[(index + round) % ${#windows[@]}]}"
        first_window "$program" "$results" ${argument:+"$argument"}
    done
done
load_after[window]=$(load)
echo "  first window done; load: ${load_after[window]}"

# --- the machine and the table ----------------------------------------------
avx2=no
grep -qw avx2 /proc/cpuinfo && avx2=yes
echo
echo "$(date -u '+%Y-%m-%d %H:%M UTC'); build/bench: $(sed -n 's/^CMAKE_BUILD_TYPE:STRING=//p' "$build/CMakeCache.txt")," \
    "BRELVO_CRYPTO=$crypto"
echo "machine: $(sed -n 's/^model name\s*: //p' /proc/cpuinfo | head -1), $(nproc) cores, AVX2 $avx2," \
    "$(awk '/^MemTotal/ { printf "%.0f GiB", $2 / 1048576 }' /proc/meminfo);" \
    "$(uname -sr); files on $(findmnt -n -o FSTYPE,SOURCE -T "$work" | tr -s ' ')"
echo "load (1, 5, 15 min): before $load_before; after 4K ${load_after[4K]}, 10M ${load_after[10M]}," \
    "100M ${load_after[100M]}, 1G ${load_after[1G]}, hashing ${load_after[hash]}, first window ${load_after[window]}"
echo "medians of $small_rounds rounds (4K, 10M) and $rounds rounds (100M, 1G); cpu = user + system of the process" \
    "and its children; peak = resident size of its largest process; limit = the larger of write+fsync and hash," \
    "round by round"
echo
printf '%-6s %-11s %8s %8s %9s %12s %12s\n' size program wall-s cpu-s peak-MiB "wall lib/x" "cpu lib/x"
for size in "${sizes[@]}"; do
    larger_wall "$work/results/$size.write" "$work/results/$size.hash" > "$work/results/$size.limit"
    for peer in "${peers[@]}" shared "${limits[@]}" limit; do
        file=$work/results/$size.$peer
        [[ -e $file || $peer == limit ]] || continue
        lib=$work/results/$size.library
        wall_ratio=- cpu_ratio=-
        if [[ $peer == limit ]]; then
            printf '%-6s %-11s %8.3f %8s %9s %12s %12s\n' "$size" "$peer" "$(column_median "$file" 1)" - - \
                "$(ratio_median "$lib" "$file" 1)" -
            continue
        fi
        if [[ $peer != library ]]; then
            wall_ratio=$(ratio_median "$lib" "$file" 1)
            cpu_ratio=$(awk -v a="$(column_median "$lib" 2)" -v b="$(column_median "$file" 2)" \
                'BEGIN { printf "%.3f", a / b }')
        fi
        label=$peer
        [[ $peer != write ]] || label=write+fsync
        [[ $peer != shared ]] || label="lib, shared"
        printf '%-6s %-11s %8.3f %8.3f %9.1f %12s %12s\n' "$size" "$label" "$(column_median "$file" 1)" \
            "$(column_median "$file" 2)" "$(awk -v k="$(column_median "$file" 3)" 'BEGIN { print k / 1024 }')" \
            "$wall_ratio" "$cpu_ratio"
    done
done
echo
printf '%-32s %8s %8s %9s\n' "BLAKE2b-512 of 1 GiB, cached" wall-s cpu-s peak-MiB
for hasher in "${hashers[@]}"; do
    file=$work/results/hash.$hasher
    case $hasher in
        b2sum) label="b2sum (coreutils)" ;;
        "$crypto") label="library over $hasher (this build)" ;;
        *) label="library over $hasher" ;;
    esac
    printf '%-32s %8.3f %8.3f %9.1f\n' "$label" "$(column_median "$file" 1)" "$(column_median "$file" 2)" \
        "$(awk -v k="$(column_median "$file" 3)" 'BEGIN { print k / 1024 }')"
done
echo
wizard_ms=$(median < "$work/results/window.wizard")
label_ms=$(median < "$work/results/window.label")
chinese_ms=$(median < "$work/results/window.chinese")
echo "first window mapped, medians of $window_rounds rounds: wizard $wizard_ms ms, bare Qt label $label_ms ms," \
    "the same label with the wizard's Chinese text $chinese_ms ms"

# --- the targets ------------------------------------------------------------
missed=0
# $1 what, $2 measured, $3 limit, $4 how it was measured
check() {
    local verdict=holds
    if ! awk -v m="$2" -v l="$3" 'BEGIN { exit !(m <= l) }'; then
        verdict=MISSED
        missed=$((missed + 1))
    fi
    printf '%-40s %7.3f <= %4.2f  %-6s  %s\n' "$1" "$2" "$3" "$verdict" "$4"
}
# The middle half of the round-by-round ratios of a pair, for the noise.
spread() {
    local values
    values=$(ratios "$@")
    printf 'quartiles %.3f to %.3f' "$(quantile 0.25 <<< "$values")" "$(quantile 0.75 <<< "$values")"
}
r=$work/results
# The highest 1-minute load seen before, between and after the parts.
highest_load=$(printf '%s\n' "$load_before" "${load_after[@]}" | awk '$1 > m { m = $1 } END { print m + 0 }')
echo
echo "targets (set for a load below 2; this run's highest 1-minute load: $highest_load):"
check "4 KiB: library / curl+sync, wall" "$(ratio_median "$r/4K.library" "$r/4K.curl" 1)" 1.00 \
    "median of $small_rounds pairs, $(spread "$r/4K.library" "$r/4K.curl" 1)"
printf '%-40s %7.3f            %s\n' "4 KiB: lib, shared / curl+sync, wall" \
    "$(ratio_median "$r/4K.shared" "$r/4K.curl" 1)" "linked as the Linux wizard is, a yardstick, no target"
check "10 MiB: library / curl+sync, wall" "$(ratio_median "$r/10M.library" "$r/10M.curl" 1)" 0.85 \
    "median of $small_rounds pairs, $(spread "$r/10M.library" "$r/10M.curl" 1)"
check "1 GiB: library / curl+sync, wall" "$(ratio_median "$r/1G.library" "$r/1G.curl" 1)" 0.80 \
    "median of $rounds pairs, $(spread "$r/1G.library" "$r/1G.curl" 1)"
check "1 GiB: library / limit, wall" "$(ratio_median "$r/1G.library" "$r/1G.limit" 1)" 1.10 \
    "median of $rounds rounds, $(spread "$r/1G.library" "$r/1G.limit" 1)"
check "library peak memory, 1 GiB / 10 MiB" \
    "$(awk -v a="$(column_median "$r/1G.library" 3)" -v b="$(column_median "$r/10M.library" 3)" \
        'BEGIN { print a / b }')" 1.05 "medians"
check "first window, wizard / bare Qt label" "$(awk -v a="$wizard_ms" -v b="$label_ms" 'BEGIN { print a / b }')" \
    1.15 "medians of $window_rounds rounds each"
printf '%-40s %7.3f            %s\n' "first window, wizard / label in Chinese" \
    "$(awk -v a="$wizard_ms" -v b="$chinese_ms" 'BEGIN { print a / b }')" "a second yardstick, no target"
loaded=
awk -v l="$highest_load" 'BEGIN { exit !(l < 2) }' || loaded=" (at a load of $highest_load, above the 2 they are set for)"
if ((missed == 0)); then
    echo "every target holds$loaded"
else
    echo "$missed of 6 targets missed$loaded"
    exit 3
fi
