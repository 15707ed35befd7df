#!/bin/sh
# Runs a Windows program under Wine for the tests (the cross-build's
# emulator). Wine's server and its background processes outlive the program
# that starts them and keep that program's output open, so a test that
# happened to start them waited until they exited. They are started here,
# detached from the caller's output, and the server is kept for 30 seconds
# after its last program.
# Debian keeps wine64 and wineserver in /usr/lib/wine, off the PATH (its
# package wine adds the wrappers); other systems put them on it.
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
server=$(command -v wineserver || echo /usr/lib/wine/wineserver)
if "$server" -p30 </dev/null >/dev/null 2>&1; then
    "$wine" wineboot </dev/null >/dev/null 2>&1 || true
fi
exec "$wine" "$@"
