#!/usr/bin/env bash
# RPC throughput on 127.0.0.1, every figure with its ratio against a reference measured in this
# run, with build/bench/carga_http as the load generator (each connection keeps its own session):
#   - TesteSimples against nginx serving a static file of the same size, at 64, 256 and 1,000
#     connections, in alternating passes (nginx, server, nginx, server, ...);
#   - UserIsAdmin and a listing (OltsListar, 20 OLTs) at 1 and 64 connections, against
#     TesteSimples at the same number of connections, with the p99 of the database calls;
#   - the server's resident memory idle, after one minute of database load on the fresh server
#     (UserIsAdmin then OltsListar, 64 connections), and after everything (from /proc).
# Needs nginx (Debian package "nginx"; only its binary is used, on a private configuration and a
# free port) and isql-fb (Firebird tools, already needed by the build).
# DURACAO (seconds per pass, default 6), PASSES (default 2), CARGA_DB (seconds, default 60),
# THREADS_REDE (the server's network threads, default: the server's own default).
set -euo pipefail
cd "$(dirname "$0")/.."
[ -x dist/bin/servidor ] && [ -x build/bench/carga_http ] || scripts/build >/dev/null
command -v nginx >/dev/null || { echo "nginx is needed: apt-get install nginx" >&2; exit 1; }
ulimit -n 8192 2>/dev/null || ulimit -n "$(ulimit -Hn)"

DURACAO="${DURACAO:-6}"
PASSES="${PASSES:-2}"
CARGA_DB="${CARGA_DB:-60}"
CARGA=build/bench/carga_http
tmp="$(mktemp -d /tmp/orvalis-bench-rpc.XXXXXX)"
chmod 755 "$tmp"  # nginx workers read the static file
srv_pid=""; ngx_pid=""
cleanup() {
  [ -n "$srv_pid" ] && kill "$srv_pid" 2>/dev/null || true
  [ -n "$ngx_pid" ] && kill "$ngx_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT

. bench/comum.sh
rss_mb() { awk '/VmRSS/ {printf "%.1f", $2 / 1024}' /proc/$1/status; }

echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg) at start"

