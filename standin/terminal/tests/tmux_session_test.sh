#!/bin/sh
# merdal-terminal in a real terminal: tmux runs it detached, 100 x 30 cells,
# TERM=screen, with a fresh host folder and the sample register of the source
# tree (the program's default). Keys go in with send-keys; screens come out
# with capture-pane and are compared with the expected_*.txt beside this
# script; the delivered file is compared byte for byte with
# expected_delivery.txt (kept in UTF-8 with LF: turned into Mazovia and CR LF
# here). Every wait polls the screen until what it waits for is there, and
# gives up after ten seconds.
#
# usage: tmux_session_test.sh MERDAL_TERMINAL
set -eu

exe=$1
here=$(cd "$(dirname "$0")" && pwd)
command -v tmux >/dev/null || { echo "tmux is not installed"; exit 77; }
command -v perl >/dev/null || { echo "perl is not installed"; exit 77; }

export LC_ALL=C.UTF-8
work=$(mktemp -d)
sock=$work/tmux.sock
trap 'tmux -S "$sock" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT INT TERM
cat >"$work/tmux.conf" <<'EOF'
set -g default-terminal screen
set -g status off
set -g remain-on-exit on
EOF

t() { tmux -S "$sock" "$@"; }
keys() { t send-keys -t "$session" "$@"; }
text() { t send-keys -t "$session" -l "$1"; }
screen() { t capture-pane -p -t "$session" | sed 's/[[:space:]]*$//'; }
# All the pane printed, wrapped lines joined (for what a program wrote as it ended).
printed() { t capture-pane -p -J -S - -t "$session"; }

fail() {
  echo "FAILED: $1"
  echo "--- the screen:"
  screen
  exit 1
}

# Polls the screen up to ten seconds until the check holds.
poll() {
  i=0
  while [ $i -lt 100 ]; do
    if "$@"; then return 0; fi
    sleep 0.1
    i=$((i + 1))
  done
  return 1
}
shows() { screen | grep -qF -- "$1"; }
lacks() { ! shows "$1"; }
shows_line() { screen | grep -qxF -- "$1"; }
all_marked() { [ "$(screen | grep -cE '║[ >]»')" = 6 ]; }
same_as() { screen >"$work/screen.txt" && cmp -s "$here/$1" "$work/screen.txt"; }

wait_for() { poll shows "$1" || fail "waiting for \"$1\""; }
wait_gone() { poll lacks "$1" || fail "waiting for \"$1\" to go"; }
wait_line() { poll shows_line "$1" || fail "waiting for the line \"$1\""; }
expect_screen() {
  if ! poll same_as "$1"; then
    echo "FAILED: the screen differs from $1"
    diff -u "$here/$1" "$work/screen.txt" || true
    exit 1
  fi
}
# The program's exit status, written by the shell that runs it (tmux does not
# always keep a dead pane's status); wait_exit [STATUS], 0 unless given.
finished() { [ -s "$work/$session.status" ]; }
wait_exit() {
  poll finished || fail "waiting for merdal-terminal to end"
  [ "$(cat "$work/$session.status")" = "${1:-0}" ] ||
    fail "merdal-terminal ended with status $(cat "$work/$session.status")"
}

# merdal-terminal ARGS...: a new session named $session, started in the folder
# $cwd (default $work), in the locale $locale (default C.UTF-8), $width cells
# wide (default 100).
start() {
  t -f "$work/tmux.conf" new-session -d -s "$session" -x "${width:-100}" -y 30 -c "${cwd:-$work}" \
    env TERM=screen LC_ALL="${locale:-C.UTF-8}" STATUS_FILE="$work/$session.status" \
    sh -c '"$0" "$@"; echo $? >"$STATUS_FILE"' "$exe" "$@"
}

# --- one export from Ctrl+1 to the delivered file
session=export
host=$work/host
start --dir "$host"
wait_for "Zainstalowano wtyczkę do programu:"
keys Enter                                 # acknowledged: not shown again
wait_for "The plug-in is started"

keys F1                                    # stands for Ctrl+1
wait_for "Podaj dane wejściowe"
keys F7
text ZAKL
expect_screen expected_1003.txt
# The static text longer than its control stops at the control's width.
shows "║ Wyselekcjonuj dokumenty zawierające               ║" || fail "a static text runs past its control"
keys F12
wait_for "Wybierz zamówienie"
keys Down Down Down IC IC                  # marks PA 3/2016 and PA 7/2016
expect_screen expected_1002.txt
keys F12
wait_for "Dokument został zapisany"
expect_screen expected_message.txt

