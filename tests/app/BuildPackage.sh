#!/usr/bin/env bash
# The package as README builds it: README's build command in a clean build
# folder, README's install command into a fresh folder (DESTDIR), then the
# Debian package with cpack, checked with lintian (no errors), for its
# installed size, stripped binaries and post-install step, and unpacked
# and configured with dpkg into a root folder of its own.
# Exits 77 (skipped) when dpkg-deb, dpkg-shlibdeps or lintian is missing.
set -u
source_dir=$1
for tool in dpkg-deb dpkg-shlibdeps lintian; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed (the test command installs it)"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*"; exit 1; }

# README, "Install": the build command, then the install command.
build=$work/build
cmake -S "$source_dir" -B "$build" -G Ninja \
  >"$work/configure.log" 2>&1 || { cat "$work/configure.log"; fail "configure"; }
cmake --build "$build" --target corvina >"$work/build.log" 2>&1 || { tail -30 "$work/build.log"; fail "build"; }
DESTDIR=$work/root cmake --install "$build" --prefix /usr >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; fail "README's install command"; }
for file in usr/bin/corvina usr/lib/corvina/corvina usr/lib/corvina/corvina-icmp-helper \
            usr/lib/corvina/whois-servers.lst usr/lib/corvina/Languages/German.crv \
            usr/share/man/man1/corvina.1.gz usr/share/doc/corvina/copyright \
            usr/share/icons/hicolor/48x48/apps/corvina.png; do
  [ -e "$work/root/$file" ] || fail "the install did not put $file in place"
done
grep -q "exec /usr/lib/corvina/corvina" "$work/root/usr/bin/corvina" || fail "the start script"

# The Debian package.
(cd "$build" && cpack >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack"; }
deb=$(ls "$build"/corvina_*_amd64.deb | head -1)
[ -f "$deb" ] || fail "no package"
echo "package: $(basename "$deb"), $(stat -c %s "$deb") bytes"

lintian --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1
errors=$(grep -c '^E:' "$work/lintian.log")
warnings=$(grep -c '^W:' "$work/lintian.log")
echo "lintian: $errors errors, $warnings warnings"
cat "$work/lintian.log"
[ "$errors" -eq 0 ] || fail "lintian reports errors"

# Installed-Size (KiB) against the files the package holds: at least their
# bytes, at most each file rounded up to whole KiB with each folder or link
# taken as a block of 4 KiB (as cpack and du count folders). A program
# counted twice (through a link) would pass that by far.
mkdir "$work/unpacked"
dpkg-deb -x "$deb" "$work/unpacked"
said=$(dpkg-deb -f "$deb" Installed-Size)
bytes=$(find "$work/unpacked" -type f -printf '%s\n' | awk '{ s += $1 } END { print s }')
most=$(find "$work/unpacked" -mindepth 1 -printf '%y %s\n' |
  awk '{ s += ($1 == "f") ? int(($2 + 1023) / 1024) : 4 } END { print s + 1 }')
echo "Installed-Size: $said KiB for $bytes bytes of files (at most $most KiB)"
[ "$said" -ge $(( bytes / 1024 )) ] && [ "$said" -le "$most" ] ||
  fail "Installed-Size $said KiB does not match the files"
for binary in usr/lib/corvina/corvina usr/lib/corvina/corvina-icmp-helper; do
  readelf -S "$work/unpacked/$binary" | grep -qE '\.symtab|\.debug_info' && fail "$binary is not stripped"
done
dpkg-deb -f "$deb" Depends | grep -q "libc6" || fail "Depends does not name libc6"

# The post-install step names the helper where the package puts it.
dpkg-deb -e "$deb" "$work/control"
helper=$(sed -n 's/^  helper="\${DPKG_ROOT:-}\(.*\)"$/\1/p' "$work/control/postinst")
[ -n "$helper" ] && [ -f "$work/unpacked$helper" ] || fail "postinst names $helper, which the package does not hold"

# Installed with dpkg into a root of its own, maintainer scripts included
# (they take the root from DPKG_ROOT); the dependencies are this machine's.
root=$work/dpkg-root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
if dpkg --root="$root" --force-depends --force-script-chrootless -i "$deb" >"$work/dpkg.log" 2>&1; then
  [ -x "$root/usr/lib/corvina/corvina" ] || fail "dpkg did not install the program"
  if command -v getcap >/dev/null; then
    getcap "$root$helper" | grep -q cap_net_raw || fail "the post-install step did not give the helper its capability"
  fi
  echo "installed with dpkg --root"
else
  cat "$work/dpkg.log"
  fail "dpkg could not install the package"
fi
echo "the package builds, passes lintian and installs"
