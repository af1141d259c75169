#!/usr/bin/env bash
# tools/install-deps against a stand-in package manager: two runs at once take turns, and apt-get is always
# asked to wait for its lock.
set -euo pipefail
script=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"

# dpkg-query reports the packages installed once "installed" exists; every query is logged.
cat > "$work/bin/dpkg-query" <<'FAKE'
#!/usr/bin/env bash
echo "$*" >> "$FAKE_DIR/queries"
shift 2
if [ -e "$FAKE_DIR/installed" ]; then for p in "$@"; do echo "$p install ok installed"; done; fi
exit 0
FAKE
# apt-get fails on its lock like the real one unless told to wait for it.
cat > "$work/bin/apt-get" <<'FAKE'
#!/usr/bin/env bash
echo "$*" >> "$FAKE_DIR/apt-calls"
case " $* " in *" DPkg::Lock::Timeout="*) ;; *) echo "E: Could not get lock" >&2; exit 100 ;; esac
case " $* " in *" install "*) touch "$FAKE_DIR/installed" ;; esac
exit 0
FAKE
printf '#!/usr/bin/env bash\nexec "$@"\n' > "$work/bin/sudo"
chmod +x "$work/bin/"*
export PATH="$work/bin:$PATH" FAKE_DIR=$work MURVEL_DEPS_LOCK=$work/deps.lock
fail() { echo "FAIL: $*" >&2; exit 1; }

# 1. A lone run installs what is missing, with apt-get waiting for its lock.
"$script" >/dev/null || fail "a lone run failed"
[ -e "$work/installed" ] || fail "nothing was installed"
grep -q "update" "$work/apt-calls" || fail "no update"
if grep -v "DPkg::Lock::Timeout=" "$work/apt-calls"; then fail "apt-get called without waiting for its lock"; fi

# 2. A second run that starts while another holds the installer's lock waits for it, and installs nothing
#    when the first one has installed everything meanwhile.
rm -f "$work/installed" "$work/apt-calls" "$work/queries"
exec 8>>"$MURVEL_DEPS_LOCK"
flock 8
"$script" >/dev/null & second=$!
# Once the second run has made its first query (it then waits for the lock), the first "installs" them.
until [ -s "$work/queries" ]; do
  kill -0 "$second" 2>/dev/null || break
  sleep 0.05
done
touch "$work/installed"
flock -u 8
wait "$second" || fail "the second run failed after waiting"
[ -e "$work/apt-calls" ] && fail "the second run installed again what the first had installed"
echo "ok"
