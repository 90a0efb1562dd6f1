#!/usr/bin/env bash
# Installs the build into a fresh prefix and runs a session from there, in a folder of its own:
# the installed morv must find its module, the resource and task-dialog libraries and its front
# ends beside itself, and nothing of the build.
#   install_session.sh BUILD_DIR HAVE_GUI
set -euo pipefail
build=$1 have_gui=$2
prefix=$(mktemp -d "${TMPDIR:-/tmp}/mv-install-XXXXXX")
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >"$prefix/install.log"

fail() { echo "install_session: $*" >&2; exit 1; }
expected=(bin/morv lib/morvane/morv lib/morvane/units.mvx lib/morvane/unitsRes.dll
          lib/morvane/KsApplicationFrame.so lib/morvane/TaskDialogs.def lib/morvane/libmvfe_terminal.so
          share/man/man1/morv.1)
if [ "$have_gui" = 1 ]; then
  expected+=(lib/morvane/libmvfe_qt.so share/applications/morv.desktop
             share/icons/hicolor/scalable/apps/morv.svg)
fi
for file in "${expected[@]}"; do
  [ -e "$prefix/$file" ] || fail "cmake --install left out $file"
done
if [ -d "$(dirname "$0")/../../docs/help" ]; then
  [ -n "$(ls "$prefix/lib/morvane/help/")" ] || fail "no help pages beside the program"
fi
if [ "$have_gui" = 1 ]; then
  grep -q '^Exec=morv --gui %f$' "$prefix/share/applications/morv.desktop" || fail "the desktop file opens no file"
fi

# A session through bin/morv: the module's command, its task dialog (bound from beside the
# module, with the installed definitions), a saved drawing. The loader names every file it maps.
mkdir "$prefix/work"
cd "$prefix/work"
printf 'SETVAR LIGHTINGUNITS 1\nINSUNITSWARN\n1\n-UNITS\n4\n\n\n\n\n\nGETVAR LUNITS\nSAVEAS plan.dxf\nQUIT\n' |
  LD_DEBUG=files "$prefix/bin/morv" >session.txt 2>loader.txt || fail "the session failed: $(cat session.txt)"
grep -q '^LUNITS=4$' session.txt || fail "the module's -UNITS did not run: $(cat session.txt)"
grep -q 'showInsUnitsWarning=' session.txt || fail "no task dialog: $(cat session.txt)"
[ -s plan.dxf ] || fail "SAVEAS wrote nothing"
mapped=$(grep -oE 'file=[^ ]*(mv|morvane|units|KsApplicationFrame)[^ ]* \[0\]' loader.txt | sed 's/^file=//; s/ \[0\]$//' || true)
[ -n "$mapped" ] || fail "the loader named nothing it mapped"
for file in $mapped; do
  case "$file" in
    "$prefix"/*) ;;
    /*) fail "the installed morv mapped $file from outside its prefix" ;;
    *) ;;  # a bare name as a library asks for it; its path comes on the next line
  esac
done
resolved=$(grep -oE 'trying file=[^ ]+' loader.txt | grep -vE "=$prefix/|=/(usr/)?lib" || true)
[ -z "$resolved" ] || fail "the installed morv looked for libraries outside its prefix: $resolved"
echo "installed into $prefix and ran a session from there"