# UTF-8 to Mazovia: ąćęłńóśźż ĄĆĘŁŃÓŚŹŻ.
perl -CI -pe 'tr/\x{105}\x{107}\x{119}\x{142}\x{144}\x{F3}\x{15B}\x{17A}\x{17C}\x{104}\x{106}\x{118}\x{141}\x{143}\x{D3}\x{15A}\x{179}\x{17B}/\x86\x8D\x91\x92\xA4\xA2\x9E\xA6\xA7\x8F\x95\x90\x9C\xA5\xA3\x98\xA0\xA1/; s/\n/\r\n/' \
  <"$here/expected_delivery.txt" >"$work/expected_delivery.bin"
cmp "$work/expected_delivery.bin" "$host/outbox/DOWODY.TXT" || fail "the delivered file differs"
keys Enter
wait_line " Ctrl+1 in 805: DOWODY.TXT delivered (F5 shows it); handed on, result 0"
[ ! -e "$host/DOWODY.TXT" ] || fail "DOWODY.TXT is left in the host's folder"

keys F5                                    # the viewer
wait_for "outbox/DOWODY.TXT: "
shows "Książka kucharska" || fail "the viewer does not show the file in UTF-8"
keys Escape
wait_gone "outbox/DOWODY.TXT: "

# --- Esc in each dialog: nothing delivered, the command handed on
cp "$host/outbox/DOWODY.TXT" "$work/delivered.bin"
keys F1
wait_for "Podaj dane wejściowe"
screen | grep -qE "F7 Skrót Twojej firmy: +ZAKL" || fail "the options are not remembered"
keys Escape
wait_gone "Podaj dane wejściowe"
wait_line " Ctrl+1 in 805: cancelled, nothing sent; handed on, result 0"

keys M-1                                   # Alt+1, the other stand-in for Ctrl+1
wait_for "Podaj dane wejściowe"
keys F12
wait_for "Wybierz zamówienie"
keys F9                                    # stands for Ctrl-INS: every row marked
poll all_marked || fail "F9 did not mark every row"
keys Escape
wait_gone "Wybierz zamówienie"
wait_line " Ctrl+1 in 805: cancelled, nothing sent; handed on, result 0"
cmp -s "$work/delivered.bin" "$host/outbox/DOWODY.TXT" || fail "a cancelled export delivered a file"

# --- the options dialog refuses what a host's dialog refuses, on its status line
keys F1
wait_for "Podaj dane wejściowe"
keys F2
text "2016-"
wait_for "typing into \"F2 Okres od\": '-' cannot make a date (YYYYMMDD)"
keys F12
wait_for "OK refused: \"F2 Okres od\" holds '2016', not a date (YYYYMMDD, or empty)"
shows "Podaj dane wejściowe" || fail "a refused OK closed the dialog"
keys F8
text "Ω"
wait_for "typing into \"F8 Symbol Twojej placówki:\": 'Ω' not in the host's code page (Mazovia)"
text "01020X"
wait_for "'X' past the field's 5 characters"
keys Escape
wait_gone "Podaj dane wejściowe"
wait_line " Ctrl+1 in 805: cancelled, nothing sent; handed on, result 0"

# --- Tab: the other register, and the status line speaks of it
keys Tab
wait_for "Sales register 811: 4 documents"
wait_line " Register 811 shown: Ctrl+1 (F1, Alt+1) sends its documents in a file."
keys Tab
wait_for "Sales register 805: 7 documents"
wait_line " Register 805 shown: Ctrl+1 (F1, Alt+1) sends its documents in a file."

# --- a terminal too small for the register, then large enough again
t resize-window -t "$session" -x 70 -y 20
wait_for "the register needs at least 80 x 24."
t resize-window -t "$session" -x 100 -y 30
# tmux keeps the notice on the screen until the program has redrawn it.
wait_gone "the register needs at least 80 x 24."
wait_for "Sales register 805: 7 documents"

keys F10
wait_exit

