#!/usr/bin/env bash
# Installs the build into a fresh prefix and meets it as another project does.
#   layout:       the prefix holds the program and the three shared libraries
#                 with versioned sonames and run paths into the prefix, the
#                 headers, and nothing of the tests or static helpers.
#   pkgconfig:    a program built with the flags of pkg-config alone runs.
#   find_package: a CMake project using QV::ZIrur and QV::SendMail runs.
#   debian:       cpack builds a Debian package that depends on Qt, libcurl
#                 HarfBuzz's subsetter and libdeflate, and the program unpacked from it
#                 finds every library.
# usage: install_consumer.sh <build dir> <way> <probe.cpp>
set -euo pipefail
build="$1" way="$2" probe="$3"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
fail() {
  echo "FAIL: $*"
  exit 1
}

prefix="$tmp/prefix"
cmake --install "$build" --prefix "$prefix" >"$tmp/install.log" ||
  { cat "$tmp/install.log"; fail "cmake --install"; }
pc="$(find "$prefix" -name QV_ZIrur.pc)"
[ -n "$pc" ] || fail "no QV_ZIrur.pc installed"
libdir="$(dirname "$(dirname "$pc")")"
# The probe is built from a copy outside the source tree, so that only the
# installed headers can satisfy its includes.
cp "$probe" "$tmp/probe.cpp"
# Nothing but the run paths may lead the loader to the libraries.
unset LD_LIBRARY_PATH
export QT_QPA_PLATFORM=offscreen

# One entry of the dynamic section: dynamic <file> SONAME|RUNPATH|NEEDED
dynamic() { readelf -d "$1" | sed -n "s/.*($2).*\[\(.*\)\]/\1/p"; }
# shellcheck disable=SC2016  # the loader's token, not a shell variable
origin='$ORIGIN'

# libX.so -> libX.so.1 (the soname) -> libX.so.1.0.0, which finds its
# neighbours through its own folder.
check_library() {
  local lib="$1" file="$libdir/$1.so"
  [ -f "$file.1.0.0" ] || fail "$lib.so.1.0.0 missing"
  [ "$(readlink "$file.1")" = "$lib.so.1.0.0" ] || fail "$lib.so.1 is no link to $lib.so.1.0.0"
  [ "$(readlink "$file")" = "$lib.so.1" ] || fail "$lib.so is no link to $lib.so.1"
  [ "$(dynamic "$file" SONAME)" = "$lib.so.1" ] || fail "$lib: soname $(dynamic "$file" SONAME)"
  [ "$(dynamic "$file" RUNPATH)" = "$origin" ] || fail "$lib: run path $(dynamic "$file" RUNPATH)"
}

check_layout() {
  [ "$(ls "$prefix/bin")" = QV_DAvudOdi ] || fail "bin/ holds more than the program: $(ls "$prefix/bin")"
  [ -z "$(find "$prefix" -name '*.a')" ] || fail "static libraries installed: $(find "$prefix" -name '*.a')"
  local lib
  for lib in libqv_platform libQV_ZIrur libQV_SendMail; do
    check_library "$lib"
  done
  local program="$prefix/bin/QV_DAvudOdi"
  [ "$(dynamic "$program" RUNPATH)" = "$origin:$origin/../lib" ] ||
    fail "program: run path $(dynamic "$program" RUNPATH)"
  local needed
  needed="$(dynamic "$program" NEEDED)"
  for lib in libQV_ZIrur.so.1 libQV_SendMail.so.1 libqv_platform.so.1; do
    grep -qx "$lib" <<<"$needed" || fail "program does not need $lib at load time: $needed"
  done
  # Every library resolves inside the prefix or on the system, never in the build tree.
  ldd "$program" >"$tmp/ldd.txt"
  ! grep -q "not found" "$tmp/ldd.txt" || { cat "$tmp/ldd.txt"; fail "a library is not found"; }
  ! grep -qF "$build" "$tmp/ldd.txt" || { cat "$tmp/ldd.txt"; fail "the program loads from the build tree"; }
  local headers
  headers="$(find "$prefix/include/QV" -type f -printf '%f\n' | sort | tr '\n' ' ')"
  [ "$headers" = "QvBoundary.h QvBstr.h QvErrorSlot.h uQV_Dll.h uQV_SendMailIntf.h uQV_ZIrurIntf.h " ] ||
    fail "installed headers: $headers"
}

