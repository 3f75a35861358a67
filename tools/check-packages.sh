#!/usr/bin/env bash
# Checks that a fresh machine gets everything the configure step found: each package
# directory (*_DIR) and each file (libraries, programs) that CMake recorded under /usr
# in the cache must belong to a Debian package that deps.sh installs, or that one of
# those pulls in. Fails naming the packages that are missing.
#
# Usage: tools/check-packages.sh [BUILD_DIR [DEPS_SCRIPT]]   (default: build deps.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
deps=${2:-deps.sh}
cache=$build/CMakeCache.txt
[ -f "$cache" ] || { echo "check-packages: $cache not found (configure first)" >&2; exit 2; }

# The PKGS=( ... ) list of deps.sh, read without running the installer.
PKGS=()
eval "$(sed -n '/^PKGS=(/,/^)/p' "$deps")"
[ ${#PKGS[@]} -gt 0 ] || { echo "check-packages: no PKGS list in $deps" >&2; exit 2; }

# Every package deps.sh brings, with everything those depend on (alternatives and the
# providers of virtual packages included).
declare -A have=()
while read -r p; do
  have[${p%%:*}]=1
done < <(apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts \
  --no-breaks --no-replaces --no-enhances "${PKGS[@]}" 2>/dev/null | grep -v '^ ' | tr -d '<>')

# What the configure step found: NAME_DIR:PATH=/usr/... (a package's CMake config
# folder; its config file names the owner, the folder alone may be shared) and
# NAME:FILEPATH=/usr/... (libraries, programs). A link (the alternatives system's
# programs) may be owned itself or through what it points to.
declare -A candidates=() # cache entry -> the paths to ask dpkg about
paths=()
while IFS= read -r line; do
  name=${line%%:*}
  value=${line#*=}
  case $value in /usr/local | /usr/local/*) continue ;; esac
  if [[ $line == *_DIR:PATH=* ]]; then
    pkg=${name%_DIR}
    lower=$(tr '[:upper:]' '[:lower:]' <<<"$pkg")
    for f in "$value/${pkg}Config.cmake" "$value/${lower}-config.cmake"; do
      [ -f "$f" ] && { value=$f; break; }
    done
  fi
  [ -e "$value" ] || continue
  candidates[$name]=$value
  paths+=("$value")
done < <(grep -E '^[A-Za-z0-9_.+-]+:(PATH|FILEPATH)=/usr/' "$cache")

# dpkg answers "pkg1:amd64, pkg2: /path" (diversions and unowned paths are skipped).
declare -A owners=()
ask_dpkg() {
  local line
  while IFS= read -r line; do
    [[ $line == *": /"* ]] || continue
    owners[/${line#*: /}]=${line%%: /*}
  done < <(dpkg -S "$@" 2>/dev/null || true)
}
ask_dpkg "${paths[@]}"
# A link that no package owns (the alternatives system's programs) counts as what it
# points to; a program found under /usr that a package ships in /bin or /lib (the same
# file on a merged /usr) counts as that.
targets=()
for name in "${!candidates[@]}"; do
  path=${candidates[$name]}
  if [ -z "${owners[$path]:-}" ] && [[ $path == /usr/* ]] && [ -e "${path#/usr}" ]; then
    candidates[$name]+=" ${path#/usr}"
    targets+=("${path#/usr}")
  fi
  if [ -z "${owners[$path]:-}" ] && [ -L "$path" ]; then
    target=$(readlink -f "$path")
    candidates[$name]+=" $target"
    targets+=("$target")
  fi
done
[ ${#targets[@]} -eq 0 ] || ask_dpkg "${targets[@]}"

missing=()
for name in "${!candidates[@]}"; do
  ok="" first=""
  for path in ${candidates[$name]}; do
    [ -n "${owners[$path]:-}" ] || continue
    IFS=', ' read -r -a list <<<"${owners[$path]}"
    [ -n "$first" ] || first="${list[0]%%:*} (owns $path, found as $name)"
    for o in "${list[@]}"; do
      [ -n "${have[${o%%:*}]:-}" ] && ok=1
    done
  done
  if [ -z "$first" ]; then
    missing+=("no Debian package owns ${candidates[$name]%% *} (found as $name)")
  elif [ -z "$ok" ]; then
    missing+=("$first")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "check-packages: configure used packages that $deps does not install:" >&2
  printf '  %s\n' "${missing[@]}" | sort -u >&2
  exit 1
fi
echo "check-packages: ${#candidates[@]} paths found by configure, all from packages $deps installs"
