#!/bin/sh
# The HTTP server, the settings client and the history reach the appliance through the host's
# seams only: no header of appliance/ in their sources, no stand-in library among the
# libraries they link, and of the symbols the stand-in defines they use only the seams'. The
# common library that they use beside the seams includes no header of the stand-in either.
#   host_seams_test.sh SOURCE_DIR LINK_LINES APPLIANCE_SO ARCHIVE...
set -eu
source_dir=$1 link_lines=$2 appliance=$3
shift 3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
faults=0
fault() { printf '%s\n' "$*"; faults=$((faults + 1)); }

for folder in host/http host/settings host/history; do
  found=$(grep -rn '#include "appliance/' "$source_dir/$folder" || true)
  [ -z "$found" ] || fault "$folder includes a header of the stand-in:
$found"
done

# The common library is the host's way to durable files and locks without the stand-in: it
# leads back to neither the stand-in nor the platform.
found=$(grep -rnE '#include "(appliance|platform|host|module)/' "$source_dir/common" || true)
[ -z "$found" ] || fault "common includes a header of the project's other layers:
$found"

# One line a target: its name, then the libraries it links (for itself and for its users).
[ -s "$link_lines" ] || fault "no link lines in $link_lines"
while read -r target libraries; do
  case " $libraries " in
    *qiro_appliance*) fault "$target links the stand-in: $libraries" ;;
  esac
done < "$link_lines"

# What the archives use, against what the stand-in's library defines for itself.
nm -C -u "$@" | sed -n 's/^ *U //p' | sort -u > "$scratch/used"
# Weak symbols (inline functions and templates of shared headers) belong to no library.
nm -C -D --defined-only "$appliance" | awk '$2 !~ /^[WVwvu]$/' | sed 's/^[0-9a-f]* [A-Za-z] //' | sort -u > "$scratch/defined"
[ -s "$scratch/used" ] && [ -s "$scratch/defined" ] || fault "nm read no symbols"
# The seams are the way in, and the common library is both sides' by design.
comm -12 "$scratch/used" "$scratch/defined" | grep -v '^qiro::host::seams::\|^qiro::common::' > "$scratch/reached" || true
[ ! -s "$scratch/reached" ] || fault "used from the stand-in past the seams:
$(cat "$scratch/reached")"
grep -q '^qiro::host::seams::' "$scratch/used" || fault "the archives use no seam: is this the right list of archives?"

[ "$faults" -eq 0 ] || exit 1
echo "host/http, host/settings and host/history reach the appliance through host/seams only"
