#!/usr/bin/env bash
# Downloads the same file from a local nginx (127.0.0.1 only) through the
# transfer library and with the curl command line, alternating, and prints
# the median of the time ratios and the library's peak memory, for a 10 MiB
# and a 1 GiB file. The curl download is followed by a sync of its file, as
# the library syncs what it installs.
#
# Usage: bench/transfer-benchmark.sh [BUILD_FOLDER]   (default build/default)
# with transfer_benchmark_driver built there; RUNS=n sets the runs per size.
set -euo pipefail
export LC_ALL=C

build=$(realpath "${1:-build/default}")
runs=${RUNS:-5}
driver=$build/bench/transfer_benchmark_driver
key=$build/bench/keys/update.key
if [[ ! -x $driver || ! -f $key ]]; then
    echo "build transfer_benchmark_driver in $build first" >&2
    exit 1
fi

work=$(mktemp -d)
nginx_pid=
cleanup() {
    if [[ -n $nginx_pid ]]; then
        kill "$nginx_pid" && wait "$nginx_pid" || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work"/{www,library,curl,nginx/temp}

# Run as root, nginx would serve as "nobody", who may not read the files.
user_line=
if ((EUID == 0)); then
    user_line="user root;"
fi
port=$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
cat > "$work/nginx/nginx.conf" <<CONF
daemon off;
$user_line
worker_processes 1;
pid $work/nginx/nginx.pid;
events { worker_connections 16; }
http {
    access_log off;
    default_type application/octet-stream;
    sendfile on;
    client_body_temp_path $work/nginx/temp;
    proxy_temp_path $work/nginx/temp;
    fastcgi_temp_path $work/nginx/temp;
    uwsgi_temp_path $work/nginx/temp;
    scgi_temp_path $work/nginx/temp;
    server {
        listen 127.0.0.1:$port;
        root $work/www;
        location = /ready { return 204; }
    }
}
CONF
nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" -e stderr &
nginx_pid=$!
for _ in $(seq 100); do
    curl -sf -o /dev/null "http://127.0.0.1:$port/ready" && break
    sleep 0.05
done

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# Runs a command, its output into $work/output, and prints its wall time in seconds.
timed() {
    local start=$EPOCHREALTIME
    "$@" > "$work/output"
    awk -v end="$EPOCHREALTIME" -v start="$start" 'BEGIN { print end - start }'
}
with_curl() { curl -sS -o "$2" "$1" && sync "$2"; }

printf '%-5s %11s %9s %7s %16s\n' size library-s curl-s ratio peak-memory-KiB
for size in 10M 1G; do
    file=$work/www/Brelvo-$size.exe
    head -c "$size" /dev/urandom > "$file"
    minisign -S -s "$key" -m "$file" > /dev/null
    url=http://127.0.0.1:$port/Brelvo-$size.exe
    library_times=() curl_times=() ratios=() peak=0
    for run in $(seq "$runs"); do
        rm -f "$work"/library/* "$work"/curl/*
        # Alternate which goes first, so that neither always meets the warmer cache.
        if ((run % 2)); then
            library_time=$(timed "$driver" "$url" "$work/library")
            memory=$(awk '/^peak-memory-kib/ { print $2 }' "$work/output")
            curl_time=$(timed with_curl "$url" "$work/curl/Brelvo-$size.exe")
        else
            curl_time=$(timed with_curl "$url" "$work/curl/Brelvo-$size.exe")
            library_time=$(timed "$driver" "$url" "$work/library")
            memory=$(awk '/^peak-memory-kib/ { print $2 }' "$work/output")
        fi
        cmp -s "$file" "$work/library/Brelvo-$size.exe" || { echo "the library's copy differs" >&2; exit 1; }
        library_times+=("$library_time")
        curl_times+=("$curl_time")
        ratios+=("$(awk -v a="$library_time" -v b="$curl_time" 'BEGIN { print a / b }')")
        ((memory > peak)) && peak=$memory
    done
    printf '%-5s %11.3f %9.3f %7.3f %16d\n' "$size" \
        "$(printf '%s\n' "${library_times[@]}" | median)" "$(printf '%s\n' "${curl_times[@]}" | median)" \
        "$(printf '%s\n' "${ratios[@]}" | median)" "$peak"
    rm -f "$file" "$file.minisig"
done
