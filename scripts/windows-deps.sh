#!/usr/bin/env bash
# Installs the MinGW-w64 cross compilers, Wine and what the Windows tests use,
# then cross-builds libsodium, libcurl (Schannel; http, https and ftp) and
# GoogleTest for 64-bit Windows into build/mingw-deps/prefix, from Debian's
# own sources. Idempotent: what is installed or built already is reused.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
deps=$root/build/mingw-deps
prefix=$deps/prefix
host=x86_64-w64-mingw32
jobs=${BRELVO_BUILD_JOBS:-8}

if [[ $(id -u) -eq 0 ]]; then sudo=(); else sudo=(sudo); fi

packages=(
  cmake ninja-build pkg-config g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix
  binutils-mingw-w64-x86-64 wine wine64
  # building libsodium and libcurl from their Debian source packages
  dpkg-dev autoconf automake libtool make
  # GoogleTest's sources for the Windows test programs
  googletest
  # the icon, the tests' display, window manager, clicks and screenshots
  librsvg2-bin imagemagick xvfb openbox xdotool x11-utils fonts-wqy-microhei minisign
  # Authenticode signing (scripts/windows-sign.sh) and its test's certificates
  osslsigncode openssl
)
missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
if ((${#missing[@]} != 0)); then
  echo "Installing: ${missing[*]}"
  "${sudo[@]}" apt-get update -q
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# apt-get source needs deb-src entries: repeat the machine's deb entries.
have_deb_src() {
  grep -qs -E '^[[:space:]]*(deb-src[[:space:]]|Types:.*deb-src)' /etc/apt/sources.list /etc/apt/sources.list.d/*.list \
    /etc/apt/sources.list.d/*.sources
}
if ! have_deb_src; then
  echo "No deb-src entry on this machine: adding /etc/apt/sources.list.d/brelvo-deb-src.* (its deb entries as deb-src) for apt-get source"
  for file in /etc/apt/sources.list.d/*.sources; do
    if [[ -e $file ]]; then sed -e 's/^Types:.*/Types: deb-src/' "$file"; echo; fi
  done >/tmp/brelvo-deb-src.sources
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    if [[ -e $file ]]; then sed -n -E 's/^[[:space:]]*deb([[:space:]].*)$/deb-src\1/p' "$file"; fi
  done >/tmp/brelvo-deb-src.list
  for kind in sources list; do
    if [[ -s /tmp/brelvo-deb-src.$kind ]]; then
      "${sudo[@]}" install -m 644 /tmp/brelvo-deb-src.$kind /etc/apt/sources.list.d/brelvo-deb-src.$kind
    fi
    rm -f /tmp/brelvo-deb-src.$kind
  done
  "${sudo[@]}" apt-get update -q
fi

mkdir -p "$deps/src" "$prefix"
export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig
export CC=$host-gcc-posix CXX=$host-g++-posix

# The unpacked tree of a Debian source package, fetched once.
source_tree() {
  local package=$1
  local tree
  tree=$(find "$deps/src" -maxdepth 1 -type d -name "$package-[0-9]*" | head -n 1)
  if [[ -z $tree ]]; then
    (cd "$deps/src" && apt-get source -q "$package" >/dev/null)
    tree=$(find "$deps/src" -maxdepth 1 -type d -name "$package-[0-9]*" | head -n 1)
  fi
  echo "$tree"
}

if [[ ! -e $prefix/lib/libsodium.a ]]; then
  echo "Cross-building libsodium"
  tree=$(source_tree libsodium)
  (cd "$tree" && ./autogen.sh -s >/dev/null &&
    ./configure -q --host=$host --prefix="$prefix" --disable-shared --enable-static &&
    make -s -j"$jobs" && make -s install) >"$deps/libsodium.log" 2>&1 ||
    { tail -n 40 "$deps/libsodium.log"; exit 1; }
fi

if [[ ! -e $prefix/lib/libcurl.a ]]; then
  echo "Cross-building libcurl with Schannel"
  tree=$(source_tree curl)
  # Debian's last two patches rename the library for its GnuTLS and NSS
  # packages; the plain libcurl is wanted here.
  if [[ ! -e $tree/.brelvo-flavours-removed ]]; then
    for patch in 99_nss 90_gnutls; do
      patch -s -R -p1 -d "$tree" <"$tree/debian/patches/$patch.patch"
    done
    touch "$tree/.brelvo-flavours-removed"
  fi
  (cd "$tree" && autoreconf -fi >/dev/null 2>&1 &&
    ./configure -q --host=$host --prefix="$prefix" --disable-shared --enable-static \
      --with-schannel --without-zlib --without-brotli --without-zstd --without-libpsl \
      --without-libidn2 --without-nghttp2 --without-ngtcp2 --without-nghttp3 --without-librtmp \
      --without-libssh2 --without-libgsasl \
      --enable-http --enable-ftp --disable-file --disable-dict --disable-gopher --disable-imap \
      --disable-ldap --disable-ldaps --disable-mqtt --disable-pop3 --disable-rtsp --disable-smb \
      --disable-smtp --disable-telnet --disable-tftp --disable-manual \
      --enable-ipv6 &&
    make -s -j"$jobs" -C lib && make -s -C lib install && make -s -C include install &&
    install -D -m 644 libcurl.pc "$prefix/lib/pkgconfig/libcurl.pc") >"$deps/curl.log" 2>&1 ||
    { tail -n 40 "$deps/curl.log"; exit 1; }
fi

if [[ ! -e $prefix/lib/libgtest.a ]]; then
  echo "Cross-building GoogleTest"
  cmake -S /usr/src/googletest -B "$deps/googletest" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/MinGW-w64.cmake" -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DBRELVO_MINGW_PREFIX="$prefix" \
    -Dgtest_disable_pthreads=OFF -DBUILD_GMOCK=ON >"$deps/googletest.log" 2>&1 &&
    cmake --build "$deps/googletest" -j"$jobs" >>"$deps/googletest.log" 2>&1 &&
    cmake --install "$deps/googletest" >>"$deps/googletest.log" 2>&1 ||
    { tail -n 40 "$deps/googletest.log"; exit 1; }
fi
