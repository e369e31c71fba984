#!/usr/bin/env bash
# One instance's ceiling on 127.0.0.1, every figure with its ratio against a reference measured in
# this run, with build/bench/carga_http as the load generator (each connection keeps its own
# session):
#   - the server's resident memory (from /proc) idle, after one minute of database load on the
#     fresh server (UserIsAdmin, then OltsListar, 64 connections), then each minute of the same
#     load up to MEMORIA_MIN minutes, against the figure after the first minute;
#   - TesteSimples against nginx serving a static file of the same size, at 64, 256 and 1,000
#     connections, in alternating passes (nginx, server, nginx, server, ...);
#   - UserIsAdmin and a listing (OltsListar, 20 OLTs) at 1 and 64 connections, against
#     TesteSimples at the same number of connections, alternating too, with the p99 of the calls.
# Throughput figures are medians of PASSES passes.
#
# Fair comparison: nginx and the server run on the same cores (CPUS_SERVIDOR, default 0-3), nginx
# with one worker per core and the server with one network thread per core (its other threads
# share those cores too); the load generator runs on other cores (CPUS_CARGA, default 4-11) with
# one epoll thread per core. On a machine with fewer than 12 cores nothing is pinned and both use
# every core.
#
# Needs nginx (Debian package "nginx"; only its binary is used, on a private configuration and a
# free port) and isql-fb (Firebird tools, already needed by the build).
# DURACAO (seconds per pass, default 6), PASSES (default 3), CARGA_DB (seconds of the first load,
# default 60), MEMORIA_MIN (minutes of load in all, default 10; 1 skips the longer run), SESSAO_MIN
# (the server's sessao_inativa_minutos; default the server's own, 30),
# ORVALIS_DIST (the installation measured, default dist), CARGA (the load generator), PARTES (the
# parts to run, default "memoria http banco").
set -euo pipefail
cd "$(dirname "$0")/.."
DIST="${ORVALIS_DIST:-dist}"
CARGA="${CARGA:-build/bench/carga_http}"
[ -x "$DIST/bin/servidor" ] && [ -x "$CARGA" ] || scripts/build >/dev/null
command -v nginx >/dev/null || { echo "nginx is needed: apt-get install nginx" >&2; exit 1; }
ulimit -n 8192 2>/dev/null || ulimit -n "$(ulimit -Hn)"

DURACAO="${DURACAO:-6}"
PASSES="${PASSES:-3}"
CARGA_DB="${CARGA_DB:-60}"
MEMORIA_MIN="${MEMORIA_MIN:-10}"
PARTES="${PARTES:-memoria http banco}"
parte() { [[ " $PARTES " == *" $1 "* ]]; }
if [ "$(nproc)" -ge 12 ]; then
  CPUS_SERVIDOR="${CPUS_SERVIDOR:-0-3}"
  CPUS_CARGA="${CPUS_CARGA:-4-11}"
fi
# cores in a list such as "0-3,8": how many threads or workers run on it
contar_cpus() { python3 -c "import sys; print(sum(int(b) - int(a) + 1 if '-' in p else 1 for p in sys.argv[1].split(',') for a, _, b in [p.partition('-')]))" "$1"; }
fixar_servidor=(); fixar_carga=()
NUCLEOS_SERVIDOR=$(nproc); THREADS_CARGA=$(( $(nproc) / 2 ))
if [ -n "${CPUS_SERVIDOR:-}" ]; then
  fixar_servidor=(taskset -c "$CPUS_SERVIDOR"); NUCLEOS_SERVIDOR=$(contar_cpus "$CPUS_SERVIDOR")
fi
if [ -n "${CPUS_CARGA:-}" ]; then
  fixar_carga=(taskset -c "$CPUS_CARGA"); THREADS_CARGA=$(contar_cpus "$CPUS_CARGA")
fi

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
carga() { "${fixar_carga[@]}" "$CARGA" "$@"; }

echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg) at start"
echo "server and nginx on cores ${CPUS_SERVIDOR:-all} ($NUCLEOS_SERVIDOR network threads / nginx workers);" \
     "load generator on cores ${CPUS_CARGA:-all} ($THREADS_CARGA threads); installation $DIST"