build_with_pkgconfig() {
  export PKG_CONFIG_PATH="$libdir/pkgconfig"
  local flags
  flags="$(pkg-config --cflags --libs QV_ZIrur QV_SendMail)" || fail "pkg-config"
  # shellcheck disable=SC2086  # the flags are words
  g++ -std=c++20 -Wall -Wextra -Wpedantic -Werror "$tmp/probe.cpp" -o "$tmp/probe" $flags ||
    fail "building with: $flags"
}

build_with_find_package() {
  mkdir "$tmp/consumer"
  mv "$tmp/probe.cpp" "$tmp/consumer/"
  cat >"$tmp/consumer/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(probe LANGUAGES CXX)
set(CMAKE_CXX_STANDARD 20)
find_package(QV_ZIrur 1.0 REQUIRED)
find_package(QV_SendMail 1.0 REQUIRED)
add_executable(probe probe.cpp)
target_compile_options(probe PRIVATE -Wall -Wextra -Wpedantic -Werror)
target_link_libraries(probe PRIVATE QV::ZIrur QV::SendMail)
CMAKE
  cmake -S "$tmp/consumer" -B "$tmp/consumer/build" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF >"$tmp/configure.log" 2>&1 ||
    { cat "$tmp/configure.log"; fail "configuring the consumer"; }
  grep -q "^QV_ZIrur_DIR:PATH=$prefix/" "$tmp/consumer/build/CMakeCache.txt" ||
    fail "QV_ZIrur was not found in the prefix: $(grep '^QV_ZIrur_DIR' "$tmp/consumer/build/CMakeCache.txt")"
  cmake --build "$tmp/consumer/build" >"$tmp/build.log" 2>&1 ||
    { cat "$tmp/build.log"; fail "building the consumer"; }
  mv "$tmp/consumer/build/probe" "$tmp/probe"
}

run_probe() {
  local out
  out="$("$tmp/probe" 2>&1)" || fail "the probe failed: $out"
  [ "$out" = OK ] || fail "the probe said: $out"
}

check_debian_package() {
  cpack --config "$build/CPackConfig.cmake" -G DEB -B "$tmp/package" >"$tmp/cpack.log" 2>&1 ||
    { cat "$tmp/cpack.log"; fail "cpack -G DEB"; }
  local deb
  deb="$(find "$tmp/package" -maxdepth 1 -name 'qv-davudodi_*.deb')"
  [ -n "$deb" ] || fail "no package built: $(ls "$tmp/package")"
  local depends names dep
  depends="$(dpkg-deb -f "$deb" Depends)"
  names="$(tr ',' '\n' <<<"$depends" | sed 's/^ *//; s/ .*//')"
  for dep in libqt6widgets6 libqt6gui6 libqt6core6 libcurl4 libharfbuzz-subset0 libdeflate0 libstdc++6; do
    grep -qxF "$dep" <<<"$names" || fail "the package does not depend on $dep: $depends"
  done
  dpkg-deb -x "$deb" "$tmp/root"
  local file
  for file in usr/bin/QV_DAvudOdi usr/lib/libQV_ZIrur.so.1 usr/lib/libQV_SendMail.so.1 \
    usr/lib/libqv_platform.so.1 usr/include/QV/uQV_Dll.h usr/lib/pkgconfig/QV_ZIrur.pc \
    usr/lib/cmake/QV_SendMail/QV_SendMailConfig.cmake; do
    [ -e "$tmp/root/$file" ] || fail "the package lacks $file"
  done
  ldd "$tmp/root/usr/bin/QV_DAvudOdi" >"$tmp/ldd.txt"
  ! grep -q "not found" "$tmp/ldd.txt" || { cat "$tmp/ldd.txt"; fail "a library is not found"; }
  grep -q "libQV_ZIrur.so.1 => $tmp/root/usr/" "$tmp/ldd.txt" ||
    { cat "$tmp/ldd.txt"; fail "the program does not load the packaged editor library"; }
}

case "$way" in
layout) check_layout ;;
pkgconfig) build_with_pkgconfig && run_probe ;;
find_package) build_with_find_package && run_probe ;;
debian) check_debian_package ;;
*) fail "unknown way: $way" ;;
esac
echo "ok: $way"
