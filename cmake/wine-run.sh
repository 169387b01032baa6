#!/bin/sh
# Runs a Win32 test program under Wine with a prefix of the build tree's own,
# quiet and without the Mono and Gecko installers.
here=$(pwd)
while [ "$here" != / ] && [ ! -f "$here/CMakeCache.txt" ]; do here=$(dirname "$here"); done
: "${WINEPREFIX:=$here/wineprefix}"
export WINEPREFIX
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES="mscoree,mshtml=${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"
# A wineserver that stays for 30 s after its last client: Debian's starts
# with none, so a program started just as the server of the one before it
# was going away met "recvmsg: Connection reset by peer" and failed for no
# fault of its own. A server made here is brought up by a program of no
# output, so that the prefix's own processes (services.exe and the rest),
# which live as long as the server, hold no test's standard error open and
# ctest does not wait the 30 s for them. One already running is left as it is.
if wineserver -p30 </dev/null >/dev/null 2>&1; then
  wine cmd.exe /c exit </dev/null >/dev/null 2>&1 || :
fi
exec wine "$@"
