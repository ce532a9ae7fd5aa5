# shellcheck shell=bash
# Sourced by bench/run.sh and bench/paced.sh: their time limit on a command,
# their nginx on 127.0.0.1, and the end of a process of the benchmark's own.

# Runs a command for at most $1 seconds; says so, in the name of the script
# that sourced this, when it took longer.
limited() {
    local seconds=$1
    shift
    local status=0
    timeout -k 10 "$seconds" "$@" || status=$?
    if ((status == 124 || status == 137)); then
        echo "bench/${0##*/}: $1 did not end within $seconds s" >&2
    fi
    return "$status"
}

# Ends a process of the benchmark's own, by force when it does not end in 5 s.
stop() {
    kill "$1" 2> /dev/null || return 0
    for _ in $(seq 50); do
        kill -0 "$1" 2> /dev/null || break
        sleep 0.1
    done
    kill -KILL "$1" 2> /dev/null || true
    wait "$1" 2> /dev/null || true
}

# start_nginx FOLDER ROOT HTTP SERVER: nginx serving the folder ROOT, with
# its configuration, temporary files and log (nginx.log) in FOLDER, the lines
# HTTP in its http block and SERVER in its server block, and /ready answered
# once it serves. It takes a free port of the moment; another program may
# take it first, so a start that fails is tried again on another, three times
# in all. Sets port and nginx_pid; returns 1, showing what nginx said, when
# no start served.
start_nginx() {
    local folder=$1 root=$2 http=$3 server=$4 user_line=
    # Run as root, nginx would serve as "nobody", who may not read the files.
    if ((EUID == 0)); then
        user_line="user root;"
    fi
    mkdir -p "$folder/temp"
    for _ in 1 2 3; do
        port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
        cat > "$folder/nginx.conf" << CONF
daemon off;
$user_line
worker_processes 1;
pid $folder/nginx.pid;
error_log stderr;
events { worker_connections 16; }
http {
    default_type application/octet-stream;
$http
    client_body_temp_path $folder/temp;
    proxy_temp_path $folder/temp;
    fastcgi_temp_path $folder/temp;
    uwsgi_temp_path $folder/temp;
    scgi_temp_path $folder/temp;
    server {
        listen 127.0.0.1:$port;
        root $root;
$server
        location = /ready { return 204; }
    }
}
CONF
        nginx -p "$folder" -c "$folder/nginx.conf" 2> "$folder/nginx.log" &
        nginx_pid=$!
        for _ in $(seq 100); do
            curl -sf --max-time 2 -o /dev/null "http://127.0.0.1:$port/ready" && return 0
            kill -0 "$nginx_pid" 2> /dev/null || break
            sleep 0.05
        done
        stop "$nginx_pid"
        nginx_pid=
    done
    echo "nginx did not start:" >&2
    cat "$folder/nginx.log" >&2
    return 1
}
