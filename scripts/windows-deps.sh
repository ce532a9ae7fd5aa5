#!/usr/bin/env bash
# Installs the MinGW-w64 cross compilers and cross-builds libsodium, libcurl
# (Schannel; http, https and ftp) and libzstd's decoder for Windows from
# Debian's own sources: what brelvo-upgrade.exe needs. With --tests, also Wine, what the
# Windows tests use, and GoogleTest cross-built. Idempotent. With
# --packages-only it installs the packages (and the deb-src entry) and builds
# nothing: .ci/run does that first, so that the builds can go on beside other
# work that uses apt or Wine.
#
#   windows-deps.sh [--tests] [--packages-only] [x86_64|i686]
#
# The processor is x86_64 (64-bit Windows, the default) or i686 (32-bit
# Windows, whose tests need Wine's 32-bit half: wine32, of Debian's i386
# architecture, which this adds to dpkg's).
#
# The libraries are built once per machine into a cache outside the clone
# (BRELVO_CACHE, by default $XDG_CACHE_HOME/brelvo or ~/.cache/brelvo), one
# folder per library keyed by the target, its source version, the compiler's
# and the MinGW-w64 run time's versions and the recipe below; the clone links
# them from build/mingw-deps/<target>/. A fresh clone thus reuses them.
set -euo pipefail
tests=0 packages_only=0 processor=x86_64
for argument in "$@"; do
  case $argument in
    --tests) tests=1 ;;
    --packages-only) packages_only=1 ;;
    x86_64 | i686) processor=$argument ;;
    *) echo "usage: windows-deps.sh [--tests] [--packages-only] [x86_64|i686]" >&2; exit 2 ;;
  esac
