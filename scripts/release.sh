#!/usr/bin/env bash
# release.sh: what `make release` runs. Builds the 32-bit and the 64-bit
# package (build/win32-release, build/win64-release, as make package and
# make package-x64 do), signs their programs when a certificate is
# configured, and writes dist/release/:
#
#   NAME-VERSION-x86.zip   the 32-bit package (the one that runs on every Windows)
#   NAME-VERSION-x64.zip   the 64-bit package
#   NAME-VERSION-x86.msi   the 32-bit package as a per-machine MSI
#   NAME-VERSION-x64.msi   the 64-bit package as a per-machine MSI (64-bit Windows)
#   SHA256SUMS             sha256sum's lines for the four
#
# NAME is TAVO_RELEASE_NAME (TavoSetup), VERSION the CMake project's version.
# Reproducible: every time stamp is SOURCE_DATE_EPOCH, by default the last
# commit's time, so the same commit gives the same bytes (unsigned; a
# signature carries its own signing time).
#
# Environment: CMAKE_ARGS (more cache settings for both builds), JOBS, and
# the signing variables of package/sign_release.sh (docs/release.md).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=${JOBS:-$(nproc)}
read -r -a cmake_args <<<"${CMAKE_ARGS:-}"
python=/usr/bin/python3
[[ -x $python ]] || python=python3

if [[ -z ${SOURCE_DATE_EPOCH:-} ]]; then
  SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct 2>/dev/null || true)
  [[ -n $SOURCE_DATE_EPOCH ]] || { echo "release: no commit to take the time from; set SOURCE_DATE_EPOCH" >&2; exit 1; }
fi
export SOURCE_DATE_EPOCH TZ=UTC LC_ALL=C.UTF-8
umask 022

for tool in wixl msibuild faketime; do
  command -v $tool >/dev/null || { echo "release: $tool is missing (scripts/setup.sh installs it)" >&2; exit 1; }
done

dist=$root/dist/release
stage=$root/dist/release-stage
rm -rf "$dist" "$stage"
mkdir -p "$dist" "$stage"

cache() {  # cache BUILD NAME: a cache variable's value
  sed -n "s/^$2:[A-Z]*=//p" "$1/CMakeCache.txt" | head -n 1
}

signed=unknown
for arch in x86 x64; do
  if [[ $arch == x86 ]]; then build=build/win32-release toolchain=mingw-i686; else build=build/win64-release toolchain=mingw-x86_64; fi
  echo "=== release: $arch package in $build"
  mkdir -p "$build"
  cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/$toolchain.cmake" \
    -DCMAKE_BUILD_TYPE=Release "${cmake_args[@]}" >"$build.release-configure.log"
  cmake --build "$build" --target demo_package -j "$jobs" >"$build.release-build.log" 2>&1 ||
    { tail -n 40 "$build.release-build.log"; exit 1; }
  version=$(cache "$build" CMAKE_PROJECT_VERSION)
  name=$(cache "$build" TAVO_RELEASE_NAME)
  base=$name-$version-$arch
  cp -R "$build/demo-package" "$stage/$base"

  # The programs are signed before they are packed: the zip and the MSI
  # carry the signed files.
  programs=()
  while IFS= read -r -d '' exe; do programs+=("$exe"); done \
    < <(find "$stage/$base" -name '*.exe' -print0 | sort -z)
  export TAVO_SIGN_NAME=${TAVO_SIGN_NAME:-$(cache "$build" TAVO_PRODUCT)}
  export TAVO_SIGN_URL=${TAVO_SIGN_URL:-$(cache "$build" TAVO_WEBSITE)}
  status=0
  package/sign_release.sh "${programs[@]}" || status=$?
  case $status in
    0) signed=yes ;;
    3) signed=no ;;
    *) exit 1 ;;
  esac

  "$python" package/make_zip.py "$stage/$base" "$base" "$dist/$base.zip"
  "$python" package/make_msi.py --package "$stage/$base" --arch "$arch" --version "$version" \
    --maker "$(cache "$build" TAVO_MAKER)" --product "$(cache "$build" TAVO_PRODUCT)" \
    --website "$(cache "$build" TAVO_WEBSITE)" --epoch "$SOURCE_DATE_EPOCH" --output "$dist/$base.msi" >/dev/null
  if [[ $signed == yes ]]; then
    package/sign_release.sh "$dist/$base.msi"
  fi
done
rm -rf "$stage"

(cd "$dist" && find . -maxdepth 1 -type f \( -name "*.zip" -o -name "*.msi" \) -printf "%f\n" | LC_ALL=C sort | xargs sha256sum -- >SHA256SUMS)
echo "=== release: $dist (SOURCE_DATE_EPOCH $SOURCE_DATE_EPOCH)"
(cd "$dist" && ls -l)
if [[ $signed == yes ]]; then
  echo "release: signed (Authenticode, SHA-256): every program and both MSIs"
else
  echo "release: UNSIGNED: no certificate configured (TAVO_SIGN_CERT and TAVO_SIGN_KEY, or TAVO_SIGN_PKCS12;"
  echo "         docs/release.md). Windows warns before it runs an unsigned setup program."
fi
