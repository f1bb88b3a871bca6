#!/usr/bin/env bash
# Builds the Debian package from a clean build-package/ with Debian's
# hardening flags, and checks it with lintian (errors fail):
# `scripts/package.sh` leaves build-package/velk_<version>_<arch>.deb.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${VELK_SKIP_INSTALL:-}" != 1 ]; then bash scripts/install-deps.sh package; fi
build=build-package
rm -rf "$build"
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
CXXFLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
    LDFLAGS="$(dpkg-buildflags --get LDFLAGS)" \
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DVELK_TESTS=OFF
cmake --build "$build" -j"$(nproc)" --target velk
(cd "$build" && cpack -G DEB)
deb=$(ls "$build"/velk_*.deb)
version=$(dpkg-deb -f "$deb" Version)
logged=$(dpkg-parsechangelog -l packaging/changelog -S Version)
if [ "$logged" != "$version" ]; then
    echo "packaging/changelog ends at $logged, the package is $version: add an entry" >&2
    exit 1
fi
mandoc -Tlint -W warning man/velk.1
lintian --fail-on error --info "$deb"
echo "built $deb"