done
cd "$(dirname "$0")/.."
host=$processor-w64-mingw32
deps=$PWD/build/mingw-deps/$host
cache=${BRELVO_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/brelvo}/mingw-deps/$host
jobs=${BRELVO_BUILD_JOBS:-$(nproc)}
# Debian names the packages of a target by its processor, x86_64 as x86-64.
arch=${host%%-*}
arch=${arch//_/-}

if [[ $(id -u) -eq 0 ]]; then sudo=(); else sudo=(sudo); fi
# Another apt-get (unattended upgrades, a second build) may hold apt's locks.
apt_get=(apt-get -o DPkg::Lock::Timeout=600)

packages=(
  cmake ninja-build pkg-config g++-mingw-w64-$arch-posix gcc-mingw-w64-$arch-posix
  binutils-mingw-w64-$arch
  # building libsodium, libcurl and libzstd from their Debian source
  # packages
  dpkg-dev autoconf automake libtool make
  # the icon
  librsvg2-bin icoutils
  # Authenticode signing of the exe (scripts/windows-sign.sh)
  osslsigncode
)
if ((tests)); then
  packages+=(
    wine wine64
    # GoogleTest's sources for the Windows test programs
    googletest
    # the tests' display, window manager, clicks and screenshots, their
    # signatures, patches, servers and certificates
    xvfb openbox xdotool x11-utils imagemagick fonts-wqy-microhei minisign zstd python3 python3-pyftpdlib openssl
  )
  if [[ $processor == i686 ]]; then
    packages+=(wine32:i386)
    if ! dpkg --print-foreign-architectures | grep -qx i386; then
      echo "Adding the i386 architecture to dpkg's, for wine32"
      "${sudo[@]}" dpkg --add-architecture i386
    fi
  fi
fi
bash scripts/install-packages.sh windows-deps.sh "${packages[@]}"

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
  "${sudo[@]}" "${apt_get[@]}" update -q
fi
if ((packages_only)); then
  exit 0
fi

export CC=$host-gcc-posix CXX=$host-g++-posix

# The version of a Debian source package that apt-get source would fetch.
source_version() {
  apt-get source --print-uris -qq "$1" | sed -n "s/.* $1_\(.*\)\.dsc .*/\1/p"
}

# The newest version of a source package whose files an archive of this
# machine serves: a mirror may carry a security update's packages, but not
# its sources.
served_source_version() {
  local version uri probe
  probe=$(mktemp -d)
  for version in $(apt-cache showsrc "$1" | sed -n 's/^Version: //p' | sort -u -r -V); do
    uri=$(apt-get source --print-uris -qq "$1=$version" | sed -n "s/^'\([^']*\.dsc\)'.*/\1/p" | head -n 1)
    # Through apt's own fetcher, with its proxy settings.
    if [[ -n $uri ]] && /usr/lib/apt/apt-helper download-file "$uri" "$probe/dsc" >/dev/null 2>&1; then
      echo "$version"
      break
    fi
  done
  rm -rf "$probe"
}

# Each recipe builds in the current folder, its sources fetched there, and
# installs into DESTDIR under the prefix it is given.
build_libsodium() {
  local prefix=$1
  apt-get source -q "libsodium=$2"
  cd libsodium-[0-9]*/
  ./autogen.sh -s
  # Minimal: it keeps Ed25519, BLAKE2b and base64, and leaves out only what
  # the wizard never calls (password hashing, further boxes and streams).
  ./configure -q --host="$host" --prefix="$prefix" --disable-shared --enable-static --enable-minimal
  make -s -j"$jobs"
  make -s install DESTDIR="$DESTDIR"
}

build_curl() {
  local prefix=$1
  apt-get source -q "curl=$2"
  cd curl-[0-9]*/
  # Debian's last two patches rename the library for its GnuTLS and NSS
  # packages; the plain libcurl is wanted here.
  for patch in 99_nss 90_gnutls; do
    patch -s -R -p1 <"debian/patches/$patch.patch"
  done
  autoreconf -fi
  ./configure -q --host="$host" --prefix="$prefix" --disable-shared --enable-static \
    --with-schannel --without-zlib --without-brotli --without-zstd --without-libpsl \
    --without-libidn2 --without-nghttp2 --without-ngtcp2 --without-nghttp3 --without-librtmp \
    --without-libssh2 --without-libgsasl \
    --enable-http --enable-ftp --disable-file --disable-dict --disable-gopher --disable-imap \
    --disable-ldap --disable-ldaps --disable-mqtt --disable-pop3 --disable-rtsp --disable-smb \
    --disable-smtp --disable-telnet --disable-tftp --disable-manual \
    --enable-ipv6
  make -s -j"$jobs" -C lib
  make -s -C lib install DESTDIR="$DESTDIR"
  make -s -C include install DESTDIR="$DESTDIR"
  install -D -m 644 libcurl.pc "$DESTDIR$prefix/lib/pkgconfig/libcurl.pc"
}

# The decoder alone, without the legacy formats: the wizard decodes patches
# and compressed updates, and makes none.
build_zstd() {
  local prefix=$1
  apt-get source -q "libzstd=$2"
  cd libzstd-[0-9]*/
  local modules=(ZSTD_LIB_COMPRESSION=0 ZSTD_LIB_DICTBUILDER=0 ZSTD_LIB_DEPRECATED=0 ZSTD_LEGACY_SUPPORT=0)
  make -s -j"$jobs" -C lib libzstd.a "${modules[@]}" CC="$CC" AR="$host-ar"
  make -s -C lib install-static install-includes install-pc "${modules[@]}" PREFIX="$prefix" DESTDIR="$DESTDIR"
}

build_googletest() {
  local prefix=$1
  cmake -S /usr/src/googletest -B googletest -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_SYSTEM_PROCESSOR="${host%%-*}" \
    -DCMAKE_C_COMPILER="$CC" -DCMAKE_CXX_COMPILER="$CXX" -DCMAKE_INSTALL_PREFIX="$prefix" \
    -Dgtest_disable_pthreads=OFF -DBUILD_GMOCK=ON
  cmake --build googletest -j"$jobs"
  DESTDIR=$DESTDIR cmake --install googletest
}

toolchain="gcc-$(dpkg-query -W -f='${Version}' "gcc-mingw-w64-$arch-posix")"
toolchain+="_crt-$(dpkg-query -W -f='${Version}' "mingw-w64-$arch-dev")"

# Links build/mingw-deps/<target>/NAME to the cache's build of library NAME
# from source version VERSION, building it first when the cache has none. The
# build runs under a lock, so that concurrent runs build it once, into a
# folder of its own that is renamed into place when complete: a build that
# fails or is killed leaves nothing that a later run would take for done.
cached_library() {
  local name=$1 version=$2
  if [[ -z $version ]]; then
    echo "$name: no version of its sources is known to apt" >&2
    exit 1
  fi
  local recipe
  recipe=$(declare -f "build_$name" | sha256sum | cut -c 1-12)
  local entry=$cache/$name/${version//:/_}_${toolchain}_$recipe
  mkdir -p "$cache/$name" "$deps"
  if [[ -d $entry ]]; then
    echo "$name: reused from the cache ($entry)"
  else
    local lock
    exec {lock}>"$entry.lock"
    flock "$lock"
    if [[ -d $entry ]]; then
      echo "$name: built by a concurrent run, reused from the cache ($entry)"
    else
      # Holding the lock, any unfinished build of this entry is a dead run's.
      rm -rf "$entry".partial.*
      echo "$name: cross-building $version into the cache ($entry)"
      local work
      work=$(mktemp -d "$entry.partial.XXXXXX")
      # In the background, so that set -e holds inside the recipe.
      (cd "$work" && DESTDIR=$work/stage "build_$name" "$entry" "$version") >"$work/build.log" 2>&1 &
      if ! wait $!; then
        tail -n 40 "$work/build.log"
        echo "$name: the build failed; its log is $work/build.log" >&2
        exit 1
      fi
      mv "$work/build.log" "$work/stage$entry/"
      mv "$work/stage$entry" "$entry"
      rm -rf "$work"
    fi
    exec {lock}>&-
  fi
  ln -sfn "$entry" "$deps/$name"
}

# The versions first, one after another, each asked again when apt answered
# nothing: beside other apt commands its answer has once come back empty.
version_of() {
  local version try
  for try in 1 2 3; do
    version=$("$@")
    [[ -z $version ]] || break
    sleep 2
  done
  echo "$version"
}
sodium_version=$(version_of source_version libsodium)
curl_version=$(version_of source_version curl)
zstd_version=$(version_of served_source_version libzstd)
# The builds side by side: most of each is a configure script that runs one
# check at a time.
builds=()
cached_library libsodium "$sodium_version" &
builds+=($!)
cached_library curl "$curl_version" &
builds+=($!)
cached_library zstd "$zstd_version" &
builds+=($!)
if ((tests)); then
  cached_library googletest "$(dpkg-query -W -f='${Version}' googletest)" &
  builds+=($!)
fi
failed=0
for build in "${builds[@]}"; do
  wait "$build" || failed=1
done
exit $failed
