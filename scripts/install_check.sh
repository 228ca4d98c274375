#!/usr/bin/env bash
# Installs pathscore from a build folder and runs the installed example with the installed program, in a
# folder of its own, to a finished run (exit code 0, error report status SUCCESS); checks the installed
# manual page (rendered without a warning), --version, the copyright file, the user guide, the helpers
# pathscore-generate and pathscore-inject, and that the installation (or the
# package) was made under umask 0000 and still has no file or folder that group or others may write.
#
# Usage: scripts/install_check.sh [--deb [--system]] BUILD_DIR
#   (default)  cmake --install BUILD_DIR into a scratch prefix
#   --deb      build the Debian package with CPack (BUILD_DIR/package/pathscore_<version>_<arch>.deb), check
#              that apt can resolve its dependencies, and unpack it into a scratch root
#   --system   with --deb: install the package into this machine with apt (for CI, a fresh machine)
set -euo pipefail
cd "$(dirname "$0")/.."
mode=cmake
system=false
while [ $# -gt 1 ]; do
  case "$1" in
    --deb) mode=deb ;;
    --system) system=true ;;
    *) echo "install_check: unknown option $1" >&2; exit 1 ;;
  esac
  shift
done
build=$(cd "${1:?usage: scripts/install_check.sh [--deb [--system]] BUILD_DIR}" && pwd)

scratch=$(mktemp -d /tmp/pathscore_install.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
root=$scratch/root

case "$mode" in
  cmake)
    (umask 0000 && cmake --install "$build" --prefix "$root/usr") >/dev/null
    writable=$(find "$root/usr" -perm /022 ! -type l)
    [ -z "$writable" ] || { echo "install_check: installed under umask 0000, these may be written by others: $writable" >&2; exit 1; }
    ;;
  deb)
    rm -rf "$build/package"
    (umask 0000 && cpack -G DEB -B "$build/package" --config "$build/CPackConfig.cmake") >/dev/null
    deb=$(find "$build/package" -maxdepth 1 -name 'pathscore_*.deb')
    [ -n "$deb" ] || { echo "install_check: cpack wrote no pathscore_*.deb" >&2; exit 1; }
    # Made under umask 0000, and still nothing in it that group or others may write (the modes of the package
    # are what dpkg gives the installed files).
    writable=$(dpkg-deb -c "$deb" | awk 'substr($1, 1, 1) != "l" && (substr($1, 6, 1) == "w" || substr($1, 9, 1) == "w")')
    [ -z "$writable" ] || { echo "install_check: built under umask 0000, these may be written by others: $writable" >&2; exit 1; }
    echo "install_check: $(basename "$deb"): Depends: $(dpkg-deb -f "$deb" Depends)"
    echo "install_check:   Recommends: $(dpkg-deb -f "$deb" Recommends)"
    if $system; then
      sudo_cmd=()
      [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
      "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" >/dev/null
      root=""
    else
      # apt resolves the package's dependencies against this machine's archive without installing it.
      apt-get install --simulate "$deb" >/dev/null
      dpkg-deb -x "$deb" "$root"
    fi
    ;;
esac

exe=$root/usr/bin/pathscore
share=$root/usr/share/pathscore
[ -x "$exe" ] || { echo "install_check: no program at $exe" >&2; exit 1; }
[ -s "$root/usr/share/doc/pathscore/copyright" ] || { echo "install_check: no /usr/share/doc/pathscore/copyright" >&2; exit 1; }
"$exe" --version

# The manual page renders without a warning.
page=$root/usr/share/man/man1/pathscore.1.gz
warnings=$(zcat "$page" | groff -ww -man -Tutf8 2>&1 >/dev/null)
[ -z "$warnings" ] || { echo "install_check: the manual page gives warnings: $warnings" >&2; exit 1; }

# The user guide beside the README, and the two helpers: each answers --help and does its work.
[ -s "$root/usr/share/doc/pathscore/README.md" ] && [ -s "$root/usr/share/doc/pathscore/docs/index.md" ] ||
  { echo "install_check: no README and user guide in /usr/share/doc/pathscore" >&2; exit 1; }
for helper in pathscore-generate pathscore-inject; do
  usage=$("$root/usr/bin/$helper" --help)
  [[ "$usage" == "Usage: $helper "* ]] || { echo "install_check: $helper --help gives no usage" >&2; exit 1; }
done
mkdir "$scratch/drive"
"$root/usr/bin/pathscore-generate" --epochs 50 --out "$scratch/drive" >/dev/null
"$root/usr/bin/pathscore-inject" --in "$scratch/drive/trajectory.txt" --out "$scratch/drive/late.txt" --late 0.1
[ "$(wc -l <"$scratch/drive/late.txt")" -eq "$(wc -l <"$scratch/drive/trajectory.txt")" ] ||
  { echo "install_check: pathscore-inject did not copy every line of the generated drive" >&2; exit 1; }

# The example, copied to a folder of its own, run by the installed program (which finds its schema beside
# itself, under share/pathscore).
cp -r "$share/example" "$scratch/example"
cd "$scratch/example"
status=0
"$exe" pathscore_options.xml >"$scratch/console" 2>&1 || status=$?
if [ "$status" -ne 0 ] || ! grep -Eq '<status> *SUCCESS *</status>' out/Pathscore.err; then
  cat "$scratch/console"
  echo "install_check: the installed example ended with exit code $status" >&2
  exit 1
fi
echo "install_check: the installed program ($mode) ran the installed example: SUCCESS"
