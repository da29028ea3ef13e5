#!/bin/sh
# Installs a build into a staging directory, checks that the game, its manual
# page and the README (and the ranking server, its page and its systemd unit,
# where the build makes them) land where they belong, lints the manual pages,
# and plays two scripted games with the installed game, each in a fresh empty
# directory.
#
# Usage: install_test.sh CMAKE BUILD_DIR GAMES_DIR MAN_DIR DOC_DIR PAGE_NAME
# (the three directories as the build's install rules name them, and the
# high-score page's name on disk as the build's texts give it).
set -eu

cmake=$1 build=$2 games_dir=$3 man_dir=$4 doc_dir=$5 page_name=$6
# The scripted games beside this script (see their README).
scripts=$(cd "$(dirname "$0")/games" && pwd)

staging=$(mktemp -d "${TMPDIR:-/tmp}/pakupaku-install.XXXXXX")
trap 'rm -rf "$staging"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# An install directory as the install rules resolve it, under the staging root.
installed() {
  case $1 in
    /*) echo "$staging/root$1" ;;
    *) echo "$staging/root/usr/$1" ;;
  esac
}

DESTDIR="$staging/root" "$cmake" --install "$build" --prefix /usr >"$staging/install.log" ||
  { cat "$staging/install.log" >&2; fail "cmake --install failed"; }

game=$(installed "$games_dir")/pakupaku
[ -x "$game" ] || fail "no executable game at $game"
[ -f "$(installed "$doc_dir")/README.md" ] || fail "no README in $(installed "$doc_dir")"

# The ranking server comes with the game where the build makes it (not on
# Windows nor on the web); then it has its page too, and answers --help.
pages=pakupaku
ranking=$(installed "$games_dir")/pakupaku-ranking
if [ -e "$ranking" ]; then
  [ -x "$ranking" ] || fail "$ranking is not executable"
  "$ranking" --help | grep -q '^usage: pakupaku-ranking' || fail "pakupaku-ranking --help"
  pages="pakupaku pakupaku-ranking"
  # Its systemd unit, among the system's own for a /usr install, starts the
  # installed server.
  unit=$staging/root/lib/systemd/system/pakupaku-ranking.service
  [ -f "$unit" ] || fail "no systemd unit at $unit"
  grep -q "^ExecStart=/usr/$games_dir/pakupaku-ranking " "$unit" ||
    grep -q "^ExecStart=$games_dir/pakupaku-ranking " "$unit" ||
    fail "the systemd unit does not start the installed pakupaku-ranking"
fi

# Each page must lint clean: every line a linter prints is a complaint. A
# manual page nobody linted has not passed (tools/test installs mandoc).
for page in $pages; do
  manual=$(installed "$man_dir")/man6/$page.6
  if [ -f "$manual.gz" ]; then
    gzip -dc "$manual.gz" >"$staging/$page.6"
  elif [ -f "$manual" ]; then
    cp "$manual" "$staging/$page.6"
  else
    fail "no manual page at $manual(.gz)"
  fi
  linted=no
  if command -v mandoc >/dev/null 2>&1; then
    mandoc -T lint "$staging/$page.6" >"$staging/lint" 2>&1 || true
    [ ! -s "$staging/lint" ] || { cat "$staging/lint" >&2; fail "mandoc -T lint complains"; }
    linted=yes
  fi
  if command -v groff >/dev/null 2>&1; then
    # UTF-8 in, UTF-8 out, as man renders it in a UTF-8 locale.
    groff -k -man -Tutf8 -ww -z "$staging/$page.6" >"$staging/lint" 2>&1 || true
    [ ! -s "$staging/lint" ] || { cat "$staging/lint" >&2; fail "groff -ww complains"; }
    linted=yes
  fi
  [ "$linted" = yes ] || fail "$page.6 cannot be linted: neither mandoc nor groff is installed"
done

# play NAME SCRIPT [ANSWERS]: plays the installed game in a fresh directory
# NAME with the scripted game SCRIPT, then the lines ANSWERS (a printf format
# of digits, letters and \n), on standard input; expects the program stop and
# nothing on standard error.
play() {
  mkdir "$staging/$1"
  status=0
  (cd "$staging/$1" && { cat "$scripts/$2" && printf "${3:-}"; } |
    "$game" >"$staging/$1.out" 2>"$staging/$1.err") ||
    status=$?
  [ "$status" -eq 0 ] || { cat "$staging/$1.err" >&2; fail "$1: exit status $status"; }
  [ ! -s "$staging/$1.err" ] || { cat "$staging/$1.err" >&2; fail "$1: standard error not empty"; }
  # Standard output is a file, so the line owed before the last read is
  # ended before the stop line, and the exit steps end the stop line's own.
  printf '\r\nStop - Program terminated.\r\n\r\n' >"$staging/tail"
  tail -c "$(wc -c <"$staging/tail")" "$staging/$1.out" | cmp -s - "$staging/tail" ||
    fail "$1: standard output does not end with the stop line"
}

# The losing game saves nothing, so its directory stays empty.
play lose lost.txt
[ -z "$(ls -A "$staging/lose")" ] || fail "lose: files left behind: $(ls -A "$staging/lose")"

# The winning game clears with a score of 13; 5 then stops.
play win won.txt '5\n'
# One blank, 13 right-justified in 11 columns, CR LF.
printf '          13\r\n' >"$staging/score.expected"
cmp -s "$staging/win/score.dat" "$staging/score.expected" ||
  fail "win: score.dat does not hold the score 13"
printf ' <html>\r\n' >"$staging/page.expected"
head -c 9 "$staging/win/$page_name" 2>/dev/null | cmp -s - "$staging/page.expected" ||
  fail "win: no high-score page beginning with <html> in the game's directory"

echo "installed game, manual page and README in place; both games played from fresh directories"
