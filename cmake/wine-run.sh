#!/bin/sh
# Runs a Win32 test program under Wine with a prefix of the build tree's own,
# quiet and without the Mono and Gecko installers.
here=$(pwd)
while [ "$here" != / ] && [ ! -f "$here/CMakeCache.txt" ]; do here=$(dirname "$here"); done
: "${WINEPREFIX:=$here/wineprefix}"
export WINEPREFIX
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES="mscoree,mshtml=${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"
# A wineserver that stays for 30 s after its last client: with the default
# 3 s, a program started just as the server of the one before it is going
# away meets "recvmsg: Connection reset by peer" and fails for no fault of
# its own. One already running for the prefix is left as it is.
wineserver -p30 >/dev/null 2>&1 || :
exec wine "$@"