# --- a host the plug-in refuses: the report, then the register without it
session=refused
start --dir "$work/refused" --api-version 0x71 --register 811
wait_for "STOP!!!"
wait_for "MODUŁ NIE ZOSTANIE ZAŁADOWANY!!!"
keys Enter
wait_for "The plug-in refused this host and is not loaded."
wait_for "Sales register 811: 4 documents"
keys F1
wait_line " Ctrl+1 in 811: the plug-in is not loaded; handed on, result 0"
keys Tab
wait_line " Register 805 shown; the plug-in is not loaded."
keys q
wait_exit

# --- a host lacking an entry: the platform's box over the screen, answered
# with R (shown again), then A: the export ends, nothing sent
session=lacking
start --dir "$work/lacking" --without FilePrintf
wait_for "Zainstalowano wtyczkę do programu:"
keys Enter
wait_for "The plug-in is started"
keys F1
wait_for "Podaj dane wejściowe"
keys F12
wait_for "Wybierz zamówienie"
keys F9
poll all_marked || fail "F9 did not mark every row"
keys F12
wait_for "POWAŻNY BŁĄD WTYCZKI"
wait_for "brak wpisu  52541"
wait_for "A: Abort   R: Retry   I: Ignore"
keys r
wait_for "POWAŻNY BŁĄD WTYCZKI"
keys a
wait_line " Ctrl+1 in 805: nothing sent; handed on, result 0"
[ ! -e "$work/lacking/DOWODY.TXT" ] || fail "the export's file is left after Abort"
keys q
wait_exit

# --- a refused delivery: the status line says so, F5 shows the file left,
# its title scrolled sideways
session=refusing
start --dir "$work/refusing" --refuse-delivery
wait_for "Zainstalowano wtyczkę do programu:"
keys Enter
wait_for "The plug-in is started"
keys F1
wait_for "Podaj dane wejściowe"
keys F12
wait_for "Wybierz zamówienie"
keys F9
poll all_marked || fail "F9 did not mark every row"
keys F12
wait_for "Dokumentu nie zapisano!"
keys Enter
wait_line " Ctrl+1 in 805: delivery refused, DOWODY.TXT left in the folder (F5 shows it)"
[ -f "$work/refusing/DOWODY.TXT" ] || fail "the refused file is not left in the host's folder"
keys F5
wait_for " DOWODY.TXT (left in the host's folder: its delivery was refused, nothing delivered): "
lacks "nothing delivered yet" || fail "F5 calls a left file nothing delivered"
shows "Książka kucharska" || fail "F5 does not show the left file"
lacks "Mazovia shown as UTF-8" || fail "the title is expected to run past 100 columns"
keys Right Right Right Right Right Right Right Right
wait_for "Mazovia shown as UTF-8"
keys Escape
keys F10
wait_exit

# --- a write that fails (--write-limit) over the file the refused delivery
# left: the export's disk error, the status line says the file could not be
# written, and neither it nor the older file is in the folder
session=limited
start --dir "$work/refusing" --keep-state --write-limit 10
started_or_notice() { shows "The plug-in is started" || shows "Zainstalowano wtyczkę do programu:"; }
poll started_or_notice || fail "waiting for the start"
if shows "Zainstalowano wtyczkę do programu:"; then keys Enter; fi
wait_for "The plug-in is started"
keys F1
wait_for "Podaj dane wejściowe"
keys F12
wait_for "Wybierz zamówienie"
keys F9
poll all_marked || fail "F9 did not mark every row"
keys F12
wait_for "Błąd operacji dyskowej w PorownajDokumentyZeSoba!"
keys Enter
# The status line keeps 80 columns: the system's reason is what is cut.
wait_for " Ctrl+1 in 805: DOWODY.TXT not written (the write limit of 10 byt...), none left"
for left in "$work/refusing"/DOWODY*; do
  [ ! -e "$left" ] || fail "$left is left in the host's folder"
done
keys F10
wait_exit

# --- started without --dir: a folder of its own, over nothing of the user's
session=default
mkdir -p "$work/user/outbox"
printf "the user's" >"$work/user/merdal.ini"
printf "the user's" >"$work/user/outbox/DOWODY.TXT"
cwd=$work/user start
wait_for "Zainstalowano wtyczkę do programu:"
keys Enter
wait_for "The plug-in is started"
keys F10
wait_exit
[ -f "$work/user/merdal-terminal-run/.merdal-host-folder" ] || fail "no marked folder of its own was made"
[ "$(cat "$work/user/merdal.ini")$(cat "$work/user/outbox/DOWODY.TXT")" = "the user'sthe user's" ] ||
  fail "the user's files were changed"