# the server in a private installation root, with 20 OLTs to list
cp -r dist "$tmp/root"; rm -rf "$tmp/root/db/"* "$tmp/root/logs/"*
P_SRV=$(porta_livre)
{
  printf '[servidor]\nporta=%s\nendereco=127.0.0.1\n' "$P_SRV"
  [ -n "${THREADS_REDE:-}" ] && printf 'threads_rede=%s\n' "$THREADS_REDE"
} > "$tmp/root/configs/parametros.ini"
"$tmp/root/bin/orvalis-db" init >/dev/null
echo 'bench-senha' | "$tmp/root/bin/orvalis-db" admin bench >/dev/null
BANCO=$(ls "$tmp"/root/db/*.fdb | head -1)
{
  for i in $(seq 20); do
    echo "insert into olts (NOME, TELNET_PORTA, TELNET_LOGIN, OLT_COMMUNITY) values ('olt-$i', 23, 'admin', 'public');"
  done
  echo "commit;"
} | FIREBIRD="$tmp/root/lib/fb" FIREBIRD_LOCK="$tmp/root/db/fblock" isql-fb -q -user SYSDBA "$BANCO" >/dev/null
"$tmp/root/bin/servidor" & srv_pid=$!
esperar "$P_SRV"
sleep 0.5
RSS_IDLE=$(rss_mb "$srv_pid")

BASE="/datasnap/rest/TMetodosFH"
KEY=$(curl -s -X POST -d '["bench","bench-senha"]' "http://127.0.0.1:$P_SRV$BASE/Login" |
      python3 -c 'import json,sys;print(json.load(sys.stdin)["result"][1])')
for alvo in "UserIsAdmin/$KEY/1" "OltsListar/$KEY"; do  # both answer with data, not an error
  curl -sf "http://127.0.0.1:$P_SRV$BASE/$alvo" | grep -q '"result"' || { echo "$alvo failed" >&2; exit 1; }
done

curl -sf "http://127.0.0.1:$P_SRV$BASE/OltsListar/$KEY" | grep -q 'olt-20' || { echo "the 20 OLTs are not listed" >&2; exit 1; }

# nginx with a file as large as TesteSimples' answer
P_NGX=$(porta_livre)
mkdir -p "$tmp/nginx/www"
curl -s "http://127.0.0.1:$P_SRV$BASE/TesteSimples" > "$tmp/nginx/www/t.json"
cat > "$tmp/nginx/nginx.conf" <<NGX
worker_processes auto;
daemon off;
error_log $tmp/nginx/error.log;
pid $tmp/nginx/nginx.pid;
worker_rlimit_nofile 8192;
events { worker_connections 4096; }
http {
  access_log off;
  keepalive_requests 1000000;
  client_body_temp_path $tmp/nginx; proxy_temp_path $tmp/nginx; fastcgi_temp_path $tmp/nginx;
  uwsgi_temp_path $tmp/nginx; scgi_temp_path $tmp/nginx;
  server { listen 127.0.0.1:$P_NGX; root $tmp/nginx/www; }
}
NGX
nginx -c "$tmp/nginx/nginx.conf" -p "$tmp/nginx" 2>/dev/null & ngx_pid=$!
esperar "$P_NGX"

medir() {  # port path connections [seconds] -> "rps p50 p99 non200 errors"
  local r
  r=$("$CARGA" "$1" "$2" "$3" "${4:-$DURACAO}" 2)
  read -r _ _ _ nao erros <<<"$r"
  [ "$nao" = 0 ] && [ "$erros" = 0 ] || echo "  warning: $2 at $3 connections: $nao answers not 200, $erros connection errors" >&2
  echo "$r"
}

printf '\nResident memory of the server\n'
printf '  idle, after start                           %8s MB\n' "$RSS_IDLE"
half=$((CARGA_DB / 2))
"$CARGA" "$P_SRV" "$BASE/UserIsAdmin/$KEY/1" 64 "$half" 2 >/dev/null
"$CARGA" "$P_SRV" "$BASE/OltsListar/$KEY" 64 "$((CARGA_DB - half))" 2 >/dev/null
printf '  after %ss of database load (64 conns)       %8s MB\n' "$CARGA_DB" "$(rss_mb "$srv_pid")"

printf '\nTesteSimples against nginx (static file), %s passes of %ss each, alternating\n' "$PASSES" "$DURACAO"
printf '  %-6s %14s %14s %7s   %s\n' conns "nginx req/s" "server req/s" ratio "p99 nginx / server (ms)"
for c in 64 256 1000; do
  ngx=(); srv=(); p99n=""; p99s=""
  for _ in $(seq "$PASSES"); do
    read -r rps _ p99 _ _ < <(medir "$P_NGX" /t.json "$c"); ngx+=("$rps"); p99n="$p99n $p99"
    read -r rps _ p99 _ _ < <(medir "$P_SRV" "$BASE/TesteSimples" "$c"); srv+=("$rps"); p99s="$p99s $p99"
  done
  N=$(media "${ngx[@]}"); S=$(media "${srv[@]}")
  printf '  %-6s %14s %14s %7s   %s /%s\n' "$c" "$N" "$S" "$(razao "$S" "$N" 2)" "$p99n" "$p99s"
done

printf '\nDatabase-backed calls against TesteSimples at the same connections (%ss each)\n' "$DURACAO"
printf '  %-24s %6s %12s %9s %9s %18s\n' method conns "req/s" "p50 ms" "p99 ms" "ratio TesteSimples"
for c in 1 64; do
  read -r ref _ _ _ _ < <(medir "$P_SRV" "$BASE/TesteSimples" "$c")
  printf '  %-24s %6s %12s %9s %9s %18s\n' TesteSimples "$c" "$ref" "" "" "1.00"
  for alvo in "UserIsAdmin/$KEY/1" "OltsListar/$KEY"; do
    read -r rps p50 p99 _ _ < <(medir "$P_SRV" "$BASE/$alvo" "$c")
    printf '  %-24s %6s %12s %9s %9s %18s\n' "${alvo%%/*}" "$c" "$rps" "$p50" "$p99" "$(razao "$rps" "$ref" 2)"
  done
done

printf '\nResident memory of the server after all the passes above: %s MB\n' "$(rss_mb "$srv_pid")"
echo "load average at end: $(cut -d' ' -f1-3 /proc/loadavg)"
