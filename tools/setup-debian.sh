#!/usr/bin/env bash
# Installs the Debian packages listed in tools/debian-packages.txt that are missing.
# One dpkg-query asks for all of them at once.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
mapfile -t pkgs < <(grep -v '^\s*#' "$here/debian-packages.txt" | sed 's/\s*#.*//; /^\s*$/d')
declare -A installed=()
while read -r name status; do
  [ "$status" = "install ok installed" ] && installed[$name]=1
done < <(dpkg-query -W -f='${Package} ${Status}\n' "${pkgs[@]}" 2>/dev/null || true)
missing=()
for p in "${pkgs[@]}"; do
  [ -n "${installed[$p]:-}" ] || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
# The store's price tests format amounts under a German LC_NUMERIC: the
# locale data comes with the "locales" package (listed above) and the locale
# is made from it. Without it that test skips, and fails under CI=true.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  if command -v localedef >/dev/null 2>&1 && [ -e /usr/share/i18n/locales/de_DE ] &&
     localedef -i de_DE -f UTF-8 de_DE.UTF-8 2>/dev/null; then
    echo "made the de_DE.UTF-8 locale"
  else
    echo "could not make the de_DE.UTF-8 locale: the store's German price test will skip" >&2
  fi
fi
