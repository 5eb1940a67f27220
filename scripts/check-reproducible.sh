#!/usr/bin/env bash
# check-reproducible.sh [COMMIT]
# Builds the release of COMMIT (default HEAD) twice, from two clones in
# folders of different names and depths, one after the other (so at
# different times), with different umasks and time zones, and compares:
#   - every file of the two dist/release folders, byte for byte (the zips,
#     the MSIs, SHA256SUMS);
#   - every file inside the zips (the programs, the manual, .dep, the INF);
#   - no file of either release, or inside its zips, holds the folder it
#     was built in;
#   - every program's PE time stamp is 0.
# Unsigned releases: a signature carries its own signing time. Prints the
# time each build took; exit status 1 on any difference.
#
# TAVO_REPRO_WORK names the folder for the two clones (default: a new one
# under /tmp, removed at the end).
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
commit=$(git -C "$root" rev-parse "${1:-HEAD}") || exit 1
work=${TAVO_REPRO_WORK:-}
if [[ -z $work ]]; then
  work=$(mktemp -d /tmp/tavo-reproducible.XXXXXX)
  trap 'rm -rf "$work"' EXIT
fi
jobs=${JOBS:-$(nproc)}
first=$work/a
second=$work/second/clone-in-a-deeper-folder
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

build() {  # build DIR UMASK TZ
  local dir=$1 started=$SECONDS
  rm -rf "$dir"
  git clone -q "$root" "$dir" && git -C "$dir" checkout -q "$commit" || return 1
  # No signing variables from the caller's environment: the unsigned release.
  (cd "$dir" && umask "$2" && env -u TAVO_SIGN_CERT -u TAVO_SIGN_KEY -u TAVO_SIGN_PKCS12 \
     -u SOURCE_DATE_EPOCH TZ="$3" make release JOBS="$jobs" >"$dir.log" 2>&1) ||
    { tail -n 30 "$dir.log"; return 1; }
  echo "built $dir in $((SECONDS - started)) s"
}

echo "reproducible: $commit"
build "$first" 022 UTC || { echo "FAILED: the first build"; exit 1; }
build "$second" 077 Asia/Shanghai || { echo "FAILED: the second build"; exit 1; }

a=$first/dist/release b=$second/dist/release
names_a=$(cd "$a" && ls) names_b=$(cd "$b" && ls)
[[ $names_a == "$names_b" ]] || fail "the releases hold different files: [$names_a] [$names_b]"
for name in $names_a; do
  if cmp -s "$a/$name" "$b/$name"; then echo "same: $name"; else fail "$name differs"; fi
done

# What the release holds: per processor a zip and an MSI named
# NAME-VERSION-ARCH, and SHA256SUMS that checks them; each zip unpacks into
# one folder of that name holding the package.
version=$(sed -n 's/^project(tavo_printer_tool VERSION \([0-9.]*\).*/\1/p' "$first/CMakeLists.txt")
for arch in x86 x64; do
  for ext in zip msi; do
    [[ -f $a/TavoSetup-$version-$arch.$ext ]] || fail "no TavoSetup-$version-$arch.$ext in the release"
  done
  listing=$(python3 -c 'import sys, zipfile; print("\n".join(sorted(zipfile.ZipFile(sys.argv[1]).namelist())))' \
    "$a/TavoSetup-$version-$arch.zip" 2>/dev/null)
  top=TavoSetup-$version-$arch
  expected=$(printf '%s\n' "$top/" "$top/.dep" "$top/TavoSetup.exe" "$top/data/" "$top/data/install32.exe" \
    "$top/data/install64.exe" "$top/data/oemprnt.inf" "$top/data/说明书.docx" "$top/tavoctl.exe" | LC_ALL=C sort)
  [[ $(LC_ALL=C sort <<<"$listing") == "$expected" ]] || fail "$top.zip holds: $(tr '\n' ' ' <<<"$listing")"
done
(cd "$a" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not check the release"

for side in "$first" "$second"; do
  unpacked=$side.unpacked
  rm -rf "$unpacked"
  mkdir -p "$unpacked"
  for zip in "$side"/dist/release/*.zip; do
    (cd "$unpacked" && python3 -m zipfile -e "$zip" .) || fail "cannot unpack $zip"
  done
  for dir in "$first" "$second"; do
    if grep -r -a -l -F "$dir" "$side/dist/release" "$unpacked" >"$work/paths.txt"; then
      fail "$(wc -l <"$work/paths.txt") file(s) of $side hold the build folder $dir: $(head -n 3 "$work/paths.txt" | tr '\n' ' ')"
    fi
  done
  while IFS= read -r -d '' exe; do
    stamp=$(python3 -c 'import struct,sys; d=open(sys.argv[1],"rb").read(); pe=struct.unpack_from("<I",d,0x3C)[0]; print(struct.unpack_from("<I",d,pe+8)[0])' "$exe")
    [[ $stamp == 0 ]] || fail "$exe has the PE time stamp $stamp"
  done < <(find "$unpacked" -name '*.exe' -print0)
done
if diff -r "$first.unpacked" "$second.unpacked" >"$work/unpacked.diff"; then
  echo "same: every file inside the zips ($(find "$first.unpacked" -type f | wc -l) files)"
else
  fail "files inside the zips differ: $(head -n 5 "$work/unpacked.diff")"
fi

echo "$failures difference(s)"
((failures == 0))
