#!/bin/sh
# Runs a command in a network namespace of its own, with loopback only, so
# that nothing it does can reach off this machine:
#   without-network.sh COMMAND [ARGUMENT...]
# Exits 77, which CTest counts as skipped, where the machine allows no such
# namespace (a container that forbids user namespaces, for one).
if ! unshare --map-root-user --net true 2>/dev/null; then
    echo "without-network.sh: no network namespace can be made here; not run" >&2
    exit 77
fi
exec unshare --map-root-user --net sh -c 'PATH=$PATH:/usr/sbin:/sbin ip link set lo up && exec "$@"' sh "$@"