# the server in a private installation root, with 20 OLTs to list
cp -r "$DIST" "$tmp/root"; rm -rf "$tmp/root/db/"* "$tmp/root/logs/"*
P_SRV=$(porta_livre)
printf '[servidor]\nporta=%s\nendereco=127.0.0.1\nthreads_rede=%s\n' "$P_SRV" "$NUCLEOS_SERVIDOR" > "$tmp/root/configs/parametros.ini"
[ -n "${SESSAO_MIN:-}" ] && echo "sessao_inativa_minutos=$SESSAO_MIN" >> "$tmp/root/configs/parametros.ini"
"$tmp/root/bin/orvalis-db" init >/dev/null
echo 'bench-senha' | "$tmp/root/bin/orvalis-db" admin bench >/dev/null
BANCO=$(ls "$tmp"/root/db/*.fdb | head -1)
{
  for i in $(seq 20); do
    echo "insert into olts (NOME, TELNET_PORTA, TELNET_LOGIN, OLT_COMMUNITY) values ('olt-$i', 23, 'admin', 'public');"
  done
  echo "commit;"
} | FIREBIRD="$tmp/root/lib/fb" FIREBIRD_LOCK="$tmp/root/db/fblock" isql-fb -q -user SYSDBA "$BANCO" >/dev/null
"${fixar_servidor[@]}" "$tmp/root/bin/servidor" & srv_pid=$!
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

# nginx with a file as large as TesteSimples' answer, on the server's cores
P_NGX=$(porta_livre)
mkdir -p "$tmp/nginx/www"
curl -s "http://127.0.0.1:$P_SRV$BASE/TesteSimples" > "$tmp/nginx/www/t.json"
cat > "$tmp/nginx/nginx.conf" <<NGX
worker_processes $NUCLEOS_SERVIDOR;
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
"${fixar_servidor[@]}" nginx -c "$tmp/nginx/nginx.conf" -p "$tmp/nginx" 2>/dev/null & ngx_pid=$!
esperar "$P_NGX"

medir() {  # port path connections [seconds] -> "rps p50 p99 non200 errors"
  local r
  r=$(carga "$1" "$2" "$3" "${4:-$DURACAO}" "$THREADS_CARGA")
  read -r _ _ _ nao erros <<<"$r"
  [ "$nao" = 0 ] && [ "$erros" = 0 ] || echo "  warning: $2 at $3 connections: $nao answers not 200, $erros connection errors" >&2
  echo "$r"
}

if parte memoria; then
printf '\nResident memory of the server\n'
printf '  idle, after start                               %8s MB\n' "$RSS_IDLE"
carga_db() {  # seconds: half UserIsAdmin, half OltsListar, 64 connections
  local metade=$(($1 / 2))
  carga "$P_SRV" "$BASE/UserIsAdmin/$KEY/1" 64 "$metade" "$THREADS_CARGA" >/dev/null
  carga "$P_SRV" "$BASE/OltsListar/$KEY" 64 "$(($1 - metade))" "$THREADS_CARGA" >/dev/null
}
# each load opens 64 new connections, each with a client session of its own that the server keeps
# until it has been idle for [servidor] sessao_inativa_minutos (SESSAO_MIN here): what that holds
# shows beside the memory
sessoes() { curl -s "http://127.0.0.1:$P_SRV/metrics" | awk '$1 == "orvalis_sessoes" {print $2}'; }
carga_db "$CARGA_DB"
RSS_1=$(rss_mb "$srv_pid")
printf '  after %4ss of database load (64 conns)         %8s MB   %6s client sessions open\n' "$CARGA_DB" "$RSS_1" "$(sessoes)"
RSS_N="$RSS_1"
for m in $(seq 2 "$MEMORIA_MIN"); do
  carga_db 60
  RSS_N=$(rss_mb "$srv_pid")
  printf '  after %4ss                                     %8s MB   %6s client sessions open\n' "$((CARGA_DB + (m - 1) * 60))" "$RSS_N" "$(sessoes)"
done
[ "$MEMORIA_MIN" -gt 1 ] && printf '  after %s minutes against after the first: %s\n' "$MEMORIA_MIN" "$(razao "$RSS_N" "$RSS_1" 2)"
fi

if parte http; then
printf '\nTesteSimples against nginx (static file), median of %s passes of %ss each, alternating\n' "$PASSES" "$DURACAO"
printf '  %-6s %14s %14s %7s   %s\n' conns "nginx req/s" "server req/s" ratio "p99 nginx / server (ms)"
for c in 64 256 1000; do
  ngx=(); srv=(); p99n=""; p99s=""
  for _ in $(seq "$PASSES"); do
    read -r rps _ p99 _ _ < <(medir "$P_NGX" /t.json "$c"); ngx+=("$rps"); p99n="$p99n $p99"
    read -r rps _ p99 _ _ < <(medir "$P_SRV" "$BASE/TesteSimples" "$c"); srv+=("$rps"); p99s="$p99s $p99"
  done
  N=$(mediana "${ngx[@]}"); S=$(mediana "${srv[@]}")
  printf '  %-6s %14s %14s %7s   %s /%s\n' "$c" "$N" "$S" "$(razao "$S" "$N" 2)" "$p99n" "$p99s"
done
fi

if parte banco; then
printf '\nDatabase-backed calls against TesteSimples at the same connections (median of %s passes of %ss, alternating)\n' "$PASSES" "$DURACAO"
printf '  %-24s %6s %12s %9s %9s %18s\n' method conns "req/s" "p50 ms" "p99 ms" "ratio TesteSimples"
for c in 1 64; do
  ref=(); adm=(); olts=(); lat_adm=""; lat_olts=""
  for _ in $(seq "$PASSES"); do
    read -r rps _ _ _ _ < <(medir "$P_SRV" "$BASE/TesteSimples" "$c"); ref+=("$rps")
    read -r rps p50 p99 _ _ < <(medir "$P_SRV" "$BASE/UserIsAdmin/$KEY/1" "$c"); adm+=("$rps"); lat_adm="$p50 $p99"
    read -r rps p50 p99 _ _ < <(medir "$P_SRV" "$BASE/OltsListar/$KEY" "$c"); olts+=("$rps"); lat_olts="$p50 $p99"
  done
  R=$(mediana "${ref[@]}")
  printf '  %-24s %6s %12s %9s %9s %18s\n' TesteSimples "$c" "$R" "" "" "1.00"
  for par in "UserIsAdmin:${adm[*]}:$lat_adm" "OltsListar:${olts[*]}:$lat_olts"; do
    IFS=: read -r nome valores lat <<<"$par"
    read -r p50 p99 <<<"$lat"
    # shellcheck disable=SC2086
    V=$(mediana $valores)
    printf '  %-24s %6s %12s %9s %9s %18s\n' "$nome" "$c" "$V" "$p50" "$p99" "$(razao "$V" "$R" 2)"
  done
done
fi

printf '\nResident memory of the server after all the passes above: %s MB\n' "$(rss_mb "$srv_pid")"
echo "load average at end: $(cut -d' ' -f1-3 /proc/loadavg)"