# --- a folder not its own holding the host's files: refused, unless --keep-state
session=not-own
cwd=$work/user start --dir .
wait_exit 2
printed | grep -qF "merdal-terminal: $(cd "$work/user" && pwd -P) holds merdal.ini, outbox/DOWODY.TXT, not made by merdal-terminal" ||
  fail "the refusal does not name the files"
# With --keep-state a DOWODY.TXT of the user's is not called one a refused
# delivery left: F5 shows the outbox's file.
session=kept
printf "the user's" >"$work/user/DOWODY.TXT"
cwd=$work/user start --dir . --keep-state
wait_for "Zainstalowano wtyczkę do programu:"
keys Enter
wait_for "The plug-in is started"
keys F5
wait_for " outbox/DOWODY.TXT: 10 bytes, 1 lines"
lacks "left in the host's folder" || fail "F5 calls the user's DOWODY.TXT one the host left"
keys Escape
keys F10
wait_exit
[ "$(cat "$work/user/outbox/DOWODY.TXT")$(cat "$work/user/DOWODY.TXT")" = "the user'sthe user's" ] ||
  fail "the user's files were changed"

# --- F5 on a FIFO: refused on the status line at once, and q still quits;
# a link at a host's name in the folder: refused, naming it
session=fifo
start --dir "$work/fifo-host"
wait_for "Zainstalowano wtyczkę do programu:"
keys Enter
keys F10
wait_exit
mkfifo "$work/fifo-host/outbox/DOWODY.TXT"
session=fifo-view
start --dir "$work/fifo-host"
wait_for "The plug-in is started"
keys F5
wait_for "F5: outbox/DOWODY.TXT is a device, a FIFO or a socket, not a regular file: not shown."
keys q
wait_exit
printf "the user's notes" >"$work/notes.txt"
rm "$work/fifo-host/merdal.ini"
ln -s ../notes.txt "$work/fifo-host/merdal.ini"
session=linked
start --dir "$work/fifo-host"
wait_exit 2
printed | grep -qF "fifo-host: merdal.ini is a link, which merdal-terminal neither writes through nor clears" ||
  fail "the link is not refused by name"
[ "$(cat "$work/notes.txt")" = "the user's notes" ] || fail "the user's file was changed through the link"

# --- a --dir whose parent does not exist: refused, nothing made
session=mistyped
start --dir "$work/no-such/host"
wait_exit 2
printed | grep -qF "does not exist (nothing was made)" || fail "a folder without its parent is not refused"
[ ! -e "$work/no-such" ] || fail "a folder was made for a --dir whose parent is missing"

# --- a locale without the Polish letters: a warning on the status line of
# the narrowest screen, whole, saying what the user sees; each Polish letter
# as its plain letter, in its own cell, so the columns stay where they are
session=ascii
width=80 locale=C start --dir "$work/ascii"
wait_for "Enter: do not show again"
keys Enter
wait_for "Not a UTF-8 locale: Polish letters show as plain letters, frames as + - |."
wait_for "Zaklad Stolarski  Jan Kowalski"
wait_for "Slusarstwo Ges i Syn"
keys F1
wait_for "Podaj dane wejsciowe"
shows "+-" || fail "the dialog's frame is not drawn in plain lines"
keys Escape
wait_line " Ctrl+1 in 805: cancelled, nothing sent; handed on, result 0"
keys F10
wait_exit

# --- outside tmux: the version, and input that is not a terminal
"$exe" --version | grep -qxE 'merdal-terminal [0-9]+\.[0-9]+\.[0-9]+' || fail "--version"
mkdir "$work/piped"
status=0
(cd "$work/piped" && "$exe" </dev/null >"$work/piped.out" 2>"$work/piped.err") || status=$?
[ "$status" = 2 ] || fail "input not a terminal: status $status, not 2"
grep -q "^merdal-terminal: its input is not a terminal" "$work/piped.err" || fail "input not a terminal: no message"
[ -z "$(ls -A "$work/piped")" ] || fail "input not a terminal: something was made"

echo "merdal-terminal in tmux: all checks passed"
