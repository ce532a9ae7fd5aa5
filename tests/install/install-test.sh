#!/usr/bin/env bash
# cmake --install --strip as the README shows it, into folders of its own: the
# stripped wizard, its icon, and a desktop entry whose Exec= is the installed
# wizard's absolute path, whatever the prefix; and a staged install (DESTDIR)
# as packages make it, whose Exec= names the final place. The licence goes
# with them, and the uninstall target takes the user's install away again.
#
#   install-test.sh BUILD_FOLDER
set -euo pipefail
build=$1
source=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
    echo "install test: $*" >&2
    exit 1
}

# Installs with the prefix $1 and DESTDIR $2 and expects the Exec= line $3.
check() {
    local prefix=$1 destdir=$2 expected=$3
    DESTDIR=$destdir cmake --install "$build" --prefix "$prefix" --strip >"$work/log" 2>&1 ||
        fail "cmake --install --prefix '$prefix' failed: $(cat "$work/log")"
    local root=$destdir$prefix
    local wizard=$root/bin/brelvo-upgrade
    [[ -x $wizard ]] || fail "no wizard in $root/bin"
    ! readelf -S "$wizard" | grep -q '\.symtab' || fail "the wizard in $root/bin is not stripped"
    [[ -f $root/share/icons/hicolor/scalable/apps/brelvo-upgrade.svg ]] || fail "no icon under $root/share/icons"
    local entry=$root/share/applications/brelvo-upgrade.desktop
    [[ -f $entry ]] || fail "no desktop entry in $root/share/applications"
    local exec_line
    exec_line=$(grep '^Exec=' "$entry")
    [[ $exec_line == "$expected" ]] || fail "with prefix '$prefix' the entry has '$exec_line', not '$expected'"
    cmp -s "$root/share/doc/brelvo-upgrade/LICENSE" "$source/LICENSE" ||
        fail "the licence is not in $root/share/doc/brelvo-upgrade"
}

# A user's own install, where desktops look for entries and icons.
check "$work/home/.local" "" "Exec=\"$work/home/.local/bin/brelvo-upgrade\""

# The uninstall target takes away every file that install put there and
# nothing else: Brelvo.exe, put beside the wizard by hand, stays.
home=$work/home/.local
echo "Brelvo" >"$home/bin/Brelvo.exe"
cmake --build "$build" --target uninstall >"$work/log" 2>&1 || fail "the uninstall failed: $(cat "$work/log")"
left=$(cd "$home" && find . -type f | sort)
[[ $left == "./bin/Brelvo.exe" ]] || fail "the uninstall left '$left' under $home"
! cmake --build "$build" --target uninstall >"$work/log" 2>&1 || fail "a second uninstall found something to remove"
grep -q "nothing to uninstall" "$work/log" || fail "a second uninstall did not say there was nothing: $(cat "$work/log")"
# A package's staged install.
check /usr/local "$work/stage" 'Exec="/usr/local/bin/brelvo-upgrade"'
# A folder whose name the desktop entry must quote and escape.
# shellcheck disable=SC2016 # the dollar and the backquote are the folder's own
check "$work/"'a b$c"d`e%f' "" "Exec=\"$work/"'a b\\$c\\"d\\`e%%f/bin/brelvo-upgrade"'
echo "install test: passed"
