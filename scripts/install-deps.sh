#!/bin/sh
# Installs what building and testing need on Debian 12. As root it installs
# what is missing; as another user it names the missing packages and fails.
set -eu

packages="cmake ninja-build g++ googletest libgtest-dev nlohmann-json3-dev clang \
libclang-rt-14-dev g++-mingw-w64-i686-win32 binutils-mingw-w64-i686 wine wine32:i386 libncurses-dev tmux \
zip unzip osslsigncode openssl valgrind clang-format"

installed() {
  [ "$(dpkg-query -W -f='${Status}' "$1" 2>/dev/null)" = "install ok installed" ]
}

missing=""
for p in $packages; do
  installed "$p" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" != 0 ]; then
  echo "missing packages:$missing" >&2
  echo "install them as root: apt-get install$missing (wine32 needs: dpkg --add-architecture i386)" >&2
  exit 1
fi

echo "installing:$missing"
case " $(dpkg --print-foreign-architectures | tr '\n' ' ') " in
  *" i386 "*) ;;
  *) dpkg --add-architecture i386 ;;
esac
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends $missing >/dev/null
